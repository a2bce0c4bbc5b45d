/*
 * Writes files whole through QSaveFile, so the target changes only when the commit succeeds; each
 * function returns an empty string on success, else the error text.
 */
#include "engine/batch/textfile.h"

// Qt
#include <QSaveFile>

QString commitWholeFile(QSaveFile &file)
{
    // A failed flush cancels the write, which leaves the target untouched.
    if (!file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    return commitWholeFile(file);
}
