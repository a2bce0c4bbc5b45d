#ifndef KESTRIN_FOCUSMARKS_H
#define KESTRIN_FOCUSMARKS_H

class QAbstractItemView;

// Shows where the keys are in a list or table under the form's dark sheets, which hide the style's own
// marks: while the view has the focus, its frame turns bright and its current row or cell is outlined.
void markFocus(QAbstractItemView *view);

#endif // KESTRIN_FOCUSMARKS_H
