/*
 * Adds status lines through a cursor of its own, inside one edit block that opens at construction
 * and closes at destruction, so layout runs once per batch; savedToPath reads a copy's path back
 * out of a plain line.
 */
#include "engine/batch/statuslog.h"

// Qt
#include <QTextDocument>

StatusLogBatch::StatusLogBatch(QTextDocument *document, const QTextCursor &logCursor)
    : m_cursor(document), m_logCursor(logCursor)
{
    m_cursor.beginEditBlock();
}

StatusLogBatch::~StatusLogBatch()
{
    m_cursor.endEditBlock();
}

void StatusLogBatch::append(const QString &line)
{
    m_cursor.movePosition(QTextCursor::End);
    // An empty document gets no leading empty paragraph: the first line fills the existing block
    // and takes only the log's character format.
    if (!m_cursor.document()->isEmpty())
        m_cursor.insertBlock(m_logCursor.blockFormat(), m_logCursor.charFormat());
    else
        m_cursor.setCharFormat(m_logCursor.charFormat());
    // The log's cursor, moved along when it sat at the end, keeps the format it had.
    const QTextCharFormat logFormat = m_logCursor.charFormat();
    if (Qt::mightBeRichText(line))
        m_cursor.insertHtml(line);
    else
        m_cursor.insertText(line);
    if (!m_logCursor.hasSelection())
        m_logCursor.setCharFormat(logFormat);
}

QString savedToPath(const QString &plainLine)
{
    static const QString prefix = QStringLiteral("Saved to: ");
    return plainLine.startsWith(prefix) ? plainLine.mid(prefix.size()).trimmed() : QString();
}
