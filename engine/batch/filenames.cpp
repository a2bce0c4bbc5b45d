#include "engine/batch/filenames.h"

// Qt
#include <QTextCodec>

namespace {

const ushort firstSurrogateOfByte = 0xdc00; // bytes 0x80 to 0xff: U+DC80 to U+DCFF

// UTF-8 with the bytes that are not UTF-8 kept as surrogates, as the locale's codec: Qt's file names and
// arguments pass through it.
class ByteExactCodec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (bytes kept)"); }
    int mibEnum() const override { return -10192; } // a private number: no registered codec is meant

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        return nameFromBytes(QByteArray::fromRawData(in, length));
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *) const override
    {
        return nameBytes(QString::fromRawData(in, length));
    }
};

// The length of the valid UTF-8 sequence at bytes[at], or 0 when none starts there: no overlong form, no
// surrogate, nothing beyond U+10FFFF.
int utf8SequenceLength(const QByteArray &bytes, int at)
{
    const auto byte = [&](int i) {
        return i < bytes.size() ? uchar(bytes.at(i)) : 0;
    };
    const uchar lead = byte(at);
    int length = 0;
    uchar low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    return length;
}

} // namespace

QString nameFromBytes(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    int at = 0;
    while (at < bytes.size()) {
        const uchar byte = uchar(bytes.at(at));
        if (byte < 0x80) {
            name += QChar(byte);
            ++at;
        } else if (const int length = utf8SequenceLength(bytes, at)) {
            name += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        } else {
            name += QChar(ushort(firstSurrogateOfByte + byte));
            ++at;
        }
    }
    return name;
}

int escapedByte(QChar character)
{
    const ushort code = character.unicode();
    return code >= firstSurrogateOfByte + 0x80 && code <= firstSurrogateOfByte + 0xff
               ? code - firstSurrogateOfByte
               : -1;
}

QByteArray nameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    int start = 0; // of the text not yet converted
    for (int at = 0; at <= name.size(); ++at) {
        const int byte = at < name.size() ? escapedByte(name.at(at)) : -1;
        if (byte < 0 && at < name.size())
            continue;
        bytes += QStringView(name).mid(start, at - start).toUtf8();
        if (byte >= 0)
            bytes += char(byte);
        start = at + 1;
    }
    return bytes;
}

void useByteExactFileNames()
{
    // Qt owns the codecs it is given and deletes them when the program ends.
    QTextCodec::setCodecForLocale(new ByteExactCodec);
}

bool isUnfinishedCopyName(const QString &fileName)
{
    // By hand: a regular expression takes no name that holds a byte that is not UTF-8.
    const QLatin1String marker(".kestrin-"), end(".part");
    const int randomLength = 6;
    const int markerAt = fileName.size() - end.size() - randomLength - marker.size();
    if (markerAt < 1 || !fileName.startsWith(QLatin1Char('.')) || !fileName.endsWith(end) ||
        QStringView(fileName).mid(markerAt, marker.size()).compare(marker) != 0)
        return false;
    for (const QChar character : QStringView(fileName).mid(markerAt + marker.size(), randomLength))
        if (character.unicode() > 0x7f || !character.isLetterOrNumber())
            return false;
    return true;
}
