#ifndef KESTRIN_COLUMNWIDTHS_H
#define KESTRIN_COLUMNWIDTHS_H

class QHeaderView;
struct RememberedPlaces;

// The column widths of a view's header among the remembered places, kept by the view's object name.
void rememberColumnWidths(const QHeaderView &header, RememberedPlaces &places);
void restoreColumnWidths(QHeaderView &header, const RememberedPlaces &places);

#endif // KESTRIN_COLUMNWIDTHS_H
