#include "engine/attributes/attributepath.h"

// Qt
#include <QStringList>

// Kestrin
#include "engine/attributes/treelayout.h"

namespace {

// Item rows sit below sequence rows, element rows below item rows: odd depths are items.
int depthOf(const QModelIndex &index)
{
    int depth = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++depth;
    return depth;
}

QString cellText(const QModelIndex &index, int column)
{
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
}

} // namespace

AttributeRowKind attributeRowKind(const QModelIndex &index)
{
    if (depthOf(index) % 2 == 1)
        return AttributeRowKind::Item;
    if (!index.parent().isValid() && isMetaRow(index))
        return AttributeRowKind::Meta;
    if (cellText(index, VrColumn).compare(QLatin1String("SQ"), Qt::CaseInsensitive) == 0)
        return AttributeRowKind::Sequence;
    return AttributeRowKind::Element;
}

QString attributePathText(const QModelIndex &index)
{
    if (!index.isValid())
        return QString();
    QStringList steps;
    // From the row up to the top: an item row contributes its position to its sequence's step.
    QString itemSuffix;
    for (QModelIndex row = index; row.isValid(); row = row.parent()) {
        if (attributeRowKind(row) == AttributeRowKind::Item) {
            itemSuffix = QStringLiteral("[%1]").arg(row.row());
            continue;
        }
        steps.prepend(cellText(row, TagColumn) + itemSuffix);
        itemSuffix.clear();
    }
    return steps.join(QLatin1Char('.'));
}
