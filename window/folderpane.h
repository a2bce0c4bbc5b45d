#ifndef KESTRIN_FOLDERPANE_H
#define KESTRIN_FOLDERPANE_H

// Qt
#include <QObject>
#include <QStringList>

class QDirModel;
class QFileSystemModel;
class QFileSystemWatcher;
class QListView;
class QModelIndex;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;
struct RememberedPlaces;

// The folder tree and the file list beside it: which folder is listed, the files chosen there (a click,
// Enter or a pause in the arrow keys opens one; "+" or a double click hands the selected ones to the batch
// list), and keeping both fresh (the folders open in the tree are watched; F5 reads everything again).
class FolderPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QTreeView *folderTree; // treeDir
        QListView *fileList;   // listFile
        QPushButton *addFiles; // btnAddFiles
    };

    // window: where F5 works.
    FolderPane(const Widgets &widgets, QWidget *window);

    // Shows a folder as a click on it in the folder tree does, with the tree opened down to it.
    void showFolder(const QString &path);
    // The folder the file list shows.
    QString listedFolder() const;
    // Makes the file at path the list's current one, or clears the selection when the list does not hold it
    // (path empty: no file is open).
    void showFileInList(const QString &path);

    void restorePlaces(const RememberedPlaces &places);
    void rememberPlaces(RememberedPlaces &places) const;

public slots:
    // Reads the whole folder tree again, so a folder a save has just made shows at once.
    void refreshTree();

signals:
    // The file list now shows this folder.
    void folderListed(const QString &path);
    // A click on a file of the list (a click opens it even when it is open already).
    void fileClicked(const QString &path);
    // The list's current file after Enter or a pause in the arrow keys.
    void fileReached(const QString &path);
    // "+" or a double click: the selected files, for the batch list.
    void filesForBatch(const QStringList &paths);

private:
    void listFolder(const QString &path);
    void reachListedCurrent();
    void addSelectedToBatch();
    void installFolderWatch(QWidget *window);
    // The folder tree's context menu: a folder with everything below it onto the batch list.
    void installFolderMenu(QWidget *window);
    void watchFolder(const QModelIndex &index);
    void unwatchFolder(const QModelIndex &index);
    void refreshFolder(const QString &path);
    void refreshFoldersAndFiles();

    Widgets m_ui;
    QDirModel *m_dirModel = nullptr;
    QFileSystemModel *m_fileModel = nullptr;
    QFileSystemWatcher *m_folderWatcher = nullptr; // the folders open in the folder tree
    QTimer *m_listOpenTimer = nullptr; // reaches the file list's current file after a pause in arrow keys
};

#endif // KESTRIN_FOLDERPANE_H
