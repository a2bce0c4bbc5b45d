#ifndef KESTRIN_BATCHREPORT_H
#define KESTRIN_BATCHREPORT_H

// Qt
#include <QSaveFile>
#include <QString>

// Kestrin
#include "engine/batch/batchrun.h"

// One file's outcome as the batch command reports it, in plain text.
struct ReportRow
{
    QString source;
    QString copy;    // the copy written; empty when none
    QString outcome; // "written", "not saved" or "not read"
    QString reason;  // the file's log lines but "Saved to", in plain text, joined by "; " (for a written
                     // file, what it did not have a place for)
};

// The row of the file source whose transaction gave file.
ReportRow reportRow(const QString &source, const FileResult &file);

// The line of standard output for a file: outcome, source and then the copy (when one was written) or the
// reason, separated by tabs.
QString outcomeLine(const ReportRow &row);

// The text of one rich-text log line: tags dropped, escaped characters restored.
QString plainLogText(const QString &html);

// The CSV report, written as the files come out so that its memory stays the same for any number of files:
// the header "source,copy,outcome,reason", then one row per added file in the order added (the order of the
// outcome lines), fields quoted where they hold a comma, a quote or a line break. The rows go to a temporary
// file beside path, which takes the name path, whole, at finish.
class ReportStream
{
public:
    explicit ReportStream(const QString &path);
    void add(const ReportRow &row);
    // Gives the report its name. Returns an empty text, or why the report was not written.
    QString finish();

private:
    QSaveFile m_file;
};

#endif // KESTRIN_BATCHREPORT_H
