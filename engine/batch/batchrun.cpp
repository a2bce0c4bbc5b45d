#include "engine/batch/batchrun.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <unordered_map>
#include <vector>

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/batch/condition.h"
#include "engine/batch/filenames.h"
#include "engine/batch/safewrite.h"

namespace {

// A file after its worker: not read, or a copy prepared (or refused) and waiting for its group's commit.
struct PreparedFile
{
    bool read = false;
    QStringList notReadLines;
    PreparedCopy copy;
};

// Why loaded has no dataset to copy, in words.
QString readFailureText(const LoadedFile &loaded)
{
    if (loaded.refused())
        return loaded.refusal;
    return loaded.readProblem.isEmpty() ? conditionText(loaded.status) : loaded.readProblem;
}

// Runs on a worker: reads path afresh, sets every edit and writes the copy under a temporary name.
PreparedFile prepareFile(const QString &path, const QList<AttributeEdit> &edits, const OutputChoice &choice)
{
    // A copy that an interrupted run left half written is no source, whoever names it.
    if (isUnfinishedCopyName(QFileInfo(path).fileName())) {
        PreparedFile file;
        file.notReadLines << QStringLiteral("<b>Not read: </b>%1: %2")
                                 .arg(path.toHtmlEscaped(),
                                      QStringLiteral("an unfinished copy that an interrupted run left behind "
                                                     "(it can be removed)"));
        return file;
    }
    // The stamp is taken right before the read, so commitCopies refuses a file that changes between the
    // read and the copy's commit.
    PreparedFile file;
    const SourceStamp stamp = SourceStamp::of(path);
    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData(), OFFalse));
    if (loaded.refused() || loaded.status.bad()) {
        file.notReadLines << QStringLiteral("<b>Not read: </b>%1: %2")
                                 .arg(path.toHtmlEscaped(), readFailureText(loaded).toHtmlEscaped());
        return file;
    }
    file.read = true;
    file.copy = prepareEditedCopy(*loaded.fileFormat, path, stamp, edits, choice);
    return file;
}

FileResult resultOf(PreparedFile &file)
{
    FileResult result;
    if (!file.read) {
        result.logLines = file.notReadLines;
        return result;
    }
    result.outcome = file.copy.result.written ? FileOutcome::Written : FileOutcome::NotSaved;
    result.copyPath = file.copy.result.outputPath;
    result.logLines = file.copy.result.logLines;
    return result;
}

// The prepared files of the workers, kept until the calling thread takes them in list order. Only the files
// between the one taken next and the last one handed out are held, so memory does not grow with the list.
class PreparedFiles
{
public:
    void put(int index, PreparedFile file)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_files.emplace(index, std::move(file));
            ++m_finishedCount;
        }
        m_changed.notify_all();
    }

    bool isFinished(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files.count(index) > 0;
    }

    int finishedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finishedCount;
    }

    // Waits until more than seen files have finished, or for at most timeoutMs when it is not negative.
    void waitBeyond(int seen, qint64 timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto finished = [&] { return m_finishedCount > seen; };
        if (timeoutMs < 0)
            m_changed.wait(lock, finished);
        else
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished);
    }

    PreparedFile take(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_files.find(index);
        PreparedFile file = std::move(found->second);
        m_files.erase(found);
        return file;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<int, PreparedFile> m_files;
    int m_finishedCount = 0;
};

