#ifndef KESTRIN_MAINWINDOW_H
#define KESTRIN_MAINWINDOW_H

// Qt
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QCloseEvent;
class QUndoStack;

class DcmFileFormat;
class DicomImage;

class AttributePane;
class BatchPane;
class FolderPane;
class ImagePane;
class OutputStrip;
struct LaunchPlan;

namespace Ui {
class MainWindow;
}

// The one window of the editor: builds the form, creates the panes with the widgets each drives, and
// connects them. The panes own the state; the window keeps only what spans them (the codecs, the tab order,
// the places it remembers, "About").
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    FolderPane *folderPane() const { return m_folders; }
    AttributePane *attributePane() const { return m_attributes; }
    ImagePane *imagePane() const { return m_image; }
    BatchPane *batchPane() const { return m_batch; }
    OutputStrip *outputStrip() const { return m_output; }

    // Read-only views of the panes' state, for the tests and the benchmarks.
    QString currentFile() const;
    DcmFileFormat *fileFormat() const;
    DicomImage *dicomImage() const;

    // Opens the file at path as a click in the file list does once it has composed the path: resets the
    // tree view's edit and search state and the image view's window, loads, and makes it the current file.
    void openFile(const QString &path);
    // The load itself (no reset of the views' state, current file unchanged).
    void parseFile(const QString &path);

    // The edits of the open file, undone with Ctrl+Z; clean when the file has no unsaved edits.
    QUndoStack *undoStack() const;
    bool hasUnsavedEdits() const;
    // Shows a folder as a click on it in the folder tree does, with the tree opened down to it.
    void showFolder(const QString &path);
    // Shows, opens and lists what the command line names; a file to open replaces the open one as a click in
    // the file list does, after the question about its unsaved edits.
    void followLaunchPlan(const LaunchPlan &plan);
    // Appends the files to the batch list of "Save All", one entry each.
    void addToBatchList(const QStringList &paths);

signals:
    void windowChanged(double ww, double wc);

protected:
    // places.cpp: asks about unsaved edits, then remembers the places.
    void closeEvent(QCloseEvent *event) override;

private:
    void registerCodecs();
    void buildLogSplitter();
    void createPanes();
    void connectPanes();
    void orderTabStops();
    // The lists and tables of the form.
    QList<QAbstractItemView *> itemViews() const;
    void installQuit();
    void installAbout();
    // A file chosen in the file list; reopen: open it even when it is the open file.
    void openFromList(const QString &path, bool reopen);
    void saveAll();

    // places.cpp
    void restorePlaces();
    void rememberPlaces() const;

    Ui::MainWindow *ui = nullptr;
    FolderPane *m_folders = nullptr;
    AttributePane *m_attributes = nullptr;
    ImagePane *m_image = nullptr;
    BatchPane *m_batch = nullptr;
    OutputStrip *m_output = nullptr;
};

#endif // KESTRIN_MAINWINDOW_H
