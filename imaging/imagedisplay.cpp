// MainWindow operations: the image pane (set-up, window slot, rendering, overlay).
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "imaging/dicomrender.h"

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
    // A file without a usable image keeps its tree; the previous picture stays on screen.
    if (m_dicomImage->getStatus() != EIS_Normal || m_dicomImage->getOutputDataSize() == 0)
        return;

    const VoiWindow window = firstWindow(*dataset);
    // A width below 1 is refused by the library, which then renders with its default output.
    if (m_dicomImage->isMonochrome())
        m_dicomImage->setWindow(window.center, window.width);
    emit windowChanged(window.center, window.width);
    renderImage();
}

void MainWindow::on_ApplyWindowWidthCenter(int nWindowWidth, int nWindowCenter)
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
    double center = 0.0;
    double width = 0.0;
    if (m_dicomImage->isMonochrome())
        m_dicomImage->getWindow(center, width);

    // The labels are children of the view, yet placed by the view's rectangle in its own parent: the pane's
    // top-left corner sits at (0, 0) there in both the normal and the enlarged state.
    const QRect pane = ui->graphicsView->geometry();
    m_labelWindow->setGeometry(pane.x() + pane.width() - 70, pane.y() + pane.height() - 40, 60, 30);
    m_labelWindowShadow->setGeometry(pane.x() + pane.width() - 69, pane.y() + pane.height() - 39, 60, 30);
    const QString text = QStringLiteral("WW: ") + QString::number(width, 'g', 6) +
                         QStringLiteral("\r\nWC: ") + QString::number(center, 'g', 6);
    m_labelWindow->setText(text);
    m_labelWindowShadow->setText(text);
    m_labelWindow->show();
    m_labelWindowShadow->show();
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
