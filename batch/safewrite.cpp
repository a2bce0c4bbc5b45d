#include "batch/safewrite.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "batch/condition.h"

OFCondition writeFileAtomically(DcmFileFormat &fileFormat, const QString &path, E_TransferSyntax xfer)
{
    const QFileInfo target(path);
    // The temporary file lies beside the target, so the final step is a rename within one file system.
    QTemporaryFile temporary(target.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!temporary.open())
        return kestrinError(QStringLiteral("cannot create a file in %1: %2")
                                .arg(target.absolutePath(), temporary.errorString()));

    const OFCondition written =
        fileFormat.saveFile(OFFilename(QFile::encodeName(temporary.fileName()).constData(), OFFalse), xfer,
                            EET_UndefinedLength, EGL_recalcGL, EPD_noChange, 0, 0, EWM_fileformat);
    if (written.bad())
        return written; // the temporary file removes itself

    // QTemporaryFile::rename never replaces an existing file (on Linux it renames with RENAME_NOREPLACE
    // or links), so a file that appeared under the name in the meantime stays as it is.
    if (!temporary.rename(path))
        return kestrinError(
            QStringLiteral("cannot name the written file %1: %2").arg(path, temporary.errorString()));
    temporary.setAutoRemove(false);
    return EC_Normal;
}
