#ifndef KESTRIN_TEXTFILE_H
#define KESTRIN_TEXTFILE_H

// Qt
#include <QByteArray>
#include <QString>

// Writes bytes as the whole content of the file at path through QSaveFile: a file of that name (or, through
// a symbolic link of that name, the file it leads to) is replaced only once every byte is written. Returns
// an empty text, or the system's reason (a full disk among them), in which case nothing at path changed.
QString writeWholeFile(const QString &path, const QByteArray &bytes);

#endif // KESTRIN_TEXTFILE_H
