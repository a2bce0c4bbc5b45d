// BatchPane: "Save All".
#include "window/batchpane.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardItemModel>

// Kestrin
#include "engine/batch/batchrun.h"

namespace {

// The files of "Save All" run on this many threads. A copy mostly waits for the disk (each copy and then its
// folder are flushed before the copy counts as saved), not for the processor, so more workers than cores
// keep the disk busier. On the 2-core machine, "Save All" of 1,000 files of 0.5 MB (bench_saveall, two
// alternating rounds) took 9.3 and 3.3 s with one worker, 5.0 and 3.0 s with two, 3.1 and 2.5 s with four,
// 3.2 and 2.8 s with eight.
const int saveAllWorkers = 4;

// A batch that would take longer than this shows its progress.
const int progressDelayMs = 500;
// The dialog's count and file name change at most this often: redrawing it for every file would cost more
// than a file takes to copy.
const int progressStepMs = 40;

// The modal progress of one "Save All". It appears only when the batch looks like taking longer than
// progressDelayMs. Window-modal: while the batch runs, events are handled only for the dialog, so nothing
// else of the window can be used. Events are handled before a file is handed to a worker, so Cancel lets
// the files being written finish.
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

    // Returns false when the user cancelled. Events are handled at each step only (setValue handles them once
    // the dialog shows): handling them for every file cost more than a small file takes to copy.
    bool beforeFile(int index, const QString &path)
    {
        if (index == 0 || m_sinceStep.elapsed() >= progressStepMs) {
            m_dialog.setLabelText(QStringLiteral("File %1 of %2: %3")
                                      .arg(index + 1)
                                      .arg(m_fileCount)
                                      .arg(QFileInfo(path).fileName()));
            m_dialog.setValue(index); // shows the dialog once the batch looks long, then handles events
            m_sinceStep.start();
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

BatchSummary BatchPane::saveAll(const OutputChoice &output,
                                const std::function<void(const QString &)> &logLine)
{
    OutputChoice choice = output;
    if (deidentifies()) {
        const QString refused = startDeidentify(choice, logLine);
        if (!refused.isEmpty()) {
            logLine(QStringLiteral("<b>Not started: </b>De-identify: ") + refused.toHtmlEscaped());
            return BatchSummary();
        }
    }
    const QStringList paths = listedFiles();
    SaveAllProgress progress(m_window, paths.size());
    // Each entry is marked as its file comes out, and the list told once at the end: a mark that the list
    // heard of would make it lay out every entry again when the dialog next handles events.
    clearFileOutcomes();
    const BatchSummary summary = runBatch(
        paths, tagTableEdits(), choice, saveAllWorkers,
        [&progress](int index, const QString &path) { return progress.beforeFile(index, path); },
        [this, &logLine](int index, const FileResult &file) {
            for (const QString &line : file.logLines)
                logLine(line);
            markFileOutcome(index, file.outcome, file.logLines);
        });
    outcomesMarked();
    progress.finish();
    return summary;
}
