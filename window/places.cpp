// MainWindow operations: the places remembered between sessions (folder, output, window, splitters and
// column widths), read at construction and written when the window closes.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QCloseEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>

// Kestrin
#include "engine/workspace/places.h"

namespace {

QList<int> columnWidths(const QHeaderView &header)
{
    QList<int> widths;
    for (int column = 0; column < header.count(); ++column)
        widths << header.sectionSize(column);
    return widths;
}

void setColumnWidths(QHeaderView &header, const QList<int> &widths)
{
    for (int column = 0; column < widths.size() && column < header.count(); ++column)
        header.resizeSection(column, widths.at(column));
}

} // namespace

QList<QHeaderView *> MainWindow::rememberedHeaders() const
{
    return {ui->treeParse->header(), ui->tableModifyTags->horizontalHeader()};
}

void MainWindow::restorePlaces()
{
    QSettings settings;
    const RememberedPlaces places = readPlaces(settings);
    if (!places.lastFolder.isEmpty())
        showFolder(folderToOpen(places.lastFolder, QDir::currentPath()));
    if (places.hasOutputChoice)
        (places.outputToDirectory ? ui->radioSaveToSubDir : ui->radioSaveToSameDir)->setChecked(true);
    if (!places.outputDirectory.isNull())
        ui->editSaveDir->setText(places.outputDirectory);
    if (!places.windowGeometry.isEmpty())
        restoreGeometry(places.windowGeometry);
    if (!places.windowState.isEmpty())
        restoreState(places.windowState);
    for (QSplitter *splitter : findChildren<QSplitter *>()) {
        const QList<int> sizes = places.splitterSizes.value(splitter->objectName());
        // An image pane enlarged at the close leaves its splitter with one pane fewer: nothing to restore.
        if (sizes.size() == splitter->count())
            splitter->setSizes(sizes);
    }
    for (QHeaderView *header : rememberedHeaders())
        setColumnWidths(*header, places.columnWidths.value(header->parent()->objectName()));
}

void MainWindow::rememberPlaces() const
{
    RememberedPlaces places;
    places.lastFolder = m_fileModel->rootPath();
    places.hasOutputChoice = ui->radioSaveToSubDir->isChecked() || ui->radioSaveToSameDir->isChecked();
    places.outputToDirectory = ui->radioSaveToSubDir->isChecked();
    places.outputDirectory = ui->editSaveDir->text();
    places.windowGeometry = saveGeometry();
    places.windowState = saveState();
    for (const QSplitter *splitter : findChildren<QSplitter *>())
        places.splitterSizes.insert(splitter->objectName(), splitter->sizes());
    for (const QHeaderView *header : rememberedHeaders())
        places.columnWidths.insert(header->parent()->objectName(), columnWidths(*header));
    QSettings settings;
    writePlaces(settings, places);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    rememberPlaces();
    QMainWindow::closeEvent(event);
}
