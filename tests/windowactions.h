#ifndef KESTRIN_TESTS_WINDOWACTIONS_H
#define KESTRIN_TESTS_WINDOWACTIONS_H

// C++
#include <utility>

// Qt
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QContextMenuEvent>
#include <QAbstractItemView>
#include <QTextEdit>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"

// What the user does in the window, for the tests of saving and dumping.
namespace windowactions {

// Opens the file at path, which must lie in the folder the file list shows, by clicking it there (the
// click, unlike parseFile alone, makes it the current file). Returns false when the list never showed it.
inline bool openByClick(MainWindow *window, const QString &path)
{
    auto *list = window->findChild<QListView *>("listFile");
    const QString name = QFileInfo(path).fileName();
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    const auto findIndex = [list, &name, &folder]() {
        // A list still showing another folder (one restored from an earlier window, say) may hold the same
        // name: a click there opens a file of that folder.
        const QString shown = list->rootIndex().data(QFileSystemModel::FilePathRole).toString();
        if (QFileInfo(shown).canonicalFilePath() != folder)
            return QModelIndex();
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    };
    if (!QTest::qWaitFor([&findIndex]() { return findIndex().isValid(); }))
        return false;
    const QModelIndex index = findIndex();
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    return window->currentFile() == path;
}

// Clicks the folder at path in the folder tree, which must already hold it. The tree fills and sorts its rows
// in the background, so a row can move between finding it and clicking it: waits until the row is in view and
// stays put, and clicks again while a click lands on another row. Returns false when no click reached the folder.
inline bool clickFolder(MainWindow *window, const QString &path)
{
    auto *tree = window->findChild<QTreeView *>("treeDir");
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    // A deep folder's name may run past the tree's right edge: click just right of where it starts.
    const auto clickPoint = [](const QRect &rect) { return QPoint(rect.left() + 5, rect.center().y()); };
    QString clickedPath;
    QObject context;
    QObject::connect(tree, &QTreeView::clicked, &context,
                     [model, &clickedPath](const QModelIndex &index) { clickedPath = model->filePath(index); });
    for (int attempt = 0; attempt < 5 && clickedPath != path; ++attempt) {
        QRect settled;
        const auto rowSettled = [&]() {
            const QModelIndex index = model->index(path);
            tree->scrollTo(index);
            const QRect rect = tree->visualRect(index);
            return tree->viewport()->rect().contains(clickPoint(rect)) && std::exchange(settled, rect) == rect;
        };
        if (!QTest::qWaitFor(rowSettled))
            return false;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, clickPoint(settled));
    }
    return clickedPath == path;
}

// The status log as plain text, one entry per line.
inline QStringList logLines(MainWindow *window)
{
    const QString text = window->findChild<QTextEdit *>("textLog")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// The image pane's overlay of the window in force (orange text), a direct child of the pane.
inline QLabel *paneOverlay(MainWindow *window)
{
    auto *view = window->findChild<QGraphicsView *>("graphicsView");
    for (QLabel *label : view->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label->styleSheet().contains("255, 170, 0"))
            return label;
    return nullptr;
}

// The picture in the image pane's scene, or a null image when nothing was rendered yet.
inline QImage panePicture(MainWindow *window)
{
    auto *view = window->findChild<QGraphicsView *>("graphicsView");
    if (!view->scene())
        return QImage();
    for (QGraphicsItem *item : view->scene()->items())
        if (auto *pixmapItem = dynamic_cast<QGraphicsPixmapItem *>(item))
            return pixmapItem->pixmap().toImage();
    return QImage();
}

// Drops the files and folders at paths onto viewport as a drag from a file manager does. Returns whether the
// drop was taken.
inline bool dropFiles(QWidget *viewport, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    return dropped.isAccepted();
}

// Chooses the entry caption of the next context menu that pops up.
inline void chooseFromNextMenu(const QString &caption)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, caption]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        for (QAction *action : menu->actions())
            if (action->text() == caption && action->isEnabled()) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    timer->start();
}

// Right-clicks the cell of a view (the context menu opens; chooseFromNextMenu picks from it).
inline void rightClick(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QPoint point = view->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &event);
}

} // namespace windowactions

#endif // KESTRIN_TESTS_WINDOWACTIONS_H
