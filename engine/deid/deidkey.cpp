#include "engine/deid/deidkey.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

__extension__ using Unsigned128 = unsigned __int128;

// The decimal digits of the big-endian unsigned 128-bit number in bytes, without leading zeros.
QString decimalOf(const QByteArray &bytes)
{
    Q_ASSERT(bytes.size() == 16);
    Unsigned128 number = 0;
    for (const char byte : bytes)
        number = number << 8 | quint8(byte);
    char digits[40];
    int first = int(sizeof digits);
    do {
        digits[--first] = char('0' + int(number % 10));
        number /= 10;
    } while (number != 0);
    return QString::fromLatin1(digits + first, int(sizeof digits) - first);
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
    // The files of a series repeat their study's and series' UIDs, and a file's own UID comes again in its
    // meta header: each thread keeps the replacements it made last, under one key.
    const int remembered = 256;
    thread_local QByteArray memoKey;
    thread_local QHash<QByteArray, QString> memo;
    if (memoKey != key || memo.size() >= remembered) {
        memo.clear();
        memoKey = key;
    }
    const auto known = memo.constFind(trimmed);
    if (known != memo.constEnd())
        return *known;
    const QString replacement = QStringLiteral("2.25.") + decimalOf(mac(key, trimmed).left(16));
    memo.insert(trimmed, replacement);
    return replacement;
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
