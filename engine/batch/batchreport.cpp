#include "engine/batch/batchreport.h"

// Qt
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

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

QString csvField(const QString &text)
{
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\r\n]"));
    if (!text.contains(needsQuotes))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

QString plainLogText(const QString &html)
{
    // The log lines are escaped with toHtmlEscaped, whose entities are XML's own, and use only closed tags.
    QXmlStreamReader reader(QStringLiteral("<line>") + html + QStringLiteral("</line>"));
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    return reader.hasError() ? html : text;
}

ReportRow reportRow(const QString &source, const FileResult &file)
{
    QStringList reasons;
    for (const QString &line : file.logLines) {
        const QString text = plainLogText(line);
        if (!text.startsWith(QLatin1String(savedToLabel)))
            reasons << text;
    }
    return ReportRow{source, file.copyPath, outcomeText(file.outcome), reasons.join(QStringLiteral("; "))};
}

QString outcomeLine(const ReportRow &row)
{
    return QStringList{row.outcome, row.source, row.copy.isEmpty() ? row.reason : row.copy}.join(
        QLatin1Char('\t'));
}

ReportStream::ReportStream(const QString &path) : m_file(path)
{
    if (m_file.open(QIODevice::WriteOnly))
        m_file.write("source,copy,outcome,reason\n");
}

void ReportStream::add(const ReportRow &row)
{
    if (m_file.isOpen())
        m_file.write(
            (QStringList{csvField(row.source), csvField(row.copy), csvField(row.outcome), csvField(row.reason)}
                 .join(QLatin1Char(',')) +
             QLatin1Char('\n'))
                .toUtf8());
}

QString ReportStream::finish()
{
    if (!m_file.isOpen() || !m_file.commit())
        return m_file.errorString();
    return QString();
}
