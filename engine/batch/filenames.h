#ifndef KESTRIN_FILENAMES_H
#define KESTRIN_FILENAMES_H

// Qt
#include <QByteArray>
#include <QString>

// File names by their bytes. A POSIX name is any bytes but "/" and NUL; Qt's paths are text. A name is
// taken into text as UTF-8, and each byte that is not part of valid UTF-8 as the lone surrogate
// U+DC80 + (byte - 0x80), which no valid text holds; the way back gives every byte as it was.

// The text of the name bytes, each byte that is not UTF-8 kept as its surrogate.
QString nameFromBytes(const QByteArray &bytes);

// The bytes of a name taken in by nameFromBytes.
QByteArray nameBytes(const QString &name);

// The byte a character stands for when it is the surrogate of one, or -1.
int escapedByte(QChar character);

// Makes Qt's file names (QFile::encodeName and decodeName, and with them QFileInfo, QDir, QFile and the
// command line's arguments) take names by their bytes as above, whatever the locale. Call once, before the
// application object is made.
void useByteExactFileNames();

// Whether fileName (without its folder) is the name of a copy being written: the temporary file that the
// atomic write names "." + the copy's name + ".kestrin-" + six characters + ".part". One is left behind
// only when the writing process was killed; it is never a source.
bool isUnfinishedCopyName(const QString &fileName);

#endif // KESTRIN_FILENAMES_H
