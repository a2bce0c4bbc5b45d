#ifndef KESTRIN_TABLELINES_H
#define KESTRIN_TABLELINES_H

// Qt
#include <QString>
#include <QVector>

// One line of a tab-separated table file that holds a row, with its line number for messages.
struct TableLine
{
    int number = 0;
    QString text;
};

// The row lines of the UTF-8 table file at path, in order: line endings ("\n" or "\r\n") removed, empty
// lines and lines starting with "#" left out. Sets error to the file's reason and returns nothing when it
// cannot be read.
QVector<TableLine> readTableLines(const QString &path, QString *error);

#endif // KESTRIN_TABLELINES_H
