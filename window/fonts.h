#ifndef KESTRIN_FONTS_H
#define KESTRIN_FONTS_H

// Qt
#include <QString>

// The form asks for the family "Consolas", which this platform does not ship. Maps it to an installed
// monospace family so the look holds; the form itself keeps the name.
void installFontSubstitutions();

// The family "Consolas" resolves to on this machine.
QString consolasSubstitute();

#endif // KESTRIN_FONTS_H
