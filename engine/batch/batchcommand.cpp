#include "engine/batch/batchcommand.h"

// Qt
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

// DCMTK
#include "dcmtk/dcmdata/dctag.h"

// Kestrin
#include "engine/attributes/tagpath.h"
#include "engine/attributes/valuecheck.h"
#include "engine/batch/batchreport.h"
#include "engine/batch/batchrun.h"
#include "engine/batch/filenames.h"
#include "engine/batch/outputescape.h"
#include "engine/batch/stopsignals.h"
#include "engine/batch/tablelines.h"
#include "engine/workspace/about.h"

namespace {

// The progress line is redrawn at most this often.
const int progressStepMs = 100;

const char *const modFolderName = "mod";

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Writes an edited copy of every DICOM file named or found in a named folder (walked recursively): "
        "into the folder \"mod\" beside each source, or below --out. No file is ever replaced; a file whose "
        "edits cannot all be set gets no copy. One line per file on standard output, a summary on standard "
        "error. Exit status: 0 when every file was written with every edit, 1 when some were not, 2 on a "
        "usage error, 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped it (the files being written are "
        "finished, the rest left undone). In names and reasons, a backslash, control characters and bytes "
        "that are not UTF-8 are written as \\\\, \\t, \\n, \\r and \\xHH."));
    parser.addHelpOption();
    parser.addOptions({
        {{QStringLiteral("o"), QStringLiteral("out")},
         QStringLiteral("Write the copies into <dir>/mod instead of beside each source."),
         QStringLiteral("dir")},
        {{QStringLiteral("s"), QStringLiteral("set")},
         QStringLiteral("Set an attribute, e.g. \"(0010,0010)=Doe^Jane\" (repeatable)."),
         QStringLiteral("tag=value")},
        {{QStringLiteral("d"), QStringLiteral("delete")},
         QStringLiteral("Remove an attribute (repeatable)."),
         QStringLiteral("tag")},
        {{QStringLiteral("t"), QStringLiteral("table")},
         QStringLiteral("Read edits from a file of lines \"tag<TAB>value\"; the value \"(delete attribute)\" "
                        "removes the attribute."),
         QStringLiteral("file")},
        {{QStringLiteral("j"), QStringLiteral("jobs")},
         QStringLiteral("Use <n> workers (default: the number of cores)."),
         QStringLiteral("n")},
        {{QStringLiteral("r"), QStringLiteral("report")},
         QStringLiteral(
             "Write every outcome as CSV (source, copy, outcome, reason) to <file>, which must not "
             "exist yet."),
         QStringLiteral("file")},
        {QStringLiteral("force-report"), QStringLiteral("Replace the file of --report when it exists.")},
        {{QStringLiteral("V"), QStringLiteral("version")},
         QStringLiteral("Print the versions of Kestrin, Qt and DCMTK.")},
    });
    addDeidOptions(parser);
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("DICOM files and folders."),
                                 QStringLiteral("FILE_OR_FOLDER..."));
}

// The VR the dictionary gives the attribute that tagOrPath ends in; empty when it knows none.
QString dictionaryVrName(const QString &tagOrPath)
{
    QVector<TagPathStep> steps;
    if (!parseTagPath(tagOrPath, steps) || steps.isEmpty())
        return QString();
    const DcmVR vr(DcmTag(steps.last().tag).getEVR());
    return vr.isStandard() ? QString::fromLatin1(vr.getVRName()) : QString();
}

// Why the value of edit cannot be set as it was given (characterProblem for the VR the dictionary gives
// the tag); empty when it can, and for deletions.
QString editValueProblem(const AttributeEdit &edit)
{
    return edit.isDeletion() ? QString() : characterProblem(edit.value, dictionaryVrName(edit.tag));
}

// The edits of --set; an empty error when each has its "=" and a value that can be set as given.
QList<AttributeEdit> setEdits(const QStringList &values, QString *error)
{
    QList<AttributeEdit> edits;
    for (const QString &value : values) {
        const int equals = value.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            *error = QStringLiteral("--set \"%1\": expected TAG=VALUE").arg(escapedField(value));
            return {};
        }
        const AttributeEdit edit{value.left(equals).trimmed(), value.mid(equals + 1)};
        const QString problem = editValueProblem(edit);
        if (!problem.isEmpty()) {
            *error = QStringLiteral("--set \"%1\": %2").arg(escapedField(value), problem);
            return {};
        }
        edits << edit;
    }
    return edits;
}

