// MainWindow operations: the image pane (set-up, window slot, rendering, overlay).
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QAction>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "engine/imaging/dicomrender.h"
#include "engine/imaging/voiwindow.h"

void MainWindow::installImageActions()
{
    auto *reset = new QAction(QStringLiteral("Reset Window"), ui->graphicsView);
    reset->setObjectName(QStringLiteral("actionResetWindow"));
    connect(reset, &QAction::triggered, this, &MainWindow::resetToOwnWindow);
    ui->graphicsView->addAction(reset);
    ui->graphicsView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ui->graphicsView, &QKestrinGraphicsView::resetWindowRequested, this,
            &MainWindow::resetToOwnWindow);
}

void MainWindow::setupImage(const QString &path)
{
    DcmDataset *dataset = m_fileFormat ? m_fileFormat->getDataset() : nullptr;
    if (!dataset)
        return;
    if (!m_dicomImage) {
        QString noImageReason;
        m_dicomImage = createFirstFrameImage(*dataset, m_sourceStamp.size, &noImageReason);
        if (!noImageReason.isEmpty())
            logLine(QStringLiteral("<b>No image shown: </b>%1: %2")
                        .arg(path.toHtmlEscaped(), noImageReason.toHtmlEscaped()));
    }
    // A file without a usable image keeps its tree and leaves the pane empty: with no image, a drag, a resize
    // or a reset changes nothing.
    if (m_dicomImage->getStatus() != EIS_Normal || m_dicomImage->getOutputDataSize() == 0) {
        m_dicomImage.reset();
        return;
    }

    const QString reduced = reducedImageText(*m_dicomImage, *dataset);
    if (!reduced.isEmpty())
        logLine(QStringLiteral("<b>Image shown reduced: </b>%1: %2")
                    .arg(path.toHtmlEscaped(), reduced.toHtmlEscaped()));
    applyStartWindow();
    // The overlay shows the window of the open file from the start, never one left from the file before.
    updateWindowLabels();
}

// Nothing of the previous file stays in the pane: not its picture, not its window in the overlay, not the
// view's drag state.
void MainWindow::clearImagePane()
{
    if (m_pixmapItem)
        m_pixmapItem->setPixmap(QPixmap());
    for (QLabel *label : {m_labelWindow, m_labelWindowShadow}) {
        label->clear();
        label->hide();
    }
    ui->graphicsView->resetWindowState();
}

void MainWindow::applyStartWindow()
{
    DcmDataset *dataset = m_fileFormat ? m_fileFormat->getDataset() : nullptr;
    if (!dataset || !m_dicomImage)
        return;
    const VoiWindow window = ::applyStartWindow(*m_dicomImage, *dataset);
    emit windowChanged(window.center, window.width);
    ui->graphicsView->setDragStep(windowDragStep(*m_dicomImage));
    renderImage();
}

void MainWindow::resetToOwnWindow()
{
    if (!m_dicomImage || m_dicomImage->getStatus() != EIS_Normal)
        return;
    applyStartWindow();
    updateWindowLabels();
}

void MainWindow::on_ApplyWindowWidthCenter(double nWindowWidth, double nWindowCenter)
{
    if (!m_dicomImage)
        return;
    m_dicomImage->setWindow(nWindowCenter, nWindowWidth);
    renderImage();
    updateWindowLabels();
}

void MainWindow::renderImage()
{
    if (!m_dicomImage)
        return;
    const QImage frame = renderFirstFrame(*m_dicomImage);
    if (frame.isNull())
        return;
    const QPixmap pixmap = scaledToPane(frame, ui->graphicsView->size());
    if (m_pixmapItem) {
        m_pixmapItem->setPixmap(pixmap);
    } else {
        m_pixmapItem = m_scene->addPixmap(pixmap);
        ui->graphicsView->setScene(m_scene);
        ui->graphicsView->setAlignment(Qt::AlignCenter);
        ui->graphicsView->show();
    }
    m_scene->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    ui->graphicsView->fitInView(m_scene->itemsBoundingRect(), Qt::KeepAspectRatio);
}

void MainWindow::updateWindowLabels()
{
    if (!m_dicomImage)
        return;
    // A colour image has no window: its overlay shows at most the frame count.
    const bool monochrome = m_dicomImage->isMonochrome();
    double center = 0.0;
    double width = 0.0;
    if (monochrome)
        m_dicomImage->getWindow(center, width);

    // The labels are children of the view, yet placed by the view's rectangle in its own parent: the pane's
    // top-left corner sits at (0, 0) there in both the normal and the enlarged state. The frame count's line
    // makes them wider and higher.
    const unsigned long frames = m_dicomImage->getNumberOfFrames();
    const QSize size = frames > 1 ? QSize(100, 45) : QSize(60, 30);
    const QRect pane = ui->graphicsView->geometry();
    const QPoint corner(pane.x() + pane.width() - 10, pane.y() + pane.height() - 10);
    m_labelWindow->setGeometry(QRect(corner - QPoint(size.width(), size.height()), size));
    m_labelWindowShadow->setGeometry(m_labelWindow->geometry().translated(1, 1));
    const QString text = monochrome ? windowOverlayText(width, center, frames) : frameCountText(frames);
    for (QLabel *label : {m_labelWindow, m_labelWindowShadow}) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }
}

void MainWindow::on_MouseDoubleClickEvent()
{
    QKestrinGraphicsView *view = ui->graphicsView;
    if (ui->pixelDataSplitter->widget(1)) {
        // Out of the splitter, over every other child of the window. No layout of the main window may hold
        // it (QMainWindow's own layout refuses plain widgets), so it keeps the rectangle it has just given
        // itself.
        m_paneSizes = ui->pixelDataSplitter->sizes();
        view->setParent(this);
        view->raise();
        view->show();
    } else {
        // Back as the upper pane with the sizes it left: left to itself the splitter would size the returning
        // pane by its size hint.
        ui->pixelDataSplitter->insertWidget(0, view);
        if (m_paneSizes.size() == ui->pixelDataSplitter->count())
            ui->pixelDataSplitter->setSizes(m_paneSizes);
    }
    updateWindowLabels();
}
