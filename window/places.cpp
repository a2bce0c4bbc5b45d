// MainWindow: the places remembered between sessions, read at construction and written when the window
// closes. The window keeps its geometry and its splitters; each pane gives and takes its own places (the
// folder, the output, the column widths).
#include "window/mainwindow.h"

// Qt
#include <QCloseEvent>
#include <QSettings>
#include <QSplitter>

// Kestrin
#include "engine/workspace/places.h"
#include "window/attributepane.h"
#include "window/batchpane.h"
#include "window/folderpane.h"
#include "window/outputstrip.h"

void MainWindow::restorePlaces()
{
    QSettings settings;
    const RememberedPlaces places = readPlaces(settings);
    m_folders->restorePlaces(places);
    m_output->restorePlaces(places);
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
    m_attributes->restorePlaces(places);
    m_batch->restorePlaces(places);
}

void MainWindow::rememberPlaces() const
{
    RememberedPlaces places;
    m_folders->rememberPlaces(places);
    m_output->rememberPlaces(places);
    places.windowGeometry = saveGeometry();
    places.windowState = saveState();
    for (const QSplitter *splitter : findChildren<QSplitter *>())
        places.splitterSizes.insert(splitter->objectName(), splitter->sizes());
    m_attributes->rememberPlaces(places);
    m_batch->rememberPlaces(places);
    QSettings settings;
    writePlaces(settings, places);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_attributes->settleUnsavedEdits()) {
        event->ignore();
        return;
    }
    rememberPlaces();
    QMainWindow::closeEvent(event);
}