// Every usage error of the options' values, or an empty text.
QString readOptions(const QCommandLineParser &parser, BatchCommand &command)
{
    QString error;
    if (parser.isSet(QStringLiteral("table")))
        command.edits = readEditTable(parser.value(QStringLiteral("table")), &error);
    if (error.isEmpty())
        command.edits += setEdits(parser.values(QStringLiteral("set")), &error);
    if (!error.isEmpty())
        return error;
    for (const QString &tag : parser.values(QStringLiteral("delete")))
        command.edits << AttributeEdit::deletion(tag.trimmed());

    if (parser.isSet(QStringLiteral("jobs"))) {
        bool number = false;
        command.jobs = parser.value(QStringLiteral("jobs")).toInt(&number);
        if (!number || command.jobs < 1)
            return QStringLiteral("--jobs \"%1\": expected a number of workers of at least 1")
                .arg(parser.value(QStringLiteral("jobs")));
    }
    if (parser.isSet(QStringLiteral("out"))) {
        command.choice = OutputChoice{true, parser.value(QStringLiteral("out"))};
        if (!QFileInfo(command.choice.outputDirectory).isDir())
            return QStringLiteral("--out \"%1\": no such folder").arg(command.choice.outputDirectory);
    }
    const QString deidError = readDeidOptions(parser, command.choice.toOutputDirectory, command.deid);
    if (!deidError.isEmpty())
        return deidError;
    command.reportPath = parser.value(QStringLiteral("report"));
    command.replaceReport = parser.isSet(QStringLiteral("force-report"));
    if (!command.reportPath.isEmpty() && !QFileInfo(command.reportPath).absoluteDir().exists())
        return QStringLiteral("--report \"%1\": no such folder").arg(command.reportPath);
    if (!command.reportPath.isEmpty() && !command.replaceReport && reportExists(command.reportPath))
        return QStringLiteral("--report \"%1\": the file exists; --force-report replaces it")
            .arg(command.reportPath);
    command.inputs = parser.positionalArguments();
    if (command.inputs.isEmpty())
        return QStringLiteral("no FILE_OR_FOLDER given");
    return QString();
}

// An entry of a folder as the walk keeps it: its path and whether it is a folder to walk.
struct FolderEntry
{
    QString path;
    bool isFolder = false;
};

// The entries of folder that the walk lists or goes into, read by their names and types only (no file
// information kept for each), files first and each kind by name, as QDir's Name | DirsLast sorts them (the
// paths share the folder's, so they sort by name). A link to a folder is neither; "." and ".." and the "mod"
// folder of earlier copies are left out.
std::vector<FolderEntry> folderEntries(const QString &folder)
{
    std::vector<FolderEntry> entries;
    const QByteArray folderBytes = QFile::encodeName(folder);
    DIR *dir = ::opendir(folderBytes.constData());
    if (!dir)
        return entries;
    const QDir named(folder);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            const QByteArray path = folderBytes + '/' + name;
            struct stat info = {};
            // An entry gone since the folder was read is listed all the same, to be reported as not read.
            isFolder = ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            // A link to a folder is not walked, nor listed; a link that leads to a file or nowhere is.
            if (!isFolder && S_ISLNK(info.st_mode) && ::stat(path.constData(), &info) == 0 &&
                S_ISDIR(info.st_mode))
                continue;
        }
        if (isFolder && name == modFolderName)
            continue;
        entries.push_back({named.filePath(QFile::decodeName(name)), isFolder});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry &one, const FolderEntry &other) {
        return one.isFolder != other.isFolder ? other.isFolder : one.path < other.path;
    });
    return entries;
}

void walkFolder(const QString &folder, QStringList &files)
{
    // System: FIFOs, sockets, devices and links that lead nowhere are listed too, to be reported as not
    // read; a name is listed whatever its bytes (useByteExactFileNames). Only paths are kept while a folder
    // is read, so that a folder of many files costs little more than its list of paths.
    for (FolderEntry &entry : folderEntries(folder)) {
        if (entry.isFolder)
            walkFolder(entry.path, files);
        else
            files << std::move(entry.path);
    }
}

// The line redrawn on a terminal while the batch runs.
class ProgressLine
{
public:
    ProgressLine(QTextStream &err, bool shown, int total) : m_err(err), m_shown(shown), m_total(total) {}

    void fileDone(int done)
    {
        if (!m_shown || (m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < progressStepMs))
            return;
        m_err << QStringLiteral("\r%1 of %2 files").arg(done).arg(m_total) << Qt::flush;
        m_sinceDrawn.start();
    }

    void clear()
    {
        if (m_shown && m_sinceDrawn.isValid())
            m_err << "\r\x1b[K" << Qt::flush;
    }

private:
    QTextStream &m_err;
    bool m_shown;
    int m_total;
    QElapsedTimer m_sinceDrawn;
};

QString summaryText(const BatchSummary &summary, int total)
{
    QString text = QStringLiteral("kestrin-batch: %1 files: %2 written, %3 not saved, %4 not read")
                       .arg(total)
                       .arg(summary.written)
                       .arg(summary.notSaved)
                       .arg(summary.notRead);
    if (summary.leftUndone > 0)
        text += QStringLiteral(", %1 left undone").arg(summary.leftUndone);
    return text;
}

} // namespace

