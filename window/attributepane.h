#ifndef KESTRIN_ATTRIBUTEPANE_H
#define KESTRIN_ATTRIBUTEPANE_H

// Qt
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Kestrin
#include "engine/batch/edittypes.h"

class QLabel;
class QLineEdit;
class QModelIndex;
class QPoint;
class QPushButton;
class QTextCodec;
class QUndoStack;
class QWidget;
class QKestrinTreeView;
class AttributeModel;
struct RememberedPlaces;
struct RowEditState;

class DcmDataset;
class DcmFileFormat;

// The open file and its attribute tree: loading, editing with undo and redo, deletion marks, "Add
// attribute", "Revert", the search, "Save" of the edited copy, and the question about unsaved edits. It
// owns the file read and the rows shown; the window's title follows it.
class AttributePane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QKestrinTreeView *tree; // treeParse
        QLineEdit *search;      // editSearch
        QLabel *searchCount;    // labelSearchCount
        QPushButton *save;      // btnApply
    };

    // Where "Save" puts the copy, asked afresh for every copy.
    using OutputSource = std::function<OutputChoice()>;

    // window: the parent of the pane's questions and menus, where its keys (Ctrl+S, Ctrl+F, F3, undo,
    // redo) work, and whose title names the open file.
    AttributePane(const Widgets &widgets, QWidget *window, OutputSource output);
    ~AttributePane() override;

    // Opens the file at path as a click in the file list does once it has composed the path: resets the
    // tree view's edit and search state, loads, and makes it the current file.
    void openFile(const QString &path);
    // The load itself (no reset of the views' state, current file unchanged).
    void parseFile(const QString &path);

    QString currentFile() const { return m_currentFile; }
    DcmFileFormat *fileFormat() const { return m_fileFormat.get(); }
    // The edits of the open file, undone with Ctrl+Z; clean when the file has no unsaved edits.
    QUndoStack *undoStack() const { return m_undoStack; }
    bool hasUnsavedEdits() const;
    // Asks Save / Discard / Cancel while the open file has unsaved edits; true when the caller may go on.
    bool settleUnsavedEdits();
    // "Save": writes the edited copy of the open file; true when the copy was written.
    bool saveOpenFile();
    // Undoes every edit since the last save (or the read), as "Discard" says.
    void discardUnsavedEdits();

    // Finds the text in the tree, as typing it in the search field does, and goes to the first hit.
    void search(const QString &text);

    // The selected rows as edits for "Save All": a value to set, or a deletion for a row marked for one. A
    // value the tree shows cut or only by its start is left out, with a line in the log saying why.
    QList<AttributeEdit> selectedRowsAsEdits();
    // The tree as the text dump writes it.
    QString dumpText() const;

    void restorePlaces(const RememberedPlaces &places);
    void rememberPlaces(RememberedPlaces &places) const;

signals:
    // A line for the status log (HTML).
    void logged(const QString &html);
    // The window's title for the open file and its edits.
    void titleChanged(const QString &title);
    // The file read goes: nothing may keep pointing into it.
    void fileClosing();
    // A file was read (perhaps partly, when the user chose to open it all the same); path names it and
    // sourceSize is its size on disk.
    void datasetRead(const QString &path, DcmDataset *dataset, qint64 sourceSize);

private:
    void setupEditing();
    void setupKeys(QWidget *window);
    void updateTitle();
    RowEditState checkedTypedState(const QModelIndex &row, RowEditState state) const;
    void recordRowEdit(const QModelIndex &valueCell, const RowEditState &before, const RowEditState &after);
    void showTreeMenu(const QPoint &position);
    void deleteSelectedAttributes();
    void revertSelectedRows();
    void addAttribute();
    void markReadValueProblems();

    Widgets m_ui;
    QWidget *m_window;
    OutputSource m_output;
    AttributeModel *m_attributeModel = nullptr;
    QUndoStack *m_undoStack = nullptr;
    QTextCodec *m_codec = nullptr;
    QString m_formTitle;
    QString m_currentFile;
    SourceStamp m_sourceStamp; // the current file as it was when read; "Save" refuses a changed source
    std::unique_ptr<DcmFileFormat> m_fileFormat;
};

#endif // KESTRIN_ATTRIBUTEPANE_H
