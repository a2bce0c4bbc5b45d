#include "batch/batchjobs.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The list split into chains of files that compete for the same copy names, each in list order; the chains
// in the order of their first file.
QVector<QVector<int>> chainsOf(const QStringList &paths, const OutputChoice &choice)
{
    QVector<QVector<int>> chains;
    QHash<QString, int> chainOfKey;
    for (int index = 0; index < paths.size(); ++index) {
        const QString key = copyNameKey(paths.at(index), choice);
        auto found = chainOfKey.constFind(key);
        if (found == chainOfKey.constEnd()) {
            found = chainOfKey.insert(key, chains.size());
            chains.append(QVector<int>());
        }
        chains[*found].append(index);
    }
    return chains;
}

// The results of the workers, handed over to the calling thread one index at a time.
class ResultQueue
{
public:
    explicit ResultQueue(int count) : m_results(count), m_ready(count, false) {}

    void put(int index, FileResult file)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[index] = std::move(file);
            m_ready[index] = true;
        }
        m_changed.notify_all();
    }

    // Waits for the result of index and takes it out of the queue.
    FileResult take(int index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready[index]; });
        return std::move(m_results[index]);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FileResult> m_results;
    std::vector<bool> m_ready;
};

} // namespace

QString copyNameKey(const QString &sourcePath, const OutputChoice &choice)
{
    static const QRegularExpression newEndings(QStringLiteral("(\\.new\\d*)+$"));
    const QFileInfo source(sourcePath);
    const QString folder = choice.toOutputDirectory ? QFileInfo(choice.outputDirectory).absoluteFilePath()
                                                    : source.absolutePath();
    // Two spellings of one folder (a symbolic link, "..") are one folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical)
        .filePath(source.fileName().remove(newEndings));
}

void saveEditedCopiesInParallel(const QStringList &paths, const QList<AttributeEdit> &edits,
                                const OutputChoice &choice, int jobs, const FileDone &done)
{
    if (jobs <= 1) {
        for (int index = 0; index < paths.size(); ++index)
            done(index, saveEditedCopyOf(paths.at(index), edits, choice));
        return;
    }

    const QVector<QVector<int>> chains = chainsOf(paths, choice);
    ResultQueue queue(paths.size());
    std::atomic<int> nextChain(0);
    const auto work = [&]() {
        for (int chain = nextChain++; chain < chains.size(); chain = nextChain++)
            for (int index : chains.at(chain))
                queue.put(index, saveEditedCopyOf(paths.at(index), edits, choice));
    };
    std::vector<std::thread> workers;
    for (int worker = 0; worker < std::min(jobs, chains.size()); ++worker)
        workers.emplace_back(work);
    for (int index = 0; index < paths.size(); ++index)
        done(index, queue.take(index));
    for (std::thread &worker : workers)
        worker.join();
}
