// BatchPane: what the batch list shows of "Save All" (each entry's outcome, the count of files) and the
// removal of the entries that were written.
#include "window/batchpane.h"

// Qt
#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QListView>
#include <QStandardItemModel>
#include <QStyle>

// Kestrin
#include "engine/batch/batchoutcomes.h"

namespace {

QIcon outcomeIcon(const QStyle &style, FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Written:
        return style.standardIcon(QStyle::SP_DialogApplyButton);
    case FileOutcome::NotSaved:
        return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case FileOutcome::NotRead:
        return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case FileOutcome::LeftUndone:
        return style.standardIcon(QStyle::SP_MediaPause);
    }
    return QIcon();
}

} // namespace

// Puts a count label first in the list's button row, styled like the list title, and keeps it
// current on every insert, removal or reset. It then reads each outcome's icon once into pixmaps
// keyed by the outcome's int value, and adds the removal action.
void BatchPane::installOutcomeMarks()
{
    m_labelBatchCount = new QLabel(m_window);
    m_labelBatchCount->setObjectName(QStringLiteral("labelBatchCount"));
    m_labelBatchCount->setStyleSheet(m_ui.listTitle->styleSheet());
    m_ui.listButtons->insertWidget(0, m_labelBatchCount);
    connect(m_addedFilesModel, &QAbstractItemModel::rowsInserted, this, &BatchPane::updateBatchCount);
    connect(m_addedFilesModel, &QAbstractItemModel::rowsRemoved, this, &BatchPane::updateBatchCount);
    connect(m_addedFilesModel, &QAbstractItemModel::modelReset, this, &BatchPane::updateBatchCount);
    // Shows the count of the entries already listed, before any model signal arrives.
    updateBatchCount();
    for (FileOutcome outcome :
         {FileOutcome::Written, FileOutcome::NotSaved, FileOutcome::NotRead, FileOutcome::LeftUndone}) {
        const QIcon icon = outcomeIcon(*m_window->style(), outcome);
        QList<QPixmap> &images = m_outcomeImages[static_cast<int>(outcome)];
        // One pixmap per size the style offers, so each icon rebuilt in markFileOutcome has the
        // same sizes; a style that offers none leaves the list empty and the entry without an
        // icon.
        for (const QSize &size : icon.availableSizes())
            images << icon.pixmap(size);
    }

    auto *removeWritten = new QAction(QStringLiteral("Remove Written Files"), m_ui.batchList);
    removeWritten->setObjectName(QStringLiteral("actionRemoveWritten"));
    connect(removeWritten, &QAction::triggered, this, &BatchPane::removeWrittenEntries);
    m_ui.batchList->addAction(removeWritten);
    // The right-click menu lists the list's own actions, this one among them.
    m_ui.batchList->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void BatchPane::updateBatchCount()
{
    m_labelBatchCount->setText(batchCountText(m_addedFilesModel->rowCount()));
}

// A row with no item, such as one past the end, is ignored.
void BatchPane::markFileOutcome(int row, FileOutcome outcome, const QStringList &logLines)
{
    QStandardItem *entry = m_addedFilesModel->item(row);
    if (!entry)
        return;
    // Signals are held back so a run that marks many rows does not redraw once per row; the view
    // learns of the marks through the single dataChanged of outcomesMarked.
    const QSignalBlocker quiet(m_addedFilesModel);
    entry->setData(static_cast<int>(outcome), BatchOutcomeRole);
    // An icon of its own for each entry, from the images read once: one icon shared by many entries draws its
    // first use a little differently from the later ones.
    QIcon icon;
    for (const QPixmap &image : m_outcomeImages.value(static_cast<int>(outcome)))
        icon.addPixmap(image);
    entry->setIcon(icon);
    entry->setToolTip(outcomeToolTip(outcome, logLines));
}

void BatchPane::clearFileOutcomes()
{
    // Blocked as when marking, so the view is told only through outcomesMarked.
    const QSignalBlocker quiet(m_addedFilesModel);
    for (int row = 0; row < m_addedFilesModel->rowCount(); ++row) {
        QStandardItem *entry = m_addedFilesModel->item(row);
        entry->setData(QVariant(), BatchOutcomeRole);
        entry->setIcon(QIcon());
        entry->setToolTip(QString());
    }
}

void BatchPane::outcomesMarked()
{
    const int rows = m_addedFilesModel->rowCount();
    // One signal over column 0 of every row: 5 rows give index(0,0) to index(4,0). An empty model
    // sends none.
    if (rows > 0)
        emit m_addedFilesModel->dataChanged(m_addedFilesModel->index(0, 0), m_addedFilesModel->index(rows - 1, 0));
}

void BatchPane::removeWrittenEntries()
{
    // Outcomes are stored as ints, so this int-holding QVariant matches a marked Written entry,
    // while entries never marked or since cleared hold an invalid QVariant and stay. With rows 1
    // and 2 written out of 4, row 2 goes first, then row 1, and each removal updates the count.
    const QVariant written = static_cast<int>(FileOutcome::Written);
    // From the bottom up, so the rows still to go keep their numbers.
    for (int row = m_addedFilesModel->rowCount() - 1; row >= 0; --row)
        if (m_addedFilesModel->item(row)->data(BatchOutcomeRole) == written)
            m_addedFilesModel->removeRow(row);
}
