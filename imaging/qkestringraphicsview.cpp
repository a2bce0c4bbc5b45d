/*
 * A graphics view that holds a window centre, a window width and a last drag point, all zeroed at
 * construction and set again by onWindowChanged. Its mouse press, move and release go to QWidget's
 * handlers and not QGraphicsView's, so the scene gets none of them, while double clicks and
 * resizes keep QGraphicsView's handling.
 */
#include "imaging/qkestringraphicsview.h"

// Qt
#include <QMouseEvent>

QKestrinGraphicsView::QKestrinGraphicsView(QWidget *parent) : QGraphicsView(parent)
{
    resetWindowState();
}

QKestrinGraphicsView::~QKestrinGraphicsView() = default;

void QKestrinGraphicsView::resetWindowState()
{
    m_windowCenter = 0;
    m_windowWidth = 0;
    m_lastX = 0;
    m_lastY = 0;
}

// The first argument is kept as the centre and the second as the width, and the drag point goes
// back to (0, 0) for each new window.
void QKestrinGraphicsView::onWindowChanged(int ww, int wc)
{
    m_windowCenter = ww;
    m_windowWidth = wc;
    m_lastX = 0;
    m_lastY = 0;
}

void QKestrinGraphicsView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
}

void QKestrinGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
}

void QKestrinGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
}

void QKestrinGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}

void QKestrinGraphicsView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
}

void QKestrinGraphicsView::applyDrag(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
}
