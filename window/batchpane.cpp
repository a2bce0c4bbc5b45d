// BatchPane: set-up and the batch list of "Save All".
#include "window/batchpane.h"

// Qt
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>

// Kestrin
#include "engine/batch/droppedfiles.h"
#include "window/columnwidths.h"
#include "window/filedrops.h"
#include "window/selectedrows.h"

// Parented to window, so the pane and its models live as long as the window. The models are set on
// the views before any connection uses them, and the three setup calls come last because they work
// on the widgets and models made here.
BatchPane::BatchPane(const Widgets &widgets, QWidget *window)
    : QObject(window), m_ui(widgets), m_window(window)
{
    m_addedFilesModel = new QStandardItemModel(this);
    m_ui.batchList->setModel(m_addedFilesModel);

    m_modifyTagsModel = new QStandardItemModel(this);
    m_modifyTagsModel->setColumnCount(2);
    m_modifyTagsModel->setHorizontalHeaderLabels({"Tag", "Value"});
    m_ui.tagTable->setModel(m_modifyTagsModel);
    // A start width for the tag column; restorePlaces replaces it with a remembered width when one
    // exists.
    m_ui.tagTable->setColumnWidth(0, 100);
    m_ui.tagTable->verticalHeader()->setVisible(false);
    m_ui.tagTable->horizontalHeader()->setHighlightSections(false);

    connect(m_ui.remove, &QPushButton::clicked, this, &BatchPane::removeSelectedFiles);
    connect(m_ui.removeAll, &QPushButton::clicked, m_addedFilesModel, &QStandardItemModel::clear);
    connect(m_ui.addTags, &QPushButton::clicked, this, &BatchPane::addTagsRequested);
    // removeRows rather than clear keeps the two columns and their "Tag" and "Value" headers,
    // which clear would drop.
    connect(m_ui.removeAllTags, &QPushButton::clicked, this,
            [this]() { m_modifyTagsModel->removeRows(0, m_modifyTagsModel->rowCount()); });
    connect(m_ui.saveAll, &QPushButton::clicked, this, &BatchPane::saveAllRequested);

    // WidgetShortcut: Delete only acts while the batch list itself has the focus, leaving the key
    // to the other views.
    auto *remove = new QShortcut(QKeySequence::Delete, m_ui.batchList);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &BatchPane::removeSelectedFiles);
    // The filter is owned by the viewport. A drag is accepted when filesForBatchList finds at
    // least one file in its paths, and the drop runs it again on the same paths to append what it
    // finds.
    new FileDropFilter(
        m_ui.batchList->viewport(),
        [](const QStringList &paths) { return !filesForBatchList(paths).isEmpty(); },
        [this](const QStringList &paths) { addFiles(filesForBatchList(paths)); });

    m_ui.batchList->setToolTip(QStringLiteral("Delete removes the selected files"));
    m_ui.remove->setToolTip(QStringLiteral("Remove the selected files from the batch list"));
    m_ui.removeAll->setToolTip(QStringLiteral("Remove every file from the batch list"));
    m_ui.addTags->setToolTip(
        QStringLiteral("Add the selected attributes with their values to the table that \"Save All\" sets"));
    m_ui.removeAllTags->setToolTip(QStringLiteral("Remove every attribute from the table"));
    m_ui.tagTable->setToolTip(
        QStringLiteral("Delete removes the selected rows; right-click adds a deletion row"));

    setupTagTable();
    setupDeidentify();
    installOutcomeMarks();
}

// Paths are appended as given, with no check for duplicates: a file added twice gets two entries.
void BatchPane::addFiles(const QStringList &paths)
{
    // An entry names a file chosen to save, not a text to type.
    for (const QString &path : paths) {
        auto *entry = new QStandardItem(path);
        entry->setEditable(false);
        m_addedFilesModel->appendRow(entry);
    }
}

QStringList BatchPane::listedFiles() const
{
    QStringList paths;
    for (int row = 0; row < m_addedFilesModel->rowCount(); ++row)
        paths << m_addedFilesModel->index(row, 0).data().toString();
    return paths;
}

void BatchPane::removeSelectedFiles()
{
    removeSelectedRows(*m_addedFilesModel, *m_ui.batchList->selectionModel());
}

// The tag table's widths are kept under its view's object name, then the De-identify choice, its
// options and its key file are restored.
void BatchPane::restorePlaces(const RememberedPlaces &places)
{
    restoreColumnWidths(*m_ui.tagTable->horizontalHeader(), places);
    restoreDeidPlaces(places);
}

void BatchPane::rememberPlaces(RememberedPlaces &places) const
{
    rememberColumnWidths(*m_ui.tagTable->horizontalHeader(), places);
    rememberDeidPlaces(places);
}
