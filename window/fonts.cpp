// Qt
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

// Kestrin
#include "window/fonts.h"

// Returns the first candidate the font database lists, matched without regard to case, so the
// list's order decides when several are installed.
QString consolasSubstitute()
{
    // Preferred monospace families, most Consolas-like first; DejaVu Sans Mono comes with the set-up
    // commands.
    const QStringList candidates = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Monospace"};
    const QStringList installed = QFontDatabase().families();
    for (const QString &family : candidates) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // None of the candidates is installed, so the platform's fixed-width font stands in.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void installFontSubstitutions()
{
    // Set before the check, so every later call returns at once whether or not a substitution was
    // made.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (!QFontDatabase().families().contains(QStringLiteral("Consolas"), Qt::CaseInsensitive))
        QFont::insertSubstitution(QStringLiteral("Consolas"), consolasSubstitute());
}
