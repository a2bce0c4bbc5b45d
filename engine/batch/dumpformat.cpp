/*
 * Writes the attribute tree as padded text lines and decides where such a dump may be saved.
 * attributeDump passes each top-level row of the model to dumpLine. dumpTargetFor follows the
 * named path through its links and checks the result against the open file, the batch list and
 * DICOM content. question then words the consent prompt for that target.
 */
#include "engine/batch/dumpformat.h"

// Qt
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/attributes/treelayout.h"

namespace {

// These are the widths of the Tag, VR, Length and Desc columns; cells from filledColumns on are
// written without padding.
const int columnWidths[] = {15, 5, 8, 40};
const int filledColumns = int(sizeof(columnWidths) / sizeof(columnWidths[0]));

bool sameFile(const QString &one, const QString &other)
{
    const QString canonical = QFileInfo(one).canonicalFilePath();
    // A missing file has an empty canonical path, so two missing files never count as the same
    // file.
    return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

// The most links followed to the file they lead to, as QSaveFile follows them.
const int maxLinkHops = 128;

// Whether the file at path is a DICOM file: it has the file's "DICM" mark, or it reads as a dataset with
// attributes (as a file without meta information does).
bool readsAsDicom(const QString &path)
{
    QFile file(path);
    // The mark takes bytes 128 to 131, after the 128-byte preamble; a shorter file reads fewer
    // bytes and fails the comparison.
    if (file.open(QIODevice::ReadOnly) && file.read(132).mid(128) == "DICM")
        return true;
    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData(), OFFalse));
    return loaded.fileFormat && loaded.status.good() && loaded.fileFormat->getDataset() &&
           loaded.fileFormat->getDataset()->card() > 0;
}

} // namespace

QString dumpLine(const QStringList &cells)
{
    QString line;
    for (int column = 0; column < cells.size(); ++column) {
        if (column == OriginalValueColumn)
            continue;
        line += column < filledColumns ? cells[column].leftJustified(columnWidths[column]) : cells[column];
        if (column != cells.size() - 1)
            line += QStringLiteral(" | ");
    }
    return line + QStringLiteral("\r\n");
}

QString attributeDump(const QAbstractItemModel &model)
{
    QString dump;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data(Qt::DisplayRole).toString();
        dump += dumpLine(cells);
    }
    return dump;
}

DumpTarget dumpTargetFor(const QString &path, const QString &openFile, const QStringList &listedFiles)
{
    DumpTarget target{path, path, false, QString()};
    QFileInfo file(path);
    // Each pass resolves one link. On the 128th the chain counts as a loop, and file is still the
    // original path.
    for (int hops = 0; file.isSymLink(); ++hops) {
        if (hops == maxLinkHops) {
            target.refusal = QStringLiteral("its symbolic links run in a loop");
            return target;
        }
        file.setFile(file.symLinkTarget());
    }
    target.file = file.filePath();
    // A folder is not replaced either: writing over it fails and says so.
    target.exists = file.exists() && !file.isDir();
    if (sameFile(path, openFile))
        target.refusal = QStringLiteral("it is the open file");
    for (const QString &listed : listedFiles)
        if (target.refusal.isEmpty() && sameFile(path, listed))
            target.refusal = QStringLiteral("it is in the batch list");
    // The DICOM check reads the resolved file, and only when nothing was refused before it.
    if (target.refusal.isEmpty() && target.exists && readsAsDicom(target.file))
        target.refusal = target.file == path
                             ? QStringLiteral("it is a DICOM file")
                             : QStringLiteral("it leads to the DICOM file %1").arg(target.file);
    return target;
}

QString DumpTarget::question() const
{
    // A plain path asks only about replacing it; a link names both ends and says "Write" when its
    // target is missing.
    if (file == path)
        return QStringLiteral("%1 exists. Replace it?").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("%1 is a symbolic link to %2, which %3. %4 %2?")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(file),
             exists ? QStringLiteral("exists") : QStringLiteral("does not exist"),
             exists ? QStringLiteral("Replace") : QStringLiteral("Write"));
}
