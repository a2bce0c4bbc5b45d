// File drops on the window's views, and MainWindow's set-up of them: files and folders onto the batch
// list, one file onto the attribute tree.
#include "window/filedrops.h"
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDropEvent>
#include <QMimeData>

// Kestrin
#include "engine/batch/droppedfiles.h"

FileDropFilter::FileDropFilter(QWidget *viewport, Accepts accepts, Take take)
    : QObject(viewport), m_accepts(std::move(accepts)), m_take(std::move(take))
{
    viewport->setAcceptDrops(true);
    viewport->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Enter and move events are drop events too.
    auto *drop = static_cast<QDropEvent *>(event);
    const QStringList paths = droppedLocalPaths(drop->mimeData()->urls());
    if (paths.isEmpty() || !m_accepts(paths)) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        m_take(paths);
    return true;
}

void MainWindow::installFileDrops()
{
    new FileDropFilter(
        ui->listAddedFiles->viewport(),
        [](const QStringList &paths) { return !filesForBatchList(paths).isEmpty(); },
        [this](const QStringList &paths) { addToBatchList(filesForBatchList(paths)); });
    new FileDropFilter(
        ui->treeParse->viewport(), [](const QStringList &paths) { return !fileToOpen(paths).isEmpty(); },
        [this](const QStringList &paths) { openFile(fileToOpen(paths)); });
}
