// File drops on the window's views: the batch pane takes files and folders, the attribute pane one file.
#include "window/filedrops.h"

// Qt
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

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
