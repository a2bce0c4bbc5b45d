#ifndef KESTRIN_IMAGEPANE_H
#define KESTRIN_IMAGEPANE_H

// Qt
#include <QList>
#include <QObject>

#include <memory>

class QAction;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QLabel;
class QSplitter;
class QWidget;
class QKestrinGraphicsView;

class DcmDataset;
class DicomImage;

// The picture of the open file: its first frame rendered to fit the pane, the window (dragged, or back to
// the file's own with "Reset Window"), the overlay naming the window and the frames, and the pane enlarged
// over the whole window by a double click.
class ImagePane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QKestrinGraphicsView *view; // graphicsView
        QSplitter *splitter;        // pixelDataSplitter, which holds the view as its upper pane
    };

    // window: what the enlarged pane covers.
    ImagePane(const Widgets &widgets, QWidget *window);
    ~ImagePane() override;

    DicomImage *dicomImage() const { return m_dicomImage.get(); }

    // Adds an entry to the pane's context menu, below those there already.
    void addMenuAction(QAction *action);

public slots:
    // Shows the image of a dataset just read; path names the file for the status log and sourceSize is
    // its size on disk. A dataset without a usable image leaves the pane empty.
    void showImage(const QString &path, DcmDataset *dataset, qint64 sourceSize);
    // Nothing of the previous file stays in the pane: not its picture, not its window in the overlay, not
    // the view's drag state.
    void clear();
    // Renders with the given window, as a drag in the pane does.
    void applyWindow(int width, int center);
    // Back to the window the image started with: the file's own, or the min-max window without one.
    void resetToOwnWindow();
    // Enlarges the pane over the window, or puts it back in its splitter.
    void toggleEnlarged();

signals:
    void windowChanged(int ww, int wc);
    // A line for the status log (HTML).
    void logged(const QString &html);

private:
    void applyStartWindow();
    void renderImage();
    void updateWindowLabels();

    Widgets m_ui;
    QWidget *m_window;
    QLabel *m_labelWindow = nullptr;
    QLabel *m_labelWindowShadow = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsPixmapItem *m_pixmapItem = nullptr;
    DcmDataset *m_dataset = nullptr; // the dataset shown, owned by the attribute pane while it is shown
    std::unique_ptr<DicomImage> m_dicomImage;
    QList<int> m_paneSizes; // the splitter's sizes while the pane is enlarged
};

#endif // KESTRIN_IMAGEPANE_H
