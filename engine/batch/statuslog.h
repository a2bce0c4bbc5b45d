#ifndef KESTRIN_STATUSLOG_H
#define KESTRIN_STATUSLOG_H

// Qt
#include <QString>
#include <QTextCursor>

class QTextDocument;

// Appends the lines of one batch to the status log's document exactly as QTextEdit::append does (each line a
// paragraph of its own in the formats of the log's cursor, rich text where it looks like it), all within one
// edit block: the document tells its layout and views once for the whole batch instead of once a line, which
// cost more than a small file's copy. The block closes when the object goes.
class StatusLogBatch
{
public:
    // logCursor: the text cursor of the log's view, whose formats the new paragraphs take; see logCursor().
    StatusLogBatch(QTextDocument *document, const QTextCursor &logCursor);
    ~StatusLogBatch();
    StatusLogBatch(const StatusLogBatch &) = delete;
    StatusLogBatch &operator=(const StatusLogBatch &) = delete;

    void append(const QString &line);

    // The log's cursor as append has left it, to be given back to the log's view.
    const QTextCursor &logCursor() const { return m_logCursor; }

private:
    QTextCursor m_cursor;
    QTextCursor m_logCursor;
};

// The path of the copy a "Saved to: <path>" line of the status log names (the line as plain text); empty
// for any other line.
QString savedToPath(const QString &plainLine);

#endif // KESTRIN_STATUSLOG_H
