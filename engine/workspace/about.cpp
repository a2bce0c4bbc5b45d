/*
 * Names the application and builds its version texts from the build's KESTRIN_VERSION, the Qt in
 * use and DCMTK's own version macro; the three texts differ only in layout.
 */
#include "engine/workspace/about.h"

// Qt
#include <QCoreApplication>
#include <QtGlobal>

// DCMTK
#include "dcmtk/dcmdata/dcuid.h"

QString kestrinVersion()
{
    return QStringLiteral(KESTRIN_VERSION);
}

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrin"));
    QCoreApplication::setApplicationVersion(kestrinVersion());
}

namespace {

QString qtVersion()
{
    return QString::fromLatin1(qVersion());
}

QString dcmtkVersion()
{
    return QStringLiteral(OFFIS_DCMTK_VERSION);
}

} // namespace

QString versionWithLibraries()
{
    return QStringLiteral("%1 (Qt %2, DCMTK %3)").arg(kestrinVersion(), qtVersion(), dcmtkVersion());
}

QString aboutText()
{
    return QStringLiteral("<b>Kestrin DICOM batch editor</b> %1<br>Qt %2<br>DCMTK %3")
        .arg(kestrinVersion(), qtVersion(), dcmtkVersion());
}

QString versionText()
{
    QString qt = QString::fromLatin1(qVersion());
    // qVersion is the Qt loaded at run time, QT_VERSION_STR the one compiled against, so the
    // suffix appears only when they differ.
    if (qt != QLatin1String(QT_VERSION_STR))
        qt += QStringLiteral(" (built with %1)").arg(QLatin1String(QT_VERSION_STR));
    return QStringLiteral("Kestrin %1\nQt %2\nDCMTK %3\n")
        .arg(kestrinVersion(), qt, QStringLiteral(OFFIS_DCMTK_VERSION));
}
