#ifndef KESTRIN_TEXTFILE_H
#define KESTRIN_TEXTFILE_H

// Qt
#include <QByteArray>
#include <QString>

class QSaveFile;

// Gives the file written through file its name once every byte of it is out. The device buffers what is
// written, and commit does not look at the outcome of writing out the buffer: a full disk would leave an
// empty file named as if it were complete. So the buffer goes out first, and an error there cancels the
// file. Returns an empty text, or the system's reason, in which case nothing at the name changed.
QString commitWholeFile(QSaveFile &file);

// Writes bytes as the whole content of the file at path through QSaveFile: a file of that name (or, through
// a symbolic link of that name, the file it leads to) is replaced only once every byte is written. Returns
// an empty text, or the system's reason (a full disk among them), in which case nothing at path changed.
QString writeWholeFile(const QString &path, const QByteArray &bytes);

#endif // KESTRIN_TEXTFILE_H
