// Focus marks of the lists and tables.
#include "window/focusmarks.h"

// Qt
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPainter>

#include <memory>

// Kestrin
#include "window/eventhook.h"

namespace {

const char frameColour[] = "#3daee9";

} // namespace

void markFocus(QAbstractItemView *view)
{
    view->setStyleSheet(
        view->styleSheet() +
        QStringLiteral("\nQAbstractItemView:focus { border: 1px solid %1; }").arg(frameColour));
    // The outline is drawn over what the view has drawn, so the row keeps its own colours (selection, edit
    // and deletion marks); the view paints its current cell again as it gains or loses the focus.
    QWidget *viewport = view->viewport();
    auto painting = std::make_shared<bool>(false);
    new EventHook(viewport, QEvent::Paint, [view, viewport, painting](QEvent *event) {
        if (*painting)
            return false;
        *painting = true;
        QCoreApplication::sendEvent(viewport, event);
        *painting = false;
        const QRect cell = view->visualRect(view->currentIndex());
        if (view->hasFocus() && cell.isValid()) {
            QPainter painter(viewport);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
        return true;
    });
}
