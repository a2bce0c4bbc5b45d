/*
 * Turns a file's result into a plain-text report row and a tab-separated outcome line, and streams
 * rows as CSV into a QSaveFile. Log lines are rich text, so plainLogText strips tags and restores
 * entities before reportRow drops the "Saved to" lines and joins the rest into the reason.
 * ReportStream writes the header when constructed and one record per add, and commits the whole
 * file only at finish.
 */
#include "engine/batch/batchreport.h"

// Qt
#include <QFileInfo>
#include <QStringList>

// Kestrin
#include "engine/batch/outputescape.h"
#include "engine/batch/textfile.h"

namespace {

// Matched against the plain text, so tags around the label in the log line do not matter.
const char *const savedToLabel = "Saved to: ";

QString outcomeText(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Written:
        return QStringLiteral("written");
    case FileOutcome::NotSaved:
        return QStringLiteral("not saved");
    case FileOutcome::LeftUndone:
        return QStringLiteral("left undone");
    case FileOutcome::NotRead:
        break;
    }
    return QStringLiteral("not read");
}

} // namespace

QString plainLogText(const QString &html)
{
    // The log lines hold tags without attributes and the entities of toHtmlEscaped only, while the names
    // in them may hold any character: control characters, which no markup parser takes, and the bytes of
    // names that are not UTF-8 (filenames.h), which no regular expression takes. So by hand.
    static const QVector<QPair<QString, QChar>> entities{{QStringLiteral("&amp;"), QLatin1Char('&')},
                                                         {QStringLiteral("&lt;"), QLatin1Char('<')},
                                                         {QStringLiteral("&gt;"), QLatin1Char('>')},
                                                         {QStringLiteral("&quot;"), QLatin1Char('"')},
                                                         {QStringLiteral("&#39;"), QLatin1Char('\'')}};
    QString text;
    for (int at = 0; at < html.size(); ++at) {
        // A "<" with no later ">" is not a tag and is kept as a character; otherwise everything up
        // to and including ">" is skipped, so "<b>x</b>" gives "x".
        const int tagEnd = html.at(at) == QLatin1Char('<') ? html.indexOf(QLatin1Char('>'), at) : -1;
        if (tagEnd >= 0) {
            at = tagEnd;
            continue;
        }
        const auto entity =
            std::find_if(entities.begin(), entities.end(),
                         [&](const QPair<QString, QChar> &e) { return QStringView(html).mid(at).startsWith(e.first); });
        if (entity != entities.end()) {
            text += entity->second;
            // Skips the rest of the entity, with the loop's ++at taking its last character:
            // "&amp;" is five long, so at moves four here.
            at += entity->first.size() - 1;
        } else {
            text += html.at(at);
        }
    }
    return text;
}

ReportRow reportRow(const QString &source, const FileResult &file)
{
    QStringList reasons;
    for (const QString &line : file.logLines) {
        const QString text = plainLogText(line);
        if (!text.startsWith(QLatin1String(savedToLabel)))
            reasons << text;
    }
    // A file left undone has no log lines, so its reason would otherwise be empty.
    if (file.outcome == FileOutcome::LeftUndone && reasons.isEmpty())
        reasons << QStringLiteral("the batch was stopped before this file");
    return ReportRow{source, file.copyPath, outcomeText(file.outcome), reasons.join(QStringLiteral("; "))};
}

QString outcomeLine(const ReportRow &row)
{
    // The third field is the copy when one was written and the reason otherwise, so the line
    // always has exactly three fields.
    return QStringList{escapedField(row.outcome), escapedField(row.source),
                       escapedField(row.copy.isEmpty() ? row.reason : row.copy)}
        .join(QLatin1Char('\t'));
}

ReportStream::ReportStream(const QString &path) : m_file(path)
{
    // If the open fails, no header is written, add does nothing and finish returns the open's
    // error.
    if (m_file.open(QIODevice::WriteOnly))
        m_file.write(csvRecord({QStringLiteral("source"), QStringLiteral("copy"), QStringLiteral("outcome"),
                                QStringLiteral("reason")})
                         .toUtf8());
}

void ReportStream::add(const ReportRow &row)
{
    if (m_file.isOpen())
        m_file.write(csvRecord({row.source, row.copy, row.outcome, row.reason}).toUtf8());
}

bool reportExists(const QString &path)
{
    const QFileInfo info(path);
    // isSymLink catches a link that leads nowhere, for which exists is false because it follows
    // the link.
    return info.exists() || info.isSymLink();
}

QString ReportStream::finish()
{
    if (!m_file.isOpen())
        return m_file.errorString();
    return commitWholeFile(m_file);
}
