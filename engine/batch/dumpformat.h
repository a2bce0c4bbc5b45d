#ifndef KESTRIN_DUMPFORMAT_H
#define KESTRIN_DUMPFORMAT_H

// Qt
#include <QString>
#include <QStringList>

class QAbstractItemModel;

// One line of the text dump from the texts of a row's cells in column order ("Tag", "VR", "Length",
// "Desc", "Original Value", "Value"): the first four filled with blanks to 15, 5, 8 and 40 characters
// (longer texts whole), "Original Value" left out, the rest as they are, " | " after every written cell
// but the last one, and "\r\n" at the end.
QString dumpLine(const QStringList &cells);

// The dump of the attribute tree: one line per top-level row; rows inside sequences are not written.
QString attributeDump(const QAbstractItemModel &model);

// Where the dump that the user named path goes: the file of that name, or the file that the symbolic link
// of that name leads to (through any chain of links, as QSaveFile follows them).
struct DumpTarget
{
    QString path;        // as the user named it
    QString file;        // the file written, or replaced; path when it is no link
    bool exists = false; // a file (no folder) is at file
    QString refusal;     // why the dump must not go there at all; empty when it may

    // Whether the user is asked first: a file is replaced, or the name is a link that leads elsewhere.
    bool needsConsent() const { return exists || file != path; }
    // The question, in plain text, naming the file that would be written or replaced.
    QString question() const;
};

// The target of a dump named path. It is refused when it is the open file or a file of the batch list
// (the names compared as the file system resolves them, links followed), when a file there reads as DICOM
// (a dump never replaces an image, whatever the user answers), and when the links of that name run in a
// loop.
DumpTarget dumpTargetFor(const QString &path, const QString &openFile, const QStringList &listedFiles);

#endif // KESTRIN_DUMPFORMAT_H