// The threads that run the files' transactions, each for the whole batch on a stack large enough for the
// reader (readOnThisThread): as many as the system lets start, up to the number asked for, none when it lets
// none start (the caller then runs each job itself). Each takes the jobs in the order they were given.
class WorkerThreads
{
public:
    explicit WorkerThreads(int wanted)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        const bool sized = pthread_attr_setstacksize(&attributes, readerThreadStackBytes()) == 0;
        for (int started = 0; sized && started < wanted; ++started) {
            pthread_t thread;
            // Too many threads, or no room for another stack: go on with those that started.
            if (pthread_create(&thread, &attributes, &WorkerThreads::serve, this) != 0)
                break;
            m_threads.push_back(thread);
        }
        pthread_attr_destroy(&attributes);
    }

    ~WorkerThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (pthread_t thread : m_threads)
            pthread_join(thread, nullptr);
    }

    int count() const { return int(m_threads.size()); }

    // Runs job on a worker, or on the calling thread when none started.
    void run(std::function<void()> job)
    {
        if (m_threads.empty()) {
            job();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    static void *serve(void *self)
    {
        readOnThisThread();
        auto *workers = static_cast<WorkerThreads *>(self);
        for (;;) {
            std::unique_lock<std::mutex> lock(workers->m_mutex);
            workers->m_wake.wait(lock, [workers] { return workers->m_closing || !workers->m_jobs.empty(); });
            if (workers->m_jobs.empty())
                return nullptr;
            const std::function<void()> job = std::move(workers->m_jobs.front());
            workers->m_jobs.pop_front();
            lock.unlock();
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_closing = false;
    std::vector<pthread_t> m_threads;
};

// How many copies may wait for their commit with their descriptor open, within the process's limit and
// leaving room for the rest of the program.
int openCopiesAllowed()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return groupFiles * 2;
    return qMax(1, int(qMin<rlim_t>(limit.rlim_cur, 1 << 20) / 2) - 32);
}

} // namespace

FileResult saveEditedCopyOf(const QString &path, const SourceStamp &stamp, const QList<AttributeEdit> &edits,
                            const OutputChoice &choice)
{
    FileResult file;
    // A source gone, changed or known to read only in part since stamp is refused as such, not read again.
    const QString stale = staleSourceLine(path, stamp);
    if (!stale.isEmpty()) {
        file.outcome = FileOutcome::NotSaved;
        file.logLines << stale;
        return file;
    }
    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData(), OFFalse));
    if (loaded.refused() || loaded.status.bad()) {
        file.logLines << QStringLiteral("<b>Not read: </b>%1: %2")
                             .arg(path.toHtmlEscaped(), readFailureText(loaded).toHtmlEscaped());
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

BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      int workers, const BatchProgress &beforeFile, const FileDone &done, int groupFileLimit)
{
    // The calling thread hands the files out in list order, takes them back prepared in the same order into
    // the current group, and commits the group. The workers read on their own large stacks (see safeload),
    // one thread each for the whole batch.
    workers = qMax(1, workers);
    const int openAllowed = openCopiesAllowed();
    const int groupLimit =
        qMax(1, qMin(groupFileLimit > 0 ? qMin(groupFileLimit, groupFiles) : groupFiles, openAllowed / 2));
    // The workers go on with the next group while one is committed.
    const int aheadLimit = qMax(1, qMin(groupLimit, openAllowed - groupLimit));
    PreparedFiles prepared;
    WorkerThreads pool(qMin(workers, qMax(1, int(paths.size())))); // after prepared: done with it before it goes

    BatchSummary summary;
    const auto hand = [&](FileResult file) {
        summary.count(file.outcome);
        done(summary.total() - 1, file);
    };
    std::vector<PreparedFile> group;
    group.reserve(size_t(groupLimit));
    qint64 bytes = 0;
    QElapsedTimer waited; // since the group's first file
    const auto commit = [&] {
        std::vector<PreparedCopy *> copies;
        for (PreparedFile &file : group)
            copies.push_back(&file.copy);
        commitCopies(copies);
        QStringList written;
        for (PreparedFile &file : group) {
            FileResult result = resultOf(file);
            if (result.outcome == FileOutcome::Written)
                written << result.copyPath;
            hand(std::move(result));
        }
        group.clear();
        // Off the committing thread, which the next group waits for.
        pool.run([written] {
            for (const QString &path : written)
                releaseCachedCopy(path);
        });
        bytes = 0;
    };

    int handedOut = 0; // the first handedOut files went to a worker
    int taken = 0;     // the first taken files came back into a group (and maybe out of it)
    bool stopped = false;
    while (summary.total() < paths.size()) {
        const int finished = prepared.finishedCount();
        const bool noMoreComing = taken == handedOut && (stopped || handedOut == paths.size());
        const bool groupFull = int(group.size()) >= groupLimit || bytes >= groupBytes;
        if (!groupFull && taken < handedOut && prepared.isFinished(taken)) {
            if (group.empty())
                waited.start();
            group.push_back(prepared.take(taken++));
            bytes += group.back().copy.pending.size();
        } else if (!group.empty() && (groupFull || waited.elapsed() >= groupWaitMs || noMoreComing)) {
            commit();
        } else if (group.empty() && noMoreComing) {
            FileResult undone;
            undone.outcome = FileOutcome::LeftUndone;
            hand(undone);
        } else if (!stopped && handedOut < paths.size() && handedOut - taken < aheadLimit) {
            stopped = beforeFile && !beforeFile(handedOut, paths.at(handedOut));
            if (!stopped) {
                const int index = handedOut++;
                pool.run([&, index] { prepared.put(index, prepareFile(paths.at(index), edits, choice)); });
            }
        } else {
            prepared.waitBeyond(finished, group.empty() ? -1 : qMax<qint64>(1, groupWaitMs - waited.elapsed()));
        }
    }
    return summary;
}
