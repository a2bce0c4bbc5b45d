#ifndef KESTRIN_OUTPUTESCAPE_H
#define KESTRIN_OUTPUTESCAPE_H

// Qt
#include <QByteArray>
#include <QString>
#include <QStringList>

// The forms in which kestrin-batch writes names and reasons for scripts: each outcome line is one line of
// tab-separated fields, and each report row one CSV record, whatever bytes a file name holds.

// text with every character that could break a line or a field written out, reversibly: "\" as "\\", line
// feed, carriage return and tab as "\n", "\r" and "\t", every other control character (U+0000 to U+001F,
// U+007F to U+009F) as "\xHH" for each of its UTF-8 bytes, and each byte of a name that is not UTF-8
// (filenames.h) as "\xHH". The rest stays as it is.
QString escapedField(const QString &text);

// The bytes that escapedField(text) stood for: escapedField's steps undone.
QByteArray unescapedField(const QString &field);

// One field of a CSV record: the text escaped as escapedField does; then, where the result starts with
// "=", "+", "-", "@" or "'", a "'" put in front, so that no spreadsheet takes it for a formula (and the
// reader drops one leading "'" to get the text back); then, where it holds a comma or a double quote,
// enclosed in double quotes with each double quote doubled.
QString csvField(const QString &text);

// A CSV record of the fields, each as csvField writes it, ended by CR LF.
QString csvRecord(const QStringList &fields);

#endif // KESTRIN_OUTPUTESCAPE_H
