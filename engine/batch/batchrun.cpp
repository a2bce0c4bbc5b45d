#include "engine/batch/batchrun.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThreadPool>
#include <QVector>

#include <condition_variable>
#include <mutex>
#include <vector>

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/batch/condition.h"

namespace {

// For each listed file, the position of the last file before it that competes for the same copy names, or
// -1 when there is none.
QVector<int> namePredecessors(const QStringList &paths, const OutputChoice &choice)
{
    QVector<int> predecessors(paths.size(), -1);
    QHash<QString, int> lastOfKey;
    for (int index = 0; index < paths.size(); ++index) {
        const QString key = copyNameKey(paths.at(index), choice);
        predecessors[index] = lastOfKey.value(key, -1);
        lastOfKey.insert(key, index);
    }
    return predecessors;
}

// The results of the workers, kept until the calling thread takes them in list order.
class FileResults
{
public:
    explicit FileResults(int count) : m_results(count), m_finished(count, false) {}

    void put(int index, FileResult file)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[index] = std::move(file);
            m_finished[index] = true;
            ++m_finishedCount;
        }
        m_changed.notify_all();
    }

    bool isFinished(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished[index];
    }

    int finishedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finishedCount;
    }

    // Waits until more than seen files have finished.
    void waitBeyond(int seen)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_finishedCount > seen; });
    }

    FileResult take(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_results[index]);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FileResult> m_results;
    std::vector<bool> m_finished;
    int m_finishedCount = 0;
};

} // namespace

FileResult saveEditedCopyOf(const QString &path, const QList<AttributeEdit> &edits,
                            const OutputChoice &choice)
{
    // The stamp is taken right before the read, so writeEditedCopy refuses a file that changes between the
    // read and the write.
    FileResult file;
    const SourceStamp stamp = SourceStamp::of(path);
    const LoadedFile loaded = loadFileSafely(OFFilename(path.toUtf8().constData(), OFFalse));
    if (loaded.refused() || loaded.status.bad()) {
        const QString reason = loaded.refused() ? loaded.refusal : conditionText(loaded.status);
        file.logLines
            << QStringLiteral("<b>Not read: </b>%1: %2").arg(path.toHtmlEscaped(), reason.toHtmlEscaped());
        return file;
    }
    const CopyResult result = writeEditedCopy(*loaded.fileFormat, path, stamp, edits, choice);
    file.logLines = result.logLines;
    file.copyPath = result.outputPath;
    file.outcome = result.written ? FileOutcome::Written : FileOutcome::NotSaved;
    return file;
}

QString BatchSummary::summaryLine() const
{
    return QStringLiteral("Save All: %1 written, %2 not saved, %3 not read, %4 left undone")
        .arg(written)
        .arg(notSaved)
        .arg(notRead)
        .arg(leftUndone);
}

QStringList BatchSummary::closingLines() const
{
    QStringList lines;
    if (leftUndone > 0)
        lines << QStringLiteral("<b>Save All cancelled: </b>%1 of %2 files left undone")
                     .arg(leftUndone)
                     .arg(total());
    if (needsSummary())
        lines << summaryLine();
    return lines;
}

void BatchSummary::count(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Written:
        ++written;
        break;
    case FileOutcome::NotSaved:
        ++notSaved;
        break;
    case FileOutcome::NotRead:
        ++notRead;
        break;
    case FileOutcome::LeftUndone:
        ++leftUndone;
        break;
    }
}

QString copyNameKey(const QString &sourcePath, const OutputChoice &choice)
{
    static const QRegularExpression newEndings(QStringLiteral("(\\.new\\d*)+$"));
    if (choice.transform)
        return sourcePath; // the transform names the copy after its content, not its source
    const QFileInfo source(sourcePath);
    const QString folder = choice.toOutputDirectory ? QFileInfo(choice.outputDirectory).absoluteFilePath()
                                                    : source.absolutePath();
    // Two spellings of one folder (a symbolic link, "..") are one folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical)
        .filePath(source.fileName().remove(newEndings));
}

BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      int workers, const BatchProgress &beforeFile, const FileDone &done)
{
    // The calling thread hands the files out in list order and takes their results back in the same order;
    // a file waits for a free worker and for the file before it that wants the same copy names.
    const QVector<int> predecessors = namePredecessors(paths, choice);
    FileResults results(paths.size());
    QThreadPool pool; // after results: its threads are done with them before they go
    pool.setMaxThreadCount(qMax(1, workers));
    const auto start = [&](int index) {
        const auto work = [&, index]() {
            results.put(index, saveEditedCopyOf(paths.at(index), edits, choice));
        };
        if (workers > 1)
            pool.start(work);
        else
            work();
    };

    BatchSummary summary;
    int handedOut = 0;  // the first handedOut files went to a worker
    int handedOver = 0; // the first handedOver results went to done
    bool stopped = false;
    while (handedOver < paths.size()) {
        const int finished = results.finishedCount();
        if (handedOver < handedOut ? results.isFinished(handedOver) : stopped) {
            FileResult file;
            if (handedOver < handedOut)
                file = results.take(handedOver);
            else
                file.outcome = FileOutcome::LeftUndone;
            summary.count(file.outcome);
            done(handedOver++, file);
        } else if (!stopped && handedOut < paths.size() && handedOut - finished < qMax(1, workers) &&
                   (predecessors.at(handedOut) < 0 || results.isFinished(predecessors.at(handedOut)))) {
            stopped = beforeFile && !beforeFile(handedOut, paths.at(handedOut));
            if (!stopped)
                start(handedOut++);
        } else {
            results.waitBeyond(finished);
        }
    }
    return summary;
}
