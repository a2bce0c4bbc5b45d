// FolderPane: the folder tree, the file list, the keys that open a listed file, and keeping both fresh. Both
// models read folders in the background and follow the folders they have read where the system reports
// changes (a folder a save makes shows by itself); F5 reads the whole tree and the listed folder again.
#include "window/folderpane.h"

// Qt
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

// Kestrin
#include "engine/attributes/listedpath.h"
#include "engine/batch/batchcommand.h"
#include "engine/workspace/places.h"
#include "window/eventhook.h"
#include "window/fileslist.h"
#include "window/selectedrows.h"

namespace {

// After an arrow key in the file list, the file it reaches opens once the keys pause this long; after a key
// in the folder tree, the folder it reaches is listed likewise.
const int listOpenPauseMs = 400;

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool movesInList(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    default:
        return false;
    }
}

void collectOpenFolders(const QTreeView *tree, const QFileSystemModel *model, const QModelIndex &parent,
                        QStringList &paths)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (tree->isExpanded(index)) {
            paths << model->filePath(index);
            collectOpenFolders(tree, model, index, paths);
        }
    }
}

// Gives the tree a model of folders only, read-only, from the top of the file system, and shows its name
// column only.
QFileSystemModel *showFolderModel(QTreeView *tree, QObject *owner)
{
    auto *model = new QFileSystemModel(owner);
    model->setReadOnly(true);
    model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    model->setRootPath(QString());
    QItemSelectionModel *oldSelection = tree->selectionModel();
    tree->setModel(model);
    delete oldSelection;
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    return model;
}

} // namespace

FolderPane::FolderPane(const Widgets &widgets, QWidget *window) : QObject(window), m_ui(widgets)
{
    const QString workingDir = QDir::currentPath();

    m_dirModel = showFolderModel(m_ui.folderTree, this);
    m_ui.folderTree->setRootIsDecorated(false);
    const QModelIndex workingIndex = m_dirModel->index(workingDir, 0);
    m_ui.folderTree->expand(workingIndex);
    m_ui.folderTree->scrollTo(workingIndex, QAbstractItemView::EnsureVisible);
    m_ui.folderTree->setCurrentIndex(workingIndex);

    m_revealTimer = new QTimer(this);
    m_revealTimer->setSingleShot(true);
    m_revealTimer->setInterval(0);
    connect(m_revealTimer, &QTimer::timeout, this, [this]() {
        if (m_keepCurrentInView)
            m_ui.folderTree->scrollTo(m_ui.folderTree->currentIndex(), QAbstractItemView::EnsureVisible);
    });
    followFolderModel();
    for (const QEvent::Type moved : {QEvent::MouseButtonPress, QEvent::Wheel})
        new EventHook(m_ui.folderTree->viewport(), moved, [this](QEvent *) {
            m_keepCurrentInView = false;
            return false;
        });
    connect(m_ui.folderTree->verticalScrollBar(), &QScrollBar::sliderPressed, this,
            [this]() { m_keepCurrentInView = false; });

    m_fileModel = new QFileSystemModel(this);
    m_fileModel->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_ui.fileList->setModel(m_fileModel);
    m_ui.fileList->setRootIndex(m_fileModel->setRootPath(workingDir));
    m_ui.fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    keepFoldersOutOfList(m_ui.fileList, m_fileModel);

    connect(m_ui.folderTree, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { listFolder(m_dirModel->fileInfo(index).absoluteFilePath()); });
    connect(m_ui.fileList, &QListView::clicked, this, [this](const QModelIndex &index) {
        emit fileClicked(composeListedPath(m_fileModel->rootPath(), index.data(Qt::DisplayRole).toString()));
    });
    connect(m_ui.fileList, &QListView::doubleClicked, this, &FolderPane::addSelectedToBatch);
    connect(m_ui.addFiles, &QPushButton::clicked, this, &FolderPane::addSelectedToBatch);

    m_listOpenTimer = new QTimer(this);
    m_listOpenTimer->setSingleShot(true);
    m_listOpenTimer->setInterval(listOpenPauseMs);
    connect(m_listOpenTimer, &QTimer::timeout, this, &FolderPane::reachListedCurrent);
    new EventHook(m_ui.fileList, QEvent::KeyPress, [this](QEvent *event) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key)) {
            m_listOpenTimer->stop();
            reachListedCurrent();
            return true;
        }
        if (movesInList(key))
            m_listOpenTimer->start();
        return false;
    });

    // The folder tree's keys list the folder they reach as a click does: Enter at once, any other key (an
    // arrow, a typed name) after a pause, so running through the tree does not read every folder passed.
    m_folderListTimer = new QTimer(this);
    m_folderListTimer->setSingleShot(true);
    m_folderListTimer->setInterval(listOpenPauseMs);
    connect(m_folderListTimer, &QTimer::timeout, this, &FolderPane::listTreeCurrent);
    new EventHook(m_ui.folderTree, QEvent::KeyPress, [this](QEvent *event) {
        m_keepCurrentInView = false;
        if (isEnter(static_cast<QKeyEvent *>(event))) {
            m_folderListTimer->stop();
            listTreeCurrent();
            return true;
        }
        m_folderListTimer->start();
        return false;
    });

    m_ui.fileList->setToolTip(QStringLiteral("Enter or a click opens a file; arrow keys move"));
    m_ui.addFiles->setToolTip(QStringLiteral("Add the selected files to the batch list"));

    installRefresh(window);
    installFolderMenu(window);
}

void FolderPane::listFolder(const QString &path)
{
    m_ui.fileList->setRootIndex(m_fileModel->setRootPath(path));
    emit folderListed(path);
}

