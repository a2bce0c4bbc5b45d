#ifndef KESTRIN_BATCHPANE_H
#define KESTRIN_BATCHPANE_H

// Qt
#include <QHash>
#include <QPixmap>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// Kestrin
#include "engine/batch/edittypes.h"

enum class FileOutcome;
struct BatchSummary;
struct RememberedPlaces;

class QAction;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QWidget;

// "Save All": the batch list of files (with the count of files and each file's outcome after a run), the
// tag table of attributes to set or delete in every file, and the run itself.
class BatchPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QListView *batchList;       // listAddedFiles
        QPushButton *remove;        // btnRemove
        QPushButton *removeAll;     // btnRemoveAll
        QBoxLayout *listButtons;    // horizontalLayout_12, where the count of files goes first
        QLabel *listTitle;          // labelEditMultipleFiles_3, whose look the count takes
        QPushButton *addTags;       // btnAddTags
        QTableView *tagTable;       // tableModifyTags
        QPushButton *removeAllTags; // btnRemoveAllTags
        QPushButton *saveAll;       // btnApplyAll
        QBoxLayout *saveAllButtons; // horizontalLayout_8, where "De-identify" goes before "Save All"
    };

    // window: the parent of the pane's questions, menus and progress.
    BatchPane(const Widgets &widgets, QWidget *window);

    // Appends the files to the batch list, one entry each.
    void addFiles(const QStringList &paths);
    // The files of the batch list, in its order.
    QStringList listedFiles() const;
    // Appends rows to the tag table: a value to set, or a deletion row.
    void addToTagTable(const QList<AttributeEdit> &edits);

    // Runs "Save All" over the batch list with the tag table's edits, writing copies where output says
    // (de-identified copies below the output directory when "De-identify" is chosen; with the sources' own
    // folders chosen it does not start and logs why); logLine takes each file's lines as the file is done.
    // Marks each entry with its outcome.
    BatchSummary saveAll(const OutputChoice &output, const std::function<void(const QString &)> &logLine);

    // "De-identify" (checkDeidentify) and its options (kestrin-batch's --retain names) and key file (empty:
    // a key for each run), as a user sets them.
    void setDeidentify(bool on, const QStringList &options, const QString &keyFile);
    bool deidentifies() const;

    void restorePlaces(const RememberedPlaces &places);
    void rememberPlaces(RememberedPlaces &places) const;

signals:
    // ">>": the attributes selected in the tree are wanted in the tag table.
    void addTagsRequested();
    // "Save All" was clicked.
    void saveAllRequested();

private:
    void setupDeidentify();
    void setDeidKeyFile(const QString &path);
    QStringList deidOptionNames() const;
    // Puts de-identification into choice; an empty text, or why Save All cannot start.
    QString startDeidentify(OutputChoice &choice, const std::function<void(const QString &)> &logLine) const;
    void restoreDeidPlaces(const RememberedPlaces &places);
    void rememberDeidPlaces(RememberedPlaces &places) const;
    void removeSelectedFiles();
    void setupTagTable();
    // The tag table's rows as edits, in order.
    QList<AttributeEdit> tagTableEdits() const;
    // "Add row": an empty row, its tag cell open for typing.
    void addTypedRow();
    // "Save Table..." and "Load Table...": the rows as a file that kestrin-batch --table reads.
    void saveTagTable();
    void loadTagTable();
    void addDeletionRow(const QString &tagOrPath);
    void refuseTag(const QString &title, const QString &text, const QString &problem);
    void removeSelectedTagRows();
    void installOutcomeMarks();
    void updateBatchCount();
    // The marks of "Save All" on the entries, set without a signal each (each would make the list lay out
    // every entry again); outcomesMarked then tells the list once that every entry changed.
    void markFileOutcome(int row, FileOutcome outcome, const QStringList &logLines);
    void clearFileOutcomes();
    void outcomesMarked();
    void removeWrittenEntries();

    Widgets m_ui;
    QWidget *m_window;
    QStandardItemModel *m_addedFilesModel = nullptr;
    QStandardItemModel *m_modifyTagsModel = nullptr;
    QLabel *m_labelBatchCount = nullptr; // "N files" beside the batch list's buttons
    // The images of each outcome's mark, by its number, read once: the style reads them anew for each icon.
    QHash<int, QList<QPixmap>> m_outcomeImages;
    QCheckBox *m_deidentify = nullptr;
    QToolButton *m_deidOptions = nullptr;
    QList<QAction *> m_retainActions;
    QAction *m_keyAction = nullptr;
    QString m_deidKeyFile;
};

#endif // KESTRIN_BATCHPANE_H
