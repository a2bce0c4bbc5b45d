#ifndef KESTRIN_QKESTRINGRAPHICSVIEW_H
#define KESTRIN_QKESTRINGRAPHICSVIEW_H

// Qt
#include <QGraphicsView>

// The image pane: turns left-button drags into a window centre and width, re-renders on resize and
// enlarges itself over the main window on a double-click.
class QKestrinGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit QKestrinGraphicsView(QWidget *parent = nullptr);
    ~QKestrinGraphicsView() override;

    void resetWindowState();

    double windowCenter() const { return m_windowCenter; }
    double windowWidth() const { return m_windowWidth; }
    // Window units a pixel of drag moves (see imaging/voiwindow.h); back to the usual step on a reset.
    void setDragStep(double step) { m_dragStep = step; }
    double dragStep() const { return m_dragStep; }

signals:
    void onApplyWindowWidthCenter(double ww, double wc);
    void onMouseDoubleClickEvent();
    // A double-click with the Ctrl key: back to the image's own window (no enlargement).
    void resetWindowRequested();

public slots:
    void onWindowChanged(double ww, double wc);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyDrag(int x, int y);
    void rememberGeometry();

    int m_savedX = 0;
    int m_savedY = 0;
    int m_savedWidth = 0;
    int m_savedHeight = 0;
    bool m_hasSavedGeometry = false; // until the first enlargement, restoring keeps the current rectangle
    double m_windowCenter = 0.0;
    double m_windowWidth = 0.0;
    double m_dragStep = 8.0;
    int m_lastX = 0;
    int m_lastY = 0;
};

#endif // KESTRIN_QKESTRINGRAPHICSVIEW_H
