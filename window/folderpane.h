#ifndef KESTRIN_FOLDERPANE_H
#define KESTRIN_FOLDERPANE_H

// Qt
#include <QObject>
#include <QStringList>

class QFileSystemModel;
class QListView;
class QModelIndex;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;
struct RememberedPlaces;

// The folder tree and the file list beside it: which folder is listed (a click on a folder, Enter or a pause
// in the folder tree's keys lists it), the files chosen there (a click, Enter or a pause in the arrow keys
// opens one; "+" or a double click hands the selected ones to the batch list), and keeping both fresh (their
// models follow the folders they have read; F5 reads everything again).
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
    // Lists the folder tree's current folder unless the list shows it already.
    void listTreeCurrent();
    void addSelectedToBatch();
    void installRefresh(QWidget *window);
    // The folder tree's context menu: a folder with everything below it onto the batch list.
    void installFolderMenu(QWidget *window);
    // Brings the folder tree's current folder back into view whenever its model's rows come or move, until
    // the user moves in the tree.
    void followFolderModel();
    // Reads the whole folder tree again, for changes the system did not report.
    void refreshTree();
    void refreshFoldersAndFiles();

    Widgets m_ui;
    QFileSystemModel *m_dirModel = nullptr; // the folder tree's
    QFileSystemModel *m_fileModel = nullptr;
    QTimer *m_listOpenTimer = nullptr;   // reaches the file list's current file after a pause in arrow keys
    QTimer *m_folderListTimer = nullptr; // lists the folder tree's current folder after a pause in its keys
    QTimer *m_revealTimer = nullptr;     // scrolls the folder tree to its current folder
    bool m_keepCurrentInView = true;     // until the user moves in the folder tree
};

#endif // KESTRIN_FOLDERPANE_H
