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

// Why the dump must not go to path although the user named it: it is the open file, or a file of the batch
// list (the names compared as the file system resolves them, links followed). Empty when it may; a file of
// that name that is neither is replaced only once the user agrees.
QString dumpTargetRefusal(const QString &path, const QString &openFile, const QStringList &listedFiles);

#endif // KESTRIN_DUMPFORMAT_H
