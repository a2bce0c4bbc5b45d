// MainWindow operations: the keys of the window (shortcuts, the file list's Enter and arrows, Delete in the
// batch list, F3), the tab order, and the tool tips that tell the shortcuts.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>

// Kestrin
#include "window/eventhook.h"
#include "engine/attributes/listedpath.h"

namespace {

// After an arrow key in the file list, the file it reaches opens once the keys pause this long.
const int listOpenPauseMs = 400;

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Only the six moving keys count, bare or from the keypad, so Shift+Down and other modified
// presses never start the pause timer.
bool movesInList(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    default:
        return false;
    }
}

} // namespace

void MainWindow::setupKeyboard()
{
    m_listOpenTimer = new QTimer(this);
    // Single-shot and restarted by each moving key: three Down presses 100 ms apart open just the
    // file reached, 400 ms after the last press.
    m_listOpenTimer->setSingleShot(true);
    m_listOpenTimer->setInterval(listOpenPauseMs);
    connect(m_listOpenTimer, &QTimer::timeout, this, &MainWindow::openListedCurrent);
    // The timer exists before this hook, whose handler starts and stops it.
    new EventHook(ui->listFile, QEvent::KeyPress, [this](QEvent *event) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key)) {
            // Enter opens at once and stops the pending timer, so the pause cannot open the same
            // file a second time.
            m_listOpenTimer->stop();
            openListedCurrent();
            return true;
        }
        if (movesInList(key))
            m_listOpenTimer->start();
        return false;
    });

    // Each shortcut is a child of its widget, and its context decides where the keys work.
    const auto onKey = [this](const QKeySequence &keys, QWidget *widget, Qt::ShortcutContext context,
                              void (MainWindow::*operation)()) {
        auto *shortcut = new QShortcut(keys, widget);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, operation);
    };
    // Delete is bound in two views; as widget shortcuts, only the focused view's one fires, so
    // they never clash.
    onKey(QKeySequence::Delete, ui->listAddedFiles, Qt::WidgetShortcut, &MainWindow::on_btnRemove_clicked);
    onKey(QKeySequence::Delete, ui->treeParse, Qt::WidgetShortcut, &MainWindow::deleteSelectedAttributes);
    onKey(QKeySequence::Save, this, Qt::WindowShortcut, &MainWindow::on_btnApply_clicked);
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Selecting the old text lets the next keys replace the search.
    connect(find, &QShortcut::activated, this, [this]() {
        ui->editSearch->setFocus(Qt::ShortcutFocusReason);
        ui->editSearch->selectAll();
    });
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // F3 steps forward and Shift+F3 back through the search hits.
    connect(next, &QShortcut::activated, this, [this]() { ui->treeParse->goToFoundItem(1); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this]() { ui->treeParse->goToFoundItem(-1); });

    ui->btnApply->setToolTip(QStringLiteral("Save the edited copy of the open file (Ctrl+S)"));
    ui->editSearch->setToolTip(
        QStringLiteral("Search the attributes (Ctrl+F); F3 / Shift+F3: next / previous hit"));
    ui->listFile->setToolTip(QStringLiteral("Enter or a click opens a file; arrow keys move"));
    ui->listAddedFiles->setToolTip(QStringLiteral("Delete removes the selected files"));
    ui->btnRemove->setToolTip(QStringLiteral("Remove the selected files (Delete)"));
    ui->treeParse->setToolTip(QStringLiteral(
        "F2 or Enter: edit the value; Esc: cancel; Delete: delete attribute; Ctrl+Z / Ctrl+Shift+Z: "
        "undo / redo; right-click: Revert, Delete attribute, Add attribute"));
    ui->tableModifyTags->setToolTip(
        QStringLiteral("Delete removes the selected rows; right-click adds a deletion row"));

    // Tab goes from control to control in reading order and out of every table.
    QWidget *const order[] = {
        ui->treeDir,           ui->listFile,         ui->btnAddFiles,  ui->listAddedFiles,
        ui->btnRemoveAll,      ui->btnRemove,        ui->editSearch,   ui->treeParse,
        ui->btnDumpToFile,     ui->btnApply,         ui->graphicsView, ui->btnAddTags,
        ui->tableModifyTags,   ui->btnRemoveAllTags, ui->btnApplyAll,  ui->radioSaveToSameDir,
        ui->radioSaveToSubDir, ui->editSaveDir,      ui->btnSaveDir,   ui->textLog};
    // Pairs each control with the next one: the 20 controls give 19 links, and the last control
    // gets no successor.
    for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Without this, Tab would move between cells or rows inside these views instead of leaving
    // them.
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{
             ui->treeDir, ui->listFile, ui->listAddedFiles, ui->treeParse, ui->tableModifyTags})
        view->setTabKeyNavigation(false);
    // Tab in the log moves the focus on instead of typing a tab character.
    ui->textLog->setTabChangesFocus(true);
}

// The file list's current file, opened unless it is open already.
void MainWindow::openListedCurrent()
{
    const QModelIndex current = ui->listFile->currentIndex();
    if (!current.isValid())
        return;
    // The path is built from the listed folder and the entry's shown name.
    const QString path = composeListedPath(m_fileModel->rootPath(), current.data(Qt::DisplayRole).toString());
    // The file already open is not opened again, so a pause or Enter on it does nothing.
    if (path == m_currentFile)
        return;
    // When the unsaved edits are not settled, the file stays open and the list is set back to its
    // entry, so the list never points at a file that is not open.
    if (!settleUnsavedEdits()) {
        showOpenFileInList();
        return;
    }
    openFile(path);
}
