#include "engine/batch/textfile.h"

// Qt
#include <QSaveFile>

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The device buffers what is written, and commit does not look at the outcome of writing out the
    // buffer: a full disk would leave an empty file named as if it were complete. So the bytes go out here.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}
