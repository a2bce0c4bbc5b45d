/*
 * Answers every index alike: each row is an Element, with empty path text.
 */
#include "attributes/attributepath.h"

AttributeRowKind attributeRowKind(const QModelIndex &index)
{
    Q_UNUSED(index);
    return AttributeRowKind::Element;
}

QString attributePathText(const QModelIndex &index)
{
    Q_UNUSED(index);
    return QString();
}
