/*
 * Hides folder rows in a file list, redoing it over the current root whenever the model adds rows,
 * lays out again, reads a folder or changes root.
 */
#include "window/fileslist.h"

// Qt
#include <QFileSystemModel>
#include <QListView>

namespace {

void hideFolderRows(QListView *list, QFileSystemModel *model)
{
    const QModelIndex root = list->rootIndex();
    // Every row is set, so a row that held a folder and now holds a file shows again.
    for (int row = 0; row < model->rowCount(root); ++row)
        list->setRowHidden(row, model->isDir(model->index(row, 0, root)));
}

} // namespace

void keepFoldersOutOfList(QListView *list, QFileSystemModel *model)
{
    const auto hide = [list, model]() {
        hideFolderRows(list, model);
    };
    QObject::connect(model, &QFileSystemModel::rowsInserted, list, hide, Qt::QueuedConnection);
    QObject::connect(model, &QFileSystemModel::layoutChanged, list, hide, Qt::QueuedConnection);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, list, hide, Qt::QueuedConnection);
    QObject::connect(model, &QFileSystemModel::rootPathChanged, list, hide, Qt::QueuedConnection);
    hide();
}
