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
// reason, separated by tabs, each escaped as escapedField does (outputescape.h), so that it is one line of
// three fields whatever the names hold.
QString outcomeLine(const ReportRow &row);

// The text of one rich-text log line: tags dropped, the entities of toHtmlEscaped restored; any character
// of a name or a value in it comes out as it was.
QString plainLogText(const QString &html);

// The rows as CSV with the header "source,copy,outcome,reason", sorted by source and then copy, each a
// record as csvRecord writes it (outputescape.h: escaped, guarded against formulas, quoted, CR LF).
QString reportCsv(QList<ReportRow> rows);

// Whether a report at path would replace something: a file, or a link of that name (one that leads nowhere
// too, since writing through it creates a file elsewhere).
bool reportExists(const QString &path);

// Writes the CSV of rows to path atomically; a file at path (or a link of that name) is replaced only when
// mayReplace. Returns an empty text, or why the report was not written (the system's reason for a failed
// write, a full disk among them), in which case no file at path was touched.
QString writeReport(const QString &path, const QList<ReportRow> &rows, bool mayReplace = true);

#endif // KESTRIN_BATCHREPORT_H
