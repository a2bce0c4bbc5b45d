#include "engine/deid/deidkey.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

const int shortestShift = 365;
const int longestShift = 3650;

QByteArray mac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// The decimal digits of the big-endian unsigned number in bytes, without leading zeros.
QString decimalOf(QByteArray bytes)
{
    QString digits;
    bool nonZero = true;
    while (nonZero) {
        // One long division by 10 over the bytes, most significant first.
        int remainder = 0;
        nonZero = false;
        for (char &byte : bytes) {
            const int value = remainder * 256 + quint8(byte);
            byte = char(value / 10);
            remainder = value % 10;
            nonZero = nonZero || byte != 0;
        }
        digits.prepend(QChar('0' + remainder));
    }
    return digits;
}

QByteArray readKey(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--uid-key \"%1\": %2").arg(path, file.errorString());
        return QByteArray();
    }
    const QByteArray key = file.read(deidKeySize + 1);
    if (key.size() != deidKeySize) {
        *error = QStringLiteral("--uid-key \"%1\": a key file holds exactly %2 bytes, this one %3")
                     .arg(path)
                     .arg(deidKeySize)
                     .arg(key.size() > deidKeySize ? QStringLiteral("more") : QString::number(key.size()));
        return QByteArray();
    }
    return key;
}

} // namespace

QByteArray freshDeidKey()
{
    QByteArray key(deidKeySize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key;
}

QByteArray readOrCreateDeidKey(const QString &path, bool *created, QString *error)
{
    *created = false;
    if (QFileInfo::exists(path))
        return readKey(path, error);

    // Written whole beside its name first (a temporary file is created with mode 0600), then linked to the
    // name, which fails when another process got there first: then its key is the one to use.
    const QFileInfo info(path);
    QTemporaryFile temporary(info.absoluteDir().filePath(QStringLiteral(".kestrin-key-XXXXXX")));
    const QByteArray key = freshDeidKey();
    if (!temporary.open() || temporary.write(key) != key.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0) {
        *error = QStringLiteral("--uid-key \"%1\": the key file cannot be created: %2")
                     .arg(path, temporary.errorString());
        return QByteArray();
    }
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        if (errno == EEXIST)
            return readKey(path, error);
        *error = QStringLiteral("--uid-key \"%1\": the key file cannot be created: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return QByteArray();
    }
    *created = true;
    return key;
}

QString replacementUid(const QByteArray &key, const QByteArray &uid)
{
    QByteArray trimmed = uid;
    while (!trimmed.isEmpty() && (trimmed.endsWith('\0') || trimmed.endsWith(' ')))
        trimmed.chop(1);
    return QStringLiteral("2.25.") + decimalOf(mac(key, trimmed).left(16));
}

int dateShiftDays(const QByteArray &key, const QByteArray &patientId)
{
    // Labelled, so that no UID's hash is ever a patient's shift.
    const QByteArray digest = mac(key, QByteArrayLiteral("date shift of patient ") + patientId.trimmed());
    quint64 number = 0;
    for (int index = 0; index < 8; ++index)
        number = number << 8 | quint8(digest.at(index));
    return shortestShift + int(number % quint64(longestShift - shortestShift + 1));
}
