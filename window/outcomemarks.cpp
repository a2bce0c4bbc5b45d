// MainWindow operations: what the batch list shows of "Save All" (each entry's outcome, the count of files)
// and the removal of the entries that were written.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QAction>
#include <QLabel>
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

void MainWindow::installBatchListExtras()
{
    m_labelBatchCount = new QLabel(this);
    m_labelBatchCount->setObjectName(QStringLiteral("labelBatchCount"));
    m_labelBatchCount->setStyleSheet(ui->labelEditMultipleFiles_3->styleSheet());
    ui->horizontalLayout_12->insertWidget(0, m_labelBatchCount);
    for (const char *change : {SIGNAL(rowsInserted(QModelIndex, int, int)),
                               SIGNAL(rowsRemoved(QModelIndex, int, int)), SIGNAL(modelReset())})
        connect(m_addedFilesModel, change, this, SLOT(updateBatchCount()));
    updateBatchCount();

    auto *removeWritten = new QAction(QStringLiteral("Remove Written Files"), ui->listAddedFiles);
    removeWritten->setObjectName(QStringLiteral("actionRemoveWritten"));
    connect(removeWritten, &QAction::triggered, this, &MainWindow::removeWrittenEntries);
    ui->listAddedFiles->addAction(removeWritten);
    ui->listAddedFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::updateBatchCount()
{
    m_labelBatchCount->setText(batchCountText(m_addedFilesModel->rowCount()));
}

void MainWindow::markFileOutcome(int row, FileOutcome outcome, const QStringList &logLines)
{
    QStandardItem *entry = m_addedFilesModel->item(row);
    if (!entry)
        return;
    entry->setData(static_cast<int>(outcome), BatchOutcomeRole);
    entry->setIcon(outcomeIcon(*style(), outcome));
    entry->setToolTip(outcomeToolTip(outcome, logLines));
}

void MainWindow::clearFileOutcomes()
{
    for (int row = 0; row < m_addedFilesModel->rowCount(); ++row) {
        QStandardItem *entry = m_addedFilesModel->item(row);
        entry->setData(QVariant(), BatchOutcomeRole);
        entry->setIcon(QIcon());
        entry->setToolTip(QString());
    }
}

void MainWindow::removeWrittenEntries()
{
    const QVariant written = static_cast<int>(FileOutcome::Written);
    // From the bottom up, so the rows still to go keep their numbers.
    for (int row = m_addedFilesModel->rowCount() - 1; row >= 0; --row)
        if (m_addedFilesModel->item(row)->data(BatchOutcomeRole) == written)
            m_addedFilesModel->removeRow(row);
}
