#ifndef KESTRIN_TAGPATH_H
#define KESTRIN_TAGPATH_H

// Qt
#include <QString>
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dctagkey.h"

// One step of an attribute path: an attribute, and for every step but the last the item within it.
struct TagPathStep
{
    static const int noItem = -1;
    static const int everyItem = -2; // "[*]"

    DcmTagKey tag;
    int item = noItem;
};

// Parses the tag texts the tag table and "Add attribute" accept, in the library's path syntax: a tag
// "(gggg,eeee)" or a dictionary keyword ("PatientName"), optionally followed by an item "[n]" or every item
// "[*]", steps joined by "."; every step but the last names an item. Returns false when text is none of
// these; error then says why.
bool parseTagPath(const QString &text, QVector<TagPathStep> &steps, QString *error = nullptr);

// The path in its canonical form: "(gggg,eeee)" steps in lower-case hex, "[n]" or "[*]".
QString tagPathText(const QVector<TagPathStep> &steps);

// Empty when the path's attributes can be set or deleted in a dataset; otherwise why not: file meta
// information (group 0002), command elements (group 0000), item and delimitation tags (group fffe), or a
// path that ends in an item.
QString pathRefusal(const QVector<TagPathStep> &steps);

// Why text names no attribute that can be set or deleted in a dataset: parseTagPath's error or
// pathRefusal's reason. Empty when it names one; whether a file holds it is another matter.
QString tagPathProblem(const QString &text);

#endif // KESTRIN_TAGPATH_H
