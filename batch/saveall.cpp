// MainWindow operations: "Save All".
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardItemModel>

// Kestrin
#include "batch/batchrun.h"

namespace {

// A batch that would take longer than this shows its progress.
const int progressDelayMs = 500;
// The dialog's count and file name change at most this often: redrawing it for every file would cost more
// than a file takes to copy.
const int progressStepMs = 40;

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

// The modal progress of one "Save All". It appears only when the batch looks like taking longer than
// progressDelayMs. Window-modal: while the batch runs, events are handled only for the dialog, so nothing
// else of the window can be used. Events are handled between two files, so Cancel lets the file being
// written finish.
class SaveAllProgress
{
public:
    SaveAllProgress(QWidget *window, int fileCount)
        : m_dialog(QString(), QStringLiteral("Cancel"), 0, fileCount, window), m_fileCount(fileCount)
    {
        m_dialog.setWindowTitle(QStringLiteral("Save All"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(progressDelayMs);
    }

    // Returns false when the user cancelled.
    bool beforeFile(int index, const QString &path)
    {
        if (index == 0 || m_sinceStep.elapsed() >= progressStepMs) {
            m_dialog.setLabelText(QStringLiteral("File %1 of %2: %3")
                                      .arg(index + 1)
                                      .arg(m_fileCount)
                                      .arg(QFileInfo(path).fileName()));
            m_dialog.setValue(index); // shows the dialog once the batch looks long, then handles events
            m_sinceStep.start();
        } else if (m_dialog.isVisible()) {
            QCoreApplication::processEvents();
        }
        return !m_dialog.wasCanceled();
    }

    void finish() { m_dialog.setValue(m_fileCount); }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_sinceStep;
    int m_fileCount = 0;
};

} // namespace

void MainWindow::on_btnApplyAll_clicked()
{
    const QStringList paths = listedPaths(*m_addedFilesModel);
    SaveAllProgress progress(this, paths.size());
    // The log takes every line as it comes but is drawn once at the end; redrawing it behind the dialog for
    // every file would cost more than the file.
    ui->textLog->setUpdatesEnabled(false);
    clearBatchOutcomes();
    const BatchSummary summary = runBatch(
        paths, tableEdits(*m_modifyTagsModel), outputChoice(),
        [&progress](int index, const QString &path) { return progress.beforeFile(index, path); },
        [this](const QString &line) { logLine(line); },
        [this](int index, BatchOutcome outcome, const QStringList &lines) {
            markBatchOutcome(index, outcome, lines);
        });
    progress.finish();
    ui->textLog->setUpdatesEnabled(true);
    for (const QString &line : summary.closingLines())
        logLine(line);
    refreshFolderTree();
}
