// MainWindow operations: keeping the folder tree and the file list fresh. The folder tree's model reads a
// folder once; the folders open in the tree are watched and read again when they change or are opened, and
// F5 reads the whole tree and the listed folder again.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QAction>
#include <QDirModel>
#include <QFileSystemModel>
#include <QFileSystemWatcher>

void MainWindow::installFolderWatch()
{
    m_folderWatcher = new QFileSystemWatcher(this);
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, &MainWindow::refreshFolder);
    // Queued: the folder is read again once the view has finished opening it.
    connect(ui->treeDir, &QTreeView::expanded, this, &MainWindow::watchFolder, Qt::QueuedConnection);
    connect(ui->treeDir, &QTreeView::collapsed, this, &MainWindow::unwatchFolder);
    // The folders opened before the connections: the start folder and those above it.
    for (QModelIndex index = ui->treeDir->currentIndex(); index.isValid(); index = index.parent())
        if (ui->treeDir->isExpanded(index))
            m_folderWatcher->addPath(m_dirModel->filePath(index));

    auto *refresh = new QAction(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("actionRefresh"));
    refresh->setShortcut(QKeySequence::Refresh);
    refresh->setShortcutContext(Qt::WindowShortcut);
    connect(refresh, &QAction::triggered, this, &MainWindow::refreshFoldersAndFiles);
    addAction(refresh);
}

void MainWindow::watchFolder(const QModelIndex &index)
{
    const QString path = m_dirModel->filePath(index);
    m_folderWatcher->addPath(path);
    refreshFolder(path);
}

void MainWindow::unwatchFolder(const QModelIndex &index)
{
    m_folderWatcher->removePath(m_dirModel->filePath(index));
}

void MainWindow::refreshFolder(const QString &path)
{
    const QModelIndex index = m_dirModel->index(path);
    if (index.isValid())
        m_dirModel->refresh(index);
}

void MainWindow::refreshFoldersAndFiles()
{
    refreshFolderTree();
    // The file list's model reads its folder anew when it is set again from elsewhere.
    const QString listed = m_fileModel->rootPath();
    m_fileModel->setRootPath(QString());
    ui->listFile->setRootIndex(m_fileModel->setRootPath(listed));
}
