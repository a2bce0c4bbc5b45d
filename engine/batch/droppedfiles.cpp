/*
 * Turns dropped URLs into local paths, and those paths into the files for the batch list or the
 * one file to open; these functions keep no state.
 */
#include "engine/batch/droppedfiles.h"

// Qt
#include <QDir>
#include <QFileInfo>

QStringList droppedLocalPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // One URL that is not a local file empties the whole result, not just its own entry.
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QStringList filesForBatchList(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile()) {
            files << info.absoluteFilePath();
        } else if (info.isDir()) {
            const QDir folder(info.absoluteFilePath());
            for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
                files << folder.filePath(name);
        }
    }
    return files;
}

QString fileToOpen(const QStringList &paths)
{
    if (paths.size() != 1 || !QFileInfo(paths.first()).isFile())
        return QString();
    return QFileInfo(paths.first()).absoluteFilePath();
}
