/*
 * Keeps only the last path component of openFile through QFileInfo, and passes an empty string in
 * place of "*" when nothing is unsaved.
 */
#include "engine/workspace/windowtitle.h"

// Qt
#include <QFileInfo>

QString windowTitleFor(const QString &formTitle, const QString &openFile, bool unsavedEdits)
{
    if (openFile.isEmpty())
        return formTitle;
    return QStringLiteral("%1%2 - %3")
        .arg(QFileInfo(openFile).fileName(), unsavedEdits ? QStringLiteral("*") : QString(), formTitle);
}
