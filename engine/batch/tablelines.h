#ifndef KESTRIN_TABLELINES_H
#define KESTRIN_TABLELINES_H

// Qt
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// Kestrin
#include "engine/batch/edittypes.h"

// One line of a tab-separated table file that holds a row, with its line number for messages.
struct TableLine
{
    int number = 0;
    QString text;
    QString problem; // why the line cannot be taken as it stands (a byte that is not UTF-8, or NUL); or empty
};

// The row lines of the UTF-8 table file at path, in order: line endings ("\n" or "\r\n") removed, empty
// lines and lines starting with "#" left out, but for those with a problem, which the reader refuses. A byte
// that is not UTF-8 is kept (as nameFromBytes keeps it) rather than replaced. Sets error to the file's reason
// and returns nothing when it cannot be read.
QVector<TableLine> readTableLines(const QString &path, QString *error);

// The table file of edits, in UTF-8, that kestrin-batch --table (readEditTable) reads back as the same
// edits: a line "tag<TAB>value" each, a deletion with its marker text for value. Sets error and returns
// nothing when a tag or value holds a tab or a line break, which a line cannot hold.
QByteArray editTableText(const QList<AttributeEdit> &edits, QString *error);

#endif // KESTRIN_TABLELINES_H
