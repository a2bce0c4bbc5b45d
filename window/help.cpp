// MainWindow operations: help in the window itself, the tool tips of the unlabelled and terse controls and
// the "About" box (F1, or the image pane's context menu).
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QAction>
#include <QMessageBox>

// Kestrin
#include "engine/workspace/about.h"

void MainWindow::installHelp()
{
    ui->btnAddFiles->setToolTip(QStringLiteral("Add the selected files to the batch list"));
    ui->btnAddTags->setToolTip(
        QStringLiteral("Add the selected attributes with their values to the table that \"Save All\" sets"));
    ui->btnRemove->setToolTip(QStringLiteral("Remove the selected files from the batch list"));
    ui->btnRemoveAll->setToolTip(QStringLiteral("Remove every file from the batch list"));
    ui->btnRemoveAllTags->setToolTip(QStringLiteral("Remove every attribute from the table"));
    ui->radioSaveToSubDir->setToolTip(QStringLiteral("Save under the output directory beside it"));
    ui->editSearch->setToolTip(
        QStringLiteral("Find attributes: type two characters or more of a tag, name or value"));

    auto *about = new QAction(QStringLiteral("About Kestrin"), this);
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    addAction(about);
    ui->graphicsView->addAction(about);
}

void MainWindow::showAbout()
{
    QMessageBox::about(this, QStringLiteral("About Kestrin"), aboutText());
}
