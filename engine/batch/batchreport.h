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
// reason, separated by tabs, each escaped as escapedField does (outputescape.h), so that it is one line of
// three fields whatever the names hold.
QString outcomeLine(const ReportRow &row);

// The text of one rich-text log line: tags dropped, the entities of toHtmlEscaped restored; any character
// of a name or a value in it comes out as it was.
QString plainLogText(const QString &html);

// Whether a report at path would replace something: a file, or a link of that name (one that leads nowhere
// too, since writing through it creates a file elsewhere).
bool reportExists(const QString &path);

// The CSV report, written as the files come out so that its memory stays the same for any number of files:
// the header "source,copy,outcome,reason", then one row per added file in the order added (the order of the
// outcome lines), each a record as csvRecord writes it (outputescape.h: escaped, guarded against formulas,
// quoted, CR LF). The rows go to a temporary file beside path, which takes the name path, whole, at finish.
class ReportStream
{
public:
    explicit ReportStream(const QString &path);
    void add(const ReportRow &row);
    // Gives the report its name. Returns an empty text, or why the report was not written (the system's
    // reason for a failed write, a full disk among them), in which case no file at path was touched.
    QString finish();

private:
    QSaveFile m_file;
};

#endif // KESTRIN_BATCHREPORT_H
