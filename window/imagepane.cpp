// ImagePane: set-up, the window, rendering, the overlay, and the enlarged pane.
#include "window/imagepane.h"

// Qt
#include <QAction>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QSplitter>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "engine/imaging/dicomrender.h"
#include "engine/imaging/voiwindow.h"
#include "window/qkestringraphicsview.h"

namespace {

const char *const overlaySheet =
    "QLabel { font: 8pt \"Consolas\"; color: %1; background-color: rgba(0, 0, 0, 0%); }";

} // namespace

ImagePane::ImagePane(const Widgets &widgets, QWidget *window)
    : QObject(window), m_ui(widgets), m_window(window)
{
    m_scene = new QGraphicsScene(this);
    m_ui.view->raise();

    m_labelWindow = new QLabel(m_ui.view);
    m_labelWindowShadow = new QLabel(m_ui.view);
    m_labelWindow->setStyleSheet(QString::fromLatin1(overlaySheet).arg("rgb(255, 170, 0)"));
    m_labelWindowShadow->setStyleSheet(QString::fromLatin1(overlaySheet).arg("rgb(0, 0, 0)"));
    m_labelWindow->setText(QString());
    m_labelWindowShadow->setText(QString());
    m_labelWindowShadow->raise();
    m_labelWindow->raise();

    connect(m_ui.view, &QKestrinGraphicsView::onApplyWindowWidthCenter, this, &ImagePane::applyWindow);
    connect(m_ui.view, &QKestrinGraphicsView::onMouseDoubleClickEvent, this, &ImagePane::toggleEnlarged);
    connect(this, &ImagePane::windowChanged, m_ui.view, &QKestrinGraphicsView::onWindowChanged);

    auto *reset = new QAction(QStringLiteral("Reset Window"), m_ui.view);
    reset->setObjectName(QStringLiteral("actionResetWindow"));
    connect(reset, &QAction::triggered, this, &ImagePane::resetToOwnWindow);
    m_ui.view->addAction(reset);
    m_ui.view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_ui.view, &QKestrinGraphicsView::resetWindowRequested, this, &ImagePane::resetToOwnWindow);
}

ImagePane::~ImagePane()
{
    m_dicomImage.reset();
    delete m_pixmapItem;
}

void ImagePane::addMenuAction(QAction *action)
{
    m_ui.view->addAction(action);
}

void ImagePane::showImage(const QString &path, DcmDataset *dataset, qint64 sourceSize)
{
    if (!dataset)
        return;
    m_dataset = dataset;
    QString noImageReason;
    m_dicomImage = createFirstFrameImage(*dataset, sourceSize, &noImageReason);
    if (!noImageReason.isEmpty())
        emit logged(QStringLiteral("<b>No image shown: </b>%1: %2")
                        .arg(path.toHtmlEscaped(), noImageReason.toHtmlEscaped()));
    // A file without a usable image keeps its tree and leaves the pane empty: with no image, a drag, a resize
    // or a reset changes nothing.
    if (m_dicomImage->getStatus() != EIS_Normal || m_dicomImage->getOutputDataSize() == 0) {
        m_dicomImage.reset();
        return;
    }

    const QString reduced = reducedImageText(*m_dicomImage, *dataset);
    if (!reduced.isEmpty())
        emit logged(QStringLiteral("<b>Image shown reduced: </b>%1: %2")
                        .arg(path.toHtmlEscaped(), reduced.toHtmlEscaped()));
    applyStartWindow();
    // The overlay shows the window of the open file from the start, never one left from the file before.
    updateWindowLabels();
}

void ImagePane::clear()
{
    m_dicomImage.reset();
    m_dataset = nullptr;
    if (m_pixmapItem)
        m_pixmapItem->setPixmap(QPixmap());
    for (QLabel *label : {m_labelWindow, m_labelWindowShadow}) {
        label->clear();
        label->hide();
    }
    m_ui.view->resetWindowState();
}

void ImagePane::applyStartWindow()
{
    if (!m_dataset || !m_dicomImage)
        return;
    const VoiWindow window = ::applyStartWindow(*m_dicomImage, *m_dataset);
    emit windowChanged(window.center, window.width);
    renderImage();
}

void ImagePane::resetToOwnWindow()
{
    if (!m_dicomImage || m_dicomImage->getStatus() != EIS_Normal)
        return;
    applyStartWindow();
    updateWindowLabels();
}

void ImagePane::applyWindow(int width, int center)
{
    if (!m_dicomImage)
        return;
    m_dicomImage->setWindow(center, width);
    renderImage();
    updateWindowLabels();
}

void ImagePane::renderImage()
{
    if (!m_dicomImage)
        return;
    const QImage frame = renderFirstFrame(*m_dicomImage);
    if (frame.isNull())
        return;
    const QPixmap pixmap = scaledToPane(frame, m_ui.view->size());
    if (m_pixmapItem) {
        m_pixmapItem->setPixmap(pixmap);
    } else {
        m_pixmapItem = m_scene->addPixmap(pixmap);
        m_ui.view->setScene(m_scene);
        m_ui.view->setAlignment(Qt::AlignCenter);
        m_ui.view->show();
    }
    m_scene->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    m_ui.view->fitInView(m_scene->itemsBoundingRect(), Qt::KeepAspectRatio);
}

void ImagePane::updateWindowLabels()
{
    if (!m_dicomImage)
        return;
    double center = 0.0;
    double width = 0.0;
    if (m_dicomImage->isMonochrome())
        m_dicomImage->getWindow(center, width);

    // The labels are children of the view, yet placed by the view's rectangle in its own parent: the pane's
    // top-left corner sits at (0, 0) there in both the normal and the enlarged state. The frame count's line
    // makes them wider and higher.
    const unsigned long frames = m_dicomImage->getNumberOfFrames();
    const QSize size = frames > 1 ? QSize(100, 45) : QSize(60, 30);
    const QRect pane = m_ui.view->geometry();
    const QPoint corner(pane.x() + pane.width() - 10, pane.y() + pane.height() - 10);
    m_labelWindow->setGeometry(QRect(corner - QPoint(size.width(), size.height()), size));
    m_labelWindowShadow->setGeometry(m_labelWindow->geometry().translated(1, 1));
    const QString text = windowOverlayText(width, center, frames);
    m_labelWindow->setText(text);
    m_labelWindowShadow->setText(text);
    m_labelWindow->show();
    m_labelWindowShadow->show();
}

void ImagePane::toggleEnlarged()
{
    QKestrinGraphicsView *view = m_ui.view;
    if (m_ui.splitter->widget(1)) {
        // Out of the splitter, over every other child of the window. No layout of the main window may hold
        // it (QMainWindow's own layout refuses plain widgets), so it keeps the rectangle it has just given
        // itself.
        m_paneSizes = m_ui.splitter->sizes();
        view->setParent(m_window);
        view->raise();
        view->show();
    } else {
        // Back as the upper pane with the sizes it left: left to itself the splitter would size the returning
        // pane by its size hint.
        m_ui.splitter->insertWidget(0, view);
        if (m_paneSizes.size() == m_ui.splitter->count())
            m_ui.splitter->setSizes(m_paneSizes);
    }
    updateWindowLabels();
}