void FolderPane::showFolder(const QString &path)
{
    m_keepCurrentInView = true;
    const QModelIndex index = m_dirModel->index(QFileInfo(path).absoluteFilePath(), 0);
    m_ui.folderTree->expand(index);
    m_ui.folderTree->scrollTo(index, QAbstractItemView::EnsureVisible);
    m_ui.folderTree->setCurrentIndex(index);
    listFolder(path);
}

QString FolderPane::listedFolder() const
{
    return m_fileModel->rootPath();
}

void FolderPane::showFileInList(const QString &path)
{
    const QModelIndex open = path.isEmpty() ? QModelIndex() : m_fileModel->index(path);
    if (open.isValid())
        m_ui.fileList->selectionModel()->setCurrentIndex(open, QItemSelectionModel::ClearAndSelect);
    else
        m_ui.fileList->selectionModel()->clearSelection();
}

void FolderPane::reachListedCurrent()
{
    const QModelIndex current = m_ui.fileList->currentIndex();
    if (!current.isValid())
        return;
    emit fileReached(composeListedPath(m_fileModel->rootPath(), current.data(Qt::DisplayRole).toString()));
}

void FolderPane::listTreeCurrent()
{
    const QModelIndex current = m_ui.folderTree->currentIndex();
    if (!current.isValid())
        return;
    const QString path = m_dirModel->fileInfo(current).absoluteFilePath();
    if (path != listedFolder())
        listFolder(path);
}

void FolderPane::addSelectedToBatch()
{
    // One entry per selected file, whatever columns the gesture selected; a folder that the list still
    // holds (hidden) never goes in.
    const QString folder = m_fileModel->rootPath();
    QStringList paths;
    for (const QModelIndex &index : selectedRowsOnce(*m_ui.fileList->selectionModel()))
        if (!m_fileModel->isDir(index))
            paths << composeListedPath(folder, index.data().toString());
    emit filesForBatch(paths);
}

void FolderPane::restorePlaces(const RememberedPlaces &places)
{
    if (!places.lastFolder.isEmpty())
        showFolder(folderToOpen(places.lastFolder, QDir::currentPath()));
}

void FolderPane::rememberPlaces(RememberedPlaces &places) const
{
    places.lastFolder = m_fileModel->rootPath();
}

void FolderPane::installRefresh(QWidget *window)
{
    auto *refresh = new QAction(QStringLiteral("Refresh"), window);
    refresh->setObjectName(QStringLiteral("actionRefresh"));
    refresh->setShortcut(QKeySequence::Refresh);
    refresh->setShortcutContext(Qt::WindowShortcut);
    connect(refresh, &QAction::triggered, this, &FolderPane::refreshFoldersAndFiles);
    window->addAction(refresh);
}

void FolderPane::installFolderMenu(QWidget *window)
{
    m_ui.folderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.folderTree, &QWidget::customContextMenuRequested, this, [this, window](const QPoint &position) {
        const QModelIndex index = m_ui.folderTree->indexAt(position);
        if (!index.isValid())
            return;
        const QString folder = m_dirModel->fileInfo(index).absoluteFilePath();
        QMenu menu(window);
        // The files kestrin-batch would take from the folder: everything below it, "mod" folders (copies of
        // earlier runs) and links to folders left out.
        menu.addAction(QStringLiteral("Add Folder and Everything Below to Batch List"), this,
                       [this, folder]() { emit filesForBatch(batchFiles({folder})); });
        menu.exec(m_ui.folderTree->viewport()->mapToGlobal(position));
    });
}

void FolderPane::followFolderModel()
{
    // The model reads each folder in the background, and again whenever it changes: rows come and move above
    // the current folder after it was made current.
    const auto revealLater = [this]() {
        if (m_keepCurrentInView)
            m_revealTimer->start();
    };
    connect(m_dirModel, &QFileSystemModel::directoryLoaded, m_revealTimer, revealLater);
    connect(m_dirModel, &QAbstractItemModel::rowsInserted, m_revealTimer, revealLater);
    connect(m_dirModel, &QAbstractItemModel::rowsRemoved, m_revealTimer, revealLater);
    connect(m_dirModel, &QAbstractItemModel::layoutChanged, m_revealTimer, revealLater);
}

void FolderPane::refreshTree()
{
    // QFileSystemModel has no call to read a folder again, for changes the system did not report: the tree
    // gets a fresh model, with the same folders open and the same one current.
    QStringList open;
    collectOpenFolders(m_ui.folderTree, m_dirModel, QModelIndex(), open);
    const QString current = m_dirModel->filePath(m_ui.folderTree->currentIndex());
    QFileSystemModel *old = m_dirModel;
    m_dirModel = showFolderModel(m_ui.folderTree, this);
    old->deleteLater();
    // The fresh model reads every folder again, so rows come above the current folder as they did at the
    // start: it is kept in view the same way until the user moves in the tree again.
    m_keepCurrentInView = true;
    followFolderModel();
    for (const QString &path : open)
        m_ui.folderTree->expand(m_dirModel->index(path));
    if (!current.isEmpty()) {
        const QModelIndex index = m_dirModel->index(current);
        m_ui.folderTree->setCurrentIndex(index);
        m_ui.folderTree->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
}

void FolderPane::refreshFoldersAndFiles()
{
    refreshTree();
    // The file list's model reads its folder anew when it is set again from elsewhere.
    const QString listed = m_fileModel->rootPath();
    m_fileModel->setRootPath(QString());
    m_ui.fileList->setRootIndex(m_fileModel->setRootPath(listed));
}
