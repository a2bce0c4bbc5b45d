#ifndef KESTRIN_TESTS_TMPFS_H
#define KESTRIN_TESTS_TMPFS_H

// Qt
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testutil {

// A small RAM file system mounted on an existing empty folder for the lifetime of the object, to run a
// write into a full disk. Mounting needs the right to mount (root, or a user and mount namespace); where it
// is missing, error() says why and the test skips.
class ScopedTmpfs
{
public:
    ScopedTmpfs(const QString &folder, qint64 sizeBytes) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0777";
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        else
            m_mounted = true;
    }
    ~ScopedTmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs &) = delete;
    ScopedTmpfs &operator=(const ScopedTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    // Why the file system could not be mounted.
    QString error() const { return m_error; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testutil

// Skips the test when tmpfs could not be mounted, giving the reason.
#define KESTRIN_REQUIRE_TMPFS(tmpfs)                                                                         \
    do {                                                                                                     \
        if (!(tmpfs).mounted())                                                                              \
            QSKIP(qPrintable(QStringLiteral("a tmpfs cannot be mounted here: ") + (tmpfs).error()));         \
    } while (false)

#endif // KESTRIN_TESTS_TMPFS_H
