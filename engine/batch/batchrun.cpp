#include "engine/batch/batchrun.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVector>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/batch/condition.h"
#include "engine/batch/filenames.h"

namespace {

QString unfinishedCopyText()
{
    return QStringLiteral("an unfinished copy that an interrupted run left behind (it can be removed)");
}

// name without its ".new" and ".newN" endings. By hand: a regular expression takes no name that holds a
// byte that is not UTF-8 (filenames.h).
QString withoutNewEndings(QString name)
{
    const QLatin1String ending(".new");
    for (int dot = name.lastIndexOf(ending); dot >= 0; dot = name.lastIndexOf(ending)) {
        const QStringRef number = name.midRef(dot + ending.size());
        if (!std::all_of(number.begin(), number.end(),
                         [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            break;
        name.truncate(dot);
    }
    return name;
}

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

// The threads that run the files' transactions: as many as the system lets start, up to the number asked
// for (none when it lets none start), each taking the jobs in the order they were given.
class WorkerThreads
{
public:
    explicit WorkerThreads(int wanted)
    {
        for (int started = 0; started < wanted; ++started) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error &) {
                break; // too many threads, or no room for another stack
            }
        }
    }

    ~WorkerThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    int count() const { return int(m_threads.size()); }

    void run(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            const std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

} // namespace

FileResult saveEditedCopyOf(const QString &path, const QList<AttributeEdit> &edits,
                            const OutputChoice &choice)
{
    // The stamp is taken right before the read, so writeEditedCopy refuses a file that changes between the
    // read and the write.
    FileResult file;
    const SourceStamp stamp = SourceStamp::of(path);
    // A copy that an interrupted run left half written is no source, whoever names it.
    const LoadedFile loaded = isUnfinishedCopyName(QFileInfo(path).fileName())
                                  ? LoadedFile{nullptr, EC_Normal, unfinishedCopyText()}
                                  : loadFileSafely(OFFilename(QFile::encodeName(path).constData(), OFFalse));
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
    const QFileInfo source(sourcePath);
    const QString folder = choice.toOutputDirectory ? QFileInfo(choice.outputDirectory).absoluteFilePath()
                                                    : source.absolutePath();
    // Two spellings of one folder (a symbolic link, "..") are one folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical)
        .filePath(withoutNewEndings(source.fileName()));
}

BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      int workers, const BatchProgress &beforeFile, const FileDone &done)
{
    // The calling thread hands the files out in list order and takes their results back in the same order;
    // a file waits for a free worker and for the file before it that wants the same copy names.
    const QVector<int> predecessors = namePredecessors(paths, choice);
    FileResults results(paths.size());
    // After results: its threads are done with them before they go.
    WorkerThreads pool(workers > 1 ? workers : 0);
    // With no thread to spare, the calling thread runs each file itself.
    const int running = qMax(1, pool.count());
    const auto start = [&](int index) {
        const auto work = [&, index]() {
            results.put(index, saveEditedCopyOf(paths.at(index), edits, choice));
        };
        if (pool.count() > 0)
            pool.run(work);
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
        } else if (!stopped && handedOut < paths.size() && handedOut - finished < running &&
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
