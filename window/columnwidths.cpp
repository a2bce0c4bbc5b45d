/*
 * Saves a header's section sizes into RememberedPlaces under its parent view's object name, and
 * sets them back later from the same key.
 */
#include "window/columnwidths.h"

// Qt
#include <QHeaderView>

// Kestrin
#include "engine/workspace/places.h"

void rememberColumnWidths(const QHeaderView &header, RememberedPlaces &places)
{
    QList<int> widths;
    for (int column = 0; column < header.count(); ++column)
        widths << header.sectionSize(column);
    places.columnWidths.insert(header.parent()->objectName(), widths);
}

void restoreColumnWidths(QHeaderView &header, const RememberedPlaces &places)
{
    const QList<int> widths = places.columnWidths.value(header.parent()->objectName());
    // Only columns that are both saved and present are resized: three saved widths on a two-column
    // header set two.
    for (int column = 0; column < widths.size() && column < header.count(); ++column)
        header.resizeSection(column, widths.at(column));
}
