// MainWindow operations: the output choice, writing an edited copy, the status log and its menu.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDesktopServices>
#include <QDirModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSplitter>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "window/eventhook.h"
#include "engine/batch/batchrun.h"
#include "engine/batch/statuslog.h"

void MainWindow::on_btnSaveDir_clicked()
{
    QFileDialog chooser(nullptr, QString(), QString(), QString());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    ui->editSaveDir->setText(chooser.selectedFiles().first());
}

// Read afresh for every copy, so a change between two saves applies to the next one.
OutputChoice MainWindow::outputChoice() const
{
    return OutputChoice{ui->radioSaveToSubDir->isChecked(), ui->editSaveDir->text()};
}

// The copy starts from the source read afresh, never from the dataset the window shows: that stays as it was
// read, so each copy holds exactly the edits of its own "Save".
bool MainWindow::writeToOutput(const QString &sourcePath, const SourceStamp &stampAtLoad,
                               const QList<AttributeEdit> &edits)
{
    const FileResult result = saveEditedCopyOf(sourcePath, stampAtLoad, edits, outputChoice());
    for (const QString &line : result.logLines)
        logLine(line);
    return result.outcome == FileOutcome::Written;
}

void MainWindow::logLine(const QString &html)
{
    ui->textLog->append(html);
}

void MainWindow::refreshFolderTree()
{
    m_dirModel->refresh(QModelIndex());
}

void MainWindow::setupStatusLog()
{
    ui->textLog->setReadOnly(true);

    // The window's upper part and its lower part (output choice and log) share a splitter, so the log can
    // be made taller; it starts at the form's sizes.
    auto *splitter = new QSplitter(Qt::Vertical, ui->centralWidget);
    splitter->setObjectName(QStringLiteral("logSplitter"));
    splitter->setChildrenCollapsible(false);
    auto *upper = new QWidget(splitter);
    auto *lower = new QWidget(splitter);
    auto *upperLayout = new QVBoxLayout(upper);
    auto *lowerLayout = new QVBoxLayout(lower);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    // Taken out of the central layout: a child layout is its own item and moves below; the line's item
    // is only a wrapper around the widget, which moves too.
    while (QLayoutItem *item = ui->verticalLayout_5->takeAt(0))
        if (!item->layout())
            delete item;
    ui->horizontalLayout_9->setParent(nullptr);
    upperLayout->addLayout(ui->horizontalLayout_9);
    lowerLayout->addWidget(ui->line);
    ui->horizontalLayout_3->setParent(nullptr);
    lowerLayout->addLayout(ui->horizontalLayout_3);
    ui->verticalLayout_5->addWidget(splitter);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The log keeps the form's height limit until the user takes the handle, so the window starts as the
    // form lays it out.
    auto *logHeight = ui->textLog;
    new EventHook(splitter->handle(1), QEvent::MouseButtonPress, [logHeight](QEvent *) {
        logHeight->setMaximumHeight(QWIDGETSIZE_MAX);
        return false;
    });

    ui->textLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->textLog, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = ui->textLog->createStandardContextMenu(position);
        const QString saved = savedToPath(ui->textLog->cursorForPosition(position).block().text());
        QAction *open = menu->addAction(QStringLiteral("Open containing folder"), this, [saved]() {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(saved).absolutePath()));
        });
        open->setEnabled(!saved.isEmpty());
        menu->exec(ui->textLog->viewport()->mapToGlobal(position));
        delete menu;
    });
}
