#ifndef KESTRIN_MAINWINDOW_H
#define KESTRIN_MAINWINDOW_H

// Qt
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>

#include <memory>

// Kestrin
#include "engine/batch/edittypes.h"

enum class FileOutcome;

class QCloseEvent;
class QDirModel;
class QFileSystemModel;
class QFileSystemWatcher;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QHeaderView;
class QLabel;
class QStandardItemModel;
class QTextCodec;
class QTimer;
class QUndoStack;
struct RowEditState;

class DcmFileFormat;
class DicomImage;

struct LaunchPlan;

namespace Ui {
class MainWindow;
}

// The one window of the editor: owns the form, the models behind its views, the image scene and the
// loaded file. Its operations are defined in the folder of the subsystem they belong to.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Read-only views of the window's state, for the tests and the benchmarks.
    QString currentFile() const { return m_currentFile; }
    DcmFileFormat *fileFormat() const { return m_fileFormat.get(); }
    DicomImage *dicomImage() const { return m_dicomImage.get(); }

    // attributes/loading.cpp
    // Opens the file at path as a click in the file list does once it has composed the path: resets the
    // tree view's edit and search state and the image view's window, loads, and makes it the current file.
    void openFile(const QString &path);

    // The load itself (no reset of the views' state, current file unchanged).
    void parseFile(QString path);

    // attributes/editing.cpp, app/keyboard.cpp
    // The edits of the open file, undone with Ctrl+Z; clean when the file has no unsaved edits.
    QUndoStack *undoStack() const { return m_undoStack; }
    bool hasUnsavedEdits() const;
    // app/folderbrowsing.cpp
    // Shows a folder as a click on it in the folder tree does, with the tree opened down to it.
    void showFolder(const QString &path);

    // app/commandline.cpp
    // Shows, opens and lists what the command line names.
    void followLaunchPlan(const LaunchPlan &plan);

    // batch/batchlist.cpp
    // Appends the files to the batch list of "Save All", one entry each.
    void addToBatchList(const QStringList &paths);

signals:
    void windowChanged(double ww, double wc);

protected:
    // app/settings.cpp
    void closeEvent(QCloseEvent *event) override;

private slots:
    // app/folderbrowsing.cpp
    void on_treeDir_clicked(const QModelIndex &index);

    // attributes/loading.cpp
    void on_listFile_clicked(const QModelIndex &index);
    void on_editSearch_textEdited(const QString &arg1);

    // imaging/imagedisplay.cpp
    void on_ApplyWindowWidthCenter(double nWindowWidth, double nWindowCenter);
    void on_MouseDoubleClickEvent();

    // batch/batchlist.cpp
    void on_btnAddFiles_clicked();
    void on_listFile_doubleClicked(const QModelIndex &index);
    void on_btnRemove_clicked();
    void on_btnRemoveAll_clicked();

    // batch/tagtable.cpp
    void on_btnAddTags_clicked();
    void on_btnRemoveAllTags_clicked();

    // batch/outputlocation.cpp
    void on_btnSaveDir_clicked();

    // batch/save.cpp
    void on_btnApply_clicked();

    // batch/saveall.cpp
    void on_btnApplyAll_clicked();

    // batch/textdump.cpp
    void on_btnDumpToFile_clicked();

    // batch/outcomemarks.cpp
    void updateBatchCount();
    void removeWrittenEntries();

    // imaging/imagedisplay.cpp
    // Back to the window the image started with: the file's own, or the min-max window without one.
    void resetToOwnWindow();

    // app/help.cpp
    void showAbout();

    // app/freshfolders.cpp
    void watchFolder(const QModelIndex &index);
    void unwatchFolder(const QModelIndex &index);
    void refreshFolder(const QString &path);
    void refreshFoldersAndFiles();

private:
    // app/mainwindow.cpp
    void registerCodecs();
    void initModelsAndViews();

    // attributes/editing.cpp: undo, revert, deletion marks, "Add attribute", the title, unsaved edits
    void setupEditing();
    void updateTitle();
    // Asks Save / Discard / Cancel while the open file has unsaved edits; true when the caller may go on.
    bool settleUnsavedEdits();
    void showOpenFileInList();
    void recordRowEdit(const QModelIndex &valueCell, const RowEditState &before, const RowEditState &after);
    void showTreeMenu(const QPoint &position);
    void deleteSelectedAttributes();
    void revertSelectedRows();
    void addAttribute();
    void markReadValueProblems();
    // app/keyboard.cpp: shortcuts, tab order, the file list's keys
    void setupKeyboard();
    void openListedCurrent();
    // batch/tagtable.cpp: deletion rows and the table's keys
    void setupTagTable();
    void addDeletionRow(const QString &tagOrPath);
    void removeSelectedTagRows();
    // batch/save.cpp: "Save" of the open file; true when the copy was written
    bool saveOpenFile();
    // batch/outputlocation.cpp: the status log's menu
    void setupStatusLog();

    // imaging/imagedisplay.cpp
    void setupImage(const QString &path); // path: the file just read, for the status log
    void clearImagePane();
    void renderImage();
    void updateWindowLabels();

    // batch/outputlocation.cpp
    OutputChoice outputChoice() const;
    bool writeToOutput(const QString &sourcePath, const SourceStamp &stampAtLoad,
                       const QList<AttributeEdit> &edits);
    void logLine(const QString &html);
    void refreshFolderTree();

    // app/folderbrowsing.cpp
    void listFolder(const QString &path);

    // app/settings.cpp
    void restorePlaces();
    void rememberPlaces() const;
    QList<QHeaderView *> rememberedHeaders() const;

    // app/filedrops.cpp
    void installFileDrops();

    // batch/outcomemarks.cpp
    void installBatchListExtras();
    void markFileOutcome(int row, FileOutcome outcome, const QStringList &logLines);
    void clearFileOutcomes();

    // app/freshfolders.cpp
    void installFolderWatch();

    // imaging/imagedisplay.cpp
    void installImageActions();
    void applyStartWindow();

    // app/help.cpp
    void installHelp();

    Ui::MainWindow *ui = nullptr;
    QLabel *m_labelWindow = nullptr;
    QLabel *m_labelWindowShadow = nullptr;
    QDirModel *m_dirModel = nullptr;
    QFileSystemModel *m_fileModel = nullptr;
    QStandardItemModel *m_addedFilesModel = nullptr;
    QStandardItemModel *m_attributeModel = nullptr;
    QStandardItemModel *m_modifyTagsModel = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsPixmapItem *m_pixmapItem = nullptr;
    QTextCodec *m_codec = nullptr;
    QString m_currentFile;
    SourceStamp m_sourceStamp; // the current file as it was when read; "Save" refuses a changed source
    std::unique_ptr<DcmFileFormat> m_fileFormat;
    std::unique_ptr<DicomImage> m_dicomImage;
    QList<int> m_paneSizes; // the image pane's splitter sizes while the pane is enlarged

    // attributes/editing.cpp, app/keyboard.cpp
    QUndoStack *m_undoStack = nullptr;
    QString m_formTitle;
    QTimer *m_listOpenTimer = nullptr; // opens the file list's current file after a pause in arrow keys
    // batch/outcomemarks.cpp
    QLabel *m_labelBatchCount = nullptr; // "N files" beside the batch list's buttons

    // app/freshfolders.cpp
    QFileSystemWatcher *m_folderWatcher = nullptr; // the folders open in the folder tree
};

#endif // KESTRIN_MAINWINDOW_H
