#ifndef KESTRIN_ABOUT_H
#define KESTRIN_ABOUT_H

// Qt
#include <QString>

// The editor's version, as the build names it ("0.1").
QString kestrinVersion();

// Names the application (organisation, name, version) for QSettings and the command line; main calls it
// before anything reads settings.
void setApplicationIdentity();

// The version that --version prints after the program's name: the editor's, and the Qt and DCMTK versions in
// use, as the "About" box names them ("0.1 (Qt 5.15.8, DCMTK 3.6.7)").
QString versionWithLibraries();

// The rich text of the "About" box: the editor's version and the Qt and DCMTK versions in use.
QString aboutText();

// The versions in plain text, one a line: "Kestrin 0.1", the Qt in use (and the one built with, where they
// differ) and DCMTK.
QString versionText();

#endif // KESTRIN_ABOUT_H
