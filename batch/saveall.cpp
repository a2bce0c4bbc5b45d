#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardItemModel>

// Kestrin
#include "batch/batchrun.h"

namespace {

// A batch that would take longer than this shows its progress.
const int progressDelayMs = 500;

QString cellText(const QStandardItemModel &model, int row, int column)
{
    const QStandardItem *item = model.item(row, column);
    return item ? item->text() : QString();
}

QStringList listedPaths(const QStandardItemModel &model)
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row)
        paths << cellText(model, row, 0);
    return paths;
}

QList<AttributeEdit> tableEdits(const QStandardItemModel &model)
{
    QList<AttributeEdit> edits;
    for (int row = 0; row < model.rowCount(); ++row)
        edits << AttributeEdit{cellText(model, row, 0), cellText(model, row, 1)};
    return edits;
}

} // namespace

void MainWindow::on_btnApplyAll_clicked()
{
    const QStringList paths = listedPaths(*m_addedFilesModel);
    const QList<AttributeEdit> edits = tableEdits(*m_modifyTagsModel);

    // Window-modal: while the batch runs, events are handled only for the dialog, so nothing else of the
    // window can be used; Cancel is seen between two files, so the file being written is finished.
    QProgressDialog progress(QString(), QStringLiteral("Cancel"), 0, paths.size(), this);
    progress.setWindowTitle(QStringLiteral("Save All"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelayMs);
    const auto beforeFile = [&progress, &paths](int index, const QString &path) {
        progress.setLabelText(QStringLiteral("File %1 of %2: %3")
                                  .arg(index + 1)
                                  .arg(paths.size())
                                  .arg(QFileInfo(path).fileName()));
        progress.setValue(index);
        return !progress.wasCanceled();
    };
    const BatchSummary summary =
        runBatch(paths, edits, outputChoice(), beforeFile, [this](const QString &line) { logLine(line); });
    progress.setValue(paths.size());

    if (summary.leftUndone > 0)
        logLine(QStringLiteral("<b>Save All cancelled: </b>%1 of %2 files left undone")
                    .arg(summary.leftUndone)
                    .arg(paths.size()));
    if (summary.needsSummary())
        logLine(summary.summaryLine());
    refreshFolderTree();
}
