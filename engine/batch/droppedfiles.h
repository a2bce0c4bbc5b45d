#ifndef KESTRIN_DROPPEDFILES_H
#define KESTRIN_DROPPEDFILES_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The local paths of dropped URLs; empty when any of them is not a local file or folder.
QStringList droppedLocalPaths(const QList<QUrl> &urls);

// The files that dropped paths put on the batch list: a file itself, a folder the files directly inside it
// (by name, not its subfolders); paths that name nothing are left out.
QStringList filesForBatchList(const QStringList &paths);

// The file that a drop opens: the one dropped path when it is a file; empty otherwise.
QString fileToOpen(const QStringList &paths);

#endif // KESTRIN_DROPPEDFILES_H
