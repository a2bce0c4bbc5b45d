#include "engine/batch/outputpath.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <filesystem>
#include <system_error>

namespace {

const char *const modFolderName = "mod";

// A dangling symbolic link is a taken name too: writing through it would create a file elsewhere.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Creates the folder at path; empty when it is there afterwards (another worker or process of the same batch
// may create it at the same moment), otherwise the system's reason ("Permission denied").
// Creates the folder at path unless it exists; sets *created when this call made it.
QString createdFolderProblem(const QString &path, bool *created)
{
    std::error_code error;
    *created = std::filesystem::create_directory(QFile::encodeName(path).toStdString(), error);
    if (!error || QFileInfo(path).isDir())
        return QString();
    return QString::fromLocal8Bit(error.message().c_str());
}

OutputTarget refused(const QString &error)
{
    return OutputTarget{QString(), error, {}};
}

} // namespace

QString freeNameCandidate(const QString &wanted, int number)
{
    if (number == 0)
        return wanted;
    return number == 1 ? wanted + QStringLiteral(".new") : wanted + QStringLiteral(".new") + QString::number(number);
}

QString firstFreeName(const QString &wanted)
{
    QString candidate = wanted;
    for (int number = 1; nameTaken(candidate); ++number)
        candidate = freeNameCandidate(wanted, number);
    return candidate;
}

OutputTarget outputPathFor(const QString &sourcePath, const OutputChoice &choice)
{
    OutputTarget target = wantedOutputPath(sourcePath, choice);
    if (!target.path.isEmpty())
        target.path = firstFreeName(target.path);
    return target;
}

OutputTarget wantedOutputPath(const QString &sourcePath, const OutputChoice &choice)
{
    const QFileInfo source(sourcePath);
    if (source.fileName().isEmpty())
        return refused(QStringLiteral("no source file is named"));

    QString base;
    if (choice.toOutputDirectory) {
        // An empty field would otherwise name the file system's root.
        if (choice.outputDirectory.trimmed().isEmpty())
            return refused(QStringLiteral("no output directory is given"));
        base = QFileInfo(choice.outputDirectory).absoluteFilePath();
    } else {
        base = source.absolutePath();
    }
    base = QDir::cleanPath(base);
    const QString modPath = base + QLatin1Char('/') + QLatin1String(modFolderName);
    // The usual case, in one look: "mod" is there, so its base is too.
    struct stat modStat = {};
    if (::stat(QFile::encodeName(modPath).constData(), &modStat) == 0 && S_ISDIR(modStat.st_mode))
        return OutputTarget{modPath + QLatin1Char('/') + source.fileName(), QString(), {}};

    const QFileInfo baseInfo(base);
    if (!baseInfo.exists())
        return refused(QStringLiteral("the folder %1 does not exist").arg(base));
    if (!baseInfo.isDir())
        return refused(QStringLiteral("%1 is not a folder").arg(base));

    const QDir baseDir(base);
    const QFileInfo modInfo(modPath);
    if (modInfo.exists() && !modInfo.isDir())
        return refused(QStringLiteral("%1 is not a folder").arg(modPath));
    // Another worker or process of the same batch may create it at the same moment.
    bool created = false;
    if (!modInfo.exists()) {
        const QString problem = createdFolderProblem(modPath, &created);
        if (!problem.isEmpty())
            return refused(QStringLiteral("the folder %1 cannot be created: %2").arg(modPath, problem));
    }

    OutputTarget target{QDir(modPath).filePath(source.fileName()), QString(), {}};
    if (created)
        target.foldersToFlush << base;
    return target;
}
