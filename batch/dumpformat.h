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

#endif // KESTRIN_DUMPFORMAT_H
