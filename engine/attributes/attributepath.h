#ifndef KESTRIN_ATTRIBUTEPATH_H
#define KESTRIN_ATTRIBUTEPATH_H

// Qt
#include <QModelIndex>
#include <QString>

// What a row of the attribute tree stands for.
enum class AttributeRowKind
{
    Meta,     // an element of the file meta information (group 0002)
    Element,  // an element with a value, at top level or inside a sequence item
    Sequence, // a sequence element (VR SQ)
    Item      // an item of a sequence
};

AttributeRowKind attributeRowKind(const QModelIndex &index);

// The row's place in the dataset in DCMTK's path syntax, built from its position in the tree:
// "(gggg,eeee)" at top level, "(0008,1115)[0].(0020,000e)" inside items, "(0008,1115)[1]" for an item row.
QString attributePathText(const QModelIndex &index);

#endif // KESTRIN_ATTRIBUTEPATH_H
