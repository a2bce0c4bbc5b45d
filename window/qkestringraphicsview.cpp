#include "window/qkestringraphicsview.h"

// Qt
#include <QMouseEvent>

#include <cfloat>

// Kestrin
#include "engine/imaging/voiwindow.h"

QKestrinGraphicsView::QKestrinGraphicsView(QWidget *parent) : QGraphicsView(parent)
{
    resetWindowState();
}

QKestrinGraphicsView::~QKestrinGraphicsView() = default;

void QKestrinGraphicsView::resetWindowState()
{
    m_windowCenter = 0.0;
    m_windowWidth = 0.0;
    m_dragStep = windowDragStep(0.0, 0.0);
    m_lastX = 0;
    m_lastY = 0;
}

void QKestrinGraphicsView::onWindowChanged(double ww, double wc)
{
    // The loader sends the centre first.
    m_windowCenter = ww;
    m_windowWidth = wc;
    m_lastX = 0;
    m_lastY = 0;
}

namespace {

// An endless drag stops at the ends of the numbers' range instead of running into infinity.
double addSaturated(double value, double delta)
{
    return qBound(-DBL_MAX, value + delta, DBL_MAX);
}

} // namespace

// Press, release and move go to QWidget's handlers, not QGraphicsView's: the scene takes no part in a drag
// (no item interaction, no rubber band, no scrolling).
void QKestrinGraphicsView::mousePressEvent(QMouseEvent *event)
{
    m_lastX = event->x();
    m_lastY = event->y();
    QWidget::mousePressEvent(event);
}

void QKestrinGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
}

void QKestrinGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!scene())
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        emit resetWindowRequested();
        return;
    }
    QWidget *top = window();
    // Restoring before any enlargement keeps the pane where it is.
    if (!m_hasSavedGeometry)
        rememberGeometry();
    if (top->width() == width()) {
        setGeometry(m_savedX, m_savedY, m_savedWidth, m_savedHeight);
    } else {
        rememberGeometry();
        setGeometry(0, 0, top->width(), top->height());
    }
    fitInView(scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
    show();
    emit onMouseDoubleClickEvent();
    QGraphicsView::mouseDoubleClickEvent(event);
}

void QKestrinGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        applyDrag(event->x(), event->y());
    QWidget::mouseMoveEvent(event);
}

void QKestrinGraphicsView::resizeEvent(QResizeEvent *event)
{
    emit onApplyWindowWidthCenter(m_windowWidth, m_windowCenter);
    QGraphicsView::resizeEvent(event);
}

void QKestrinGraphicsView::applyDrag(int x, int y)
{
    // The drag step a pixel: right raises the centre, up widens the window. A coordinate of 0 counts as no
    // previous position on that axis. The width stops at the smallest the library takes, which would refuse
    // a narrower one and leave the picture at the window before.
    if (m_lastX != 0)
        m_windowCenter = addSaturated(m_windowCenter, m_dragStep * (x - m_lastX));
    if (m_lastY != 0)
        m_windowWidth = qMax(SmallestWindowWidth, addSaturated(m_windowWidth, m_dragStep * (m_lastY - y)));
    m_lastX = x;
    m_lastY = y;
    emit onApplyWindowWidthCenter(m_windowWidth, m_windowCenter);
}

// geometry() rather than pos(): the same for the pane inside the window, and free of the frame offset for a
// view shown on its own.
void QKestrinGraphicsView::rememberGeometry()
{
    const QRect rect = geometry();
    m_savedX = rect.x();
    m_savedY = rect.y();
    m_savedWidth = rect.width();
    m_savedHeight = rect.height();
    m_hasSavedGeometry = true;
}
