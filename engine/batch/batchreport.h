#ifndef KESTRIN_BATCHREPORT_H
#define KESTRIN_BATCHREPORT_H

// Qt
#include <QList>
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

// The rows as CSV with the header "source,copy,outcome,reason", sorted by source and then copy, fields
// quoted where they hold a comma, a quote or a line break.
QString reportCsv(QList<ReportRow> rows);

// Writes the CSV of rows to path atomically. Returns an empty text, or why the report was not written.
QString writeReport(const QString &path, const QList<ReportRow> &rows);

#endif // KESTRIN_BATCHREPORT_H
