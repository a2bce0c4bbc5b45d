#include "engine/batch/outputpath.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
QString createdFolderProblem(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directory(QFile::encodeName(path).toStdString(), error);
    if (!error || QFileInfo(path).isDir())
        return QString();
    return QString::fromLocal8Bit(error.message().c_str());
}

OutputTarget refused(const QString &error)
{
    return OutputTarget{QString(), error};
}

} // namespace

QString firstFreeName(const QString &wanted)
{
    if (!nameTaken(wanted))
        return wanted;
    QString candidate = wanted + QStringLiteral(".new");
    for (int number = 2; nameTaken(candidate); ++number)
        candidate = wanted + QStringLiteral(".new") + QString::number(number);
    return candidate;
}

OutputTarget outputPathFor(const QString &sourcePath, const OutputChoice &choice)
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

    const QFileInfo baseInfo(base);
    if (!baseInfo.exists())
        return refused(QStringLiteral("the folder %1 does not exist").arg(base));
    if (!baseInfo.isDir())
        return refused(QStringLiteral("%1 is not a folder").arg(base));

    const QDir baseDir(base);
    const QString modPath = baseDir.filePath(QLatin1String(modFolderName));
    const QFileInfo modInfo(modPath);
    if (modInfo.exists() && !modInfo.isDir())
        return refused(QStringLiteral("%1 is not a folder").arg(modPath));
    // Another worker or process of the same batch may create it at the same moment.
    if (!modInfo.exists()) {
        const QString problem = createdFolderProblem(modPath);
        if (!problem.isEmpty())
            return refused(QStringLiteral("the folder %1 cannot be created: %2").arg(modPath, problem));
    }

    return OutputTarget{firstFreeName(QDir(modPath).filePath(source.fileName())), QString()};
}
