/*
 * Turns names and reasons into text that a script can split on tabs or commas, and back again.
 * escapedField and unescapedField undo each other over the bytes that nameBytes gives. csvField
 * puts a formula guard and CSV quoting on top of escapedField. Name bytes kept as surrogates
 * (filenames.h) are written as \xHH and come back as raw bytes.
 */
#include "engine/batch/outputescape.h"

// Kestrin
#include "engine/batch/filenames.h"

namespace {

QString hexByte(uint byte)
{
    return QString::asprintf("\\x%02X", byte);
}

bool isControl(QChar character)
{
    const ushort code = character.unicode();
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

int hexValue(QChar character)
{
    // Upper- and lower-case digits are both accepted through toLower; any other character gives
    // -1.
    return QStringLiteral("0123456789abcdef").indexOf(character.toLower());
}

} // namespace

QString escapedField(const QString &text)
{
    QString field;
    field.reserve(text.size());
    for (const QChar character : text) {
        const int byte = escapedByte(character);
        // A name byte kept as a surrogate, such as U+DCE9, is written as "\xE9".
        if (byte >= 0)
            field += hexByte(uint(byte));
        else if (character == QLatin1Char('\\'))
            field += QLatin1String("\\\\");
        else if (character == QLatin1Char('\n'))
            field += QLatin1String("\\n");
        else if (character == QLatin1Char('\r'))
            field += QLatin1String("\\r");
        else if (character == QLatin1Char('\t'))
            field += QLatin1String("\\t");
        else if (isControl(character))
            for (const char utf8 : QString(character).toUtf8())
                field += hexByte(uchar(utf8));
        else
            field += character;
    }
    return field;
}

QByteArray unescapedField(const QString &field)
{
    QByteArray bytes;
    int plain = 0; // the start of the text since the last escape
    for (int at = 0; at < field.size(); ++at) {
        // A backslash that ends the field has nothing to escape, so it stays in the plain text
        // that the final append takes.
        if (field.at(at) != QLatin1Char('\\') || at + 1 == field.size())
            continue;
        // The plain text goes through nameBytes so that its surrogates turn back into their bytes.
        bytes += nameBytes(field.mid(plain, at - plain));
        const QChar next = field.at(at + 1);
        if (next == QLatin1Char('n'))
            bytes += '\n';
        else if (next == QLatin1Char('r'))
            bytes += '\r';
        else if (next == QLatin1Char('t'))
            bytes += '\t';
        else if (next == QLatin1Char('x') && at + 3 < field.size() && hexValue(field.at(at + 2)) >= 0 &&
                 hexValue(field.at(at + 3)) >= 0) {
            // For "\x0A" this gives 0 * 16 + 10, the byte 10.
            bytes += char(hexValue(field.at(at + 2)) * 16 + hexValue(field.at(at + 3)));
            at += 2;
        } else
            bytes += nameBytes(QString(next));
        // The escaped character is skipped, so two backslashes in a row give one backslash and the
        // second starts no escape.
        plain = (++at) + 1;
    }
    return bytes + nameBytes(field.mid(plain));
}

QString csvField(const QString &text)
{
    QString field = escapedField(text);
    // The characters with which a spreadsheet starts a formula, and the guard itself, so that the guard
    // is always taken off again.
    if (!field.isEmpty() && QStringLiteral("=+-@'").contains(field.at(0)))
        field.prepend(QLatin1Char('\''));
    // For example, a"b becomes "a""b".
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')))
        field = QLatin1Char('"') + field.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return field;
}

QString csvRecord(const QStringList &fields)
{
    QStringList written;
    for (const QString &field : fields)
        written << csvField(field);
    return written.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}
