#ifndef KESTRIN_WINDOWTITLE_H
#define KESTRIN_WINDOWTITLE_H

// Qt
#include <QString>

// The window's title: formTitle alone while no file is open (openFile empty); otherwise the open file's
// name first, followed by "*" while it has unsaved edits: "ct001.dcm* - Kestrin DICOM batch editor".
QString windowTitleFor(const QString &formTitle, const QString &openFile, bool unsavedEdits);

#endif // KESTRIN_WINDOWTITLE_H