ParsedCommand parseBatchCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    ParsedCommand parsed;
    parsed.command.jobs = QThread::idealThreadCount();
    if (!parser.parse(arguments))
        parsed.usageError = parser.errorText();
    else if (parser.isSet(QStringLiteral("help")))
        parsed.helpText = parser.helpText();
    else if (parser.isSet(QStringLiteral("version")))
        parsed.versionAsked = true;
    else
        parsed.usageError = readOptions(parser, parsed.command);
    return parsed;
}

QList<AttributeEdit> readEditTable(const QString &path, QString *error)
{
    QString readError;
    const QVector<TableLine> lines = readTableLines(path, &readError);
    if (!readError.isEmpty()) {
        *error = QStringLiteral("--table \"%1\": %2").arg(path, readError);
        return {};
    }
    QList<AttributeEdit> edits;
    for (const TableLine &line : lines) {
        const auto refuse = [&](const QString &problem) {
            *error = QStringLiteral("--table \"%1\", line %2: %3").arg(path).arg(line.number).arg(problem);
            return QList<AttributeEdit>();
        };
        if (!line.problem.isEmpty())
            return refuse(line.problem);
        const int tab = line.text.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            return refuse(QStringLiteral("expected TAG<TAB>VALUE"));
        const QString tag = line.text.left(tab).trimmed();
        const QString value = line.text.mid(tab + 1);
        const AttributeEdit edit = value == QLatin1String(AttributeEdit::DeletionText)
                                       ? AttributeEdit::deletion(tag)
                                       : AttributeEdit{tag, value};
        if (!editValueProblem(edit).isEmpty())
            return refuse(editValueProblem(edit));
        edits << edit;
    }
    return edits;
}

QStringList batchFiles(const QStringList &inputs)
{
    QStringList files;
    for (const QString &input : inputs) {
        if (QFileInfo(input).isDir())
            walkFolder(input, files);
        else
            files << input; // a file, or a name that is not there: reported as not read
    }
    return files;
}

int runBatchCommand(const BatchCommand &command, QTextStream &out, QTextStream &err, bool showProgress)
{
    OutputChoice choice = command.choice;
    if (command.deid.enabled) {
        QStringList notes;
        const QString error = startDeid(command.deid, choice, &notes);
        for (const QString &note : notes)
            err << "kestrin-batch: " << note << '\n';
        if (!error.isEmpty()) {
            err << "kestrin-batch: " << error << '\n' << Qt::flush;
            return UsageError;
        }
    }
    const QStringList files = batchFiles(command.inputs);
    ProgressLine progress(err, showProgress, files.size());
    // Each row goes to the report as its file comes out, so a million files cost what a thousand do.
    std::unique_ptr<ReportStream> report;
    if (!command.reportPath.isEmpty())
        report = std::make_unique<ReportStream>(command.reportPath);
    // No more workers than files: each worker is a thread to start.
    const int workers = qBound(1, command.jobs, qMax(1, files.size()));
    const auto notStopped = [](int, const QString &) {
        return stopSignal() == 0;
    };
    const BatchSummary summary = runBatch(files, command.edits, choice, workers, notStopped,
                                          [&](int index, const FileResult &file) {
                                              const ReportRow row = reportRow(files.at(index), file);
                                              out << outcomeLine(row) << '\n' << Qt::flush;
                                              if (report)
                                                  report->add(row);
                                              progress.fileDone(index + 1);
                                          });
    progress.clear();
    // Taken once: a signal that comes after the last file changes neither the summary nor the status.
    const int stoppedBy = stopSignal();
    if (stoppedBy != 0)
        err << QStringLiteral("kestrin-batch: stopped by %1\n").arg(QLatin1String(stopSignalName(stoppedBy)));
    err << summaryText(summary, files.size()) << '\n';

    int status = summary.written == files.size() ? EveryFileWritten : SomeFileNotWritten;
    if (report) {
        const QString error = report->finish();
        if (!error.isEmpty()) {
            err << QStringLiteral("kestrin-batch: report not written: %1: %2\n")
                       .arg(command.reportPath, error);
            status = SomeFileNotWritten;
        }
    }
    err.flush();
    // The shell's status for a program that a signal ended.
    return stoppedBy != 0 ? 128 + stoppedBy : status;
}

int batchMain(const QStringList &arguments, QTextStream &out, QTextStream &err, bool showProgress)
{
    const ParsedCommand parsed = parseBatchCommand(arguments);
    if (!parsed.usageError.isEmpty()) {
        err << "kestrin-batch: " << parsed.usageError << "\nkestrin-batch --help lists the options.\n"
            << Qt::flush;
        return UsageError;
    }
    if (!parsed.helpText.isEmpty()) {
        out << parsed.helpText << Qt::flush;
        return EveryFileWritten;
    }
    if (parsed.versionAsked) {
        out << versionText() << Qt::flush;
        return EveryFileWritten;
    }
    return runBatchCommand(parsed.command, out, err, showProgress);
}
