// MainWindow: construction of the form and the panes, their connections, codecs, the tab order, "About" and
// the command line.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QAction>
#include <QMessageBox>
#include <QSplitter>
#include <QTextEdit>
#include <QtMath>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmimage/diregist.h" // registers the colour-image module at static initialisation
#include "dcmtk/dcmimgle/dcmimage.h"
#include "dcmtk/dcmjpeg/djdecode.h"
#include "dcmtk/dcmjpeg/djencode.h"
#include "dcmtk/dcmjpls/djdecode.h"

// Kestrin
#include "engine/batch/batchrun.h"
#include "engine/workspace/about.h"
#include "engine/workspace/launchplan.h"
#include "window/attributepane.h"
#include "window/batchpane.h"
#include "window/focusmarks.h"
#include "window/folderpane.h"
#include "window/fonts.h"
#include "window/imagepane.h"
#include "window/outputstrip.h"

// The compiled-in images are registered before main runs and released at exit. (The resource functions
// must be declared at global scope, hence no anonymous namespace here.)
struct KestrinResourceRegistration
{
    KestrinResourceRegistration() { Q_INIT_RESOURCE(resources); }
    ~KestrinResourceRegistration() { Q_CLEANUP_RESOURCE(resources); }
};
static const KestrinResourceRegistration resourceRegistration;

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    installFontSubstitutions();
    ui->setupUi(this);
    registerCodecs();
    buildLogSplitter();
    createPanes();
    connectPanes();
    orderTabStops();
    for (QAbstractItemView *view : itemViews())
        markFocus(view);
    installQuit();
    installAbout(); // after the image pane's own actions, so "About" comes last in its menu
    restorePlaces();
}

MainWindow::~MainWindow()
{
    // The panes go while the widgets they drive are still there, the picture before the file it shows.
    delete m_image;
    delete m_batch;
    delete m_attributes;
    delete m_folders;
    delete m_output;
    DcmRLEDecoderRegistration::cleanup();
    DJEncoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    delete ui;
}

void MainWindow::registerCodecs()
{
    DcmRLEDecoderRegistration::registerCodecs(OFFalse, OFFalse);
    DJEncoderRegistration::registerCodecs(ECC_lossyYCbCr, EUC_default, OFFalse, 0, 0, 0, OFTrue, ESS_422,
                                          OFTrue, OFFalse, 0, 0, 0.0, 0.0, 0, 0, 0, 0, OFTrue, OFFalse,
                                          OFFalse, OFFalse, OFTrue);
    DJDecoderRegistration::registerCodecs(EDC_photometricInterpretation, EUC_default, EPC_default, OFFalse,
                                          OFFalse, OFFalse);
    // JPEG-LS images display too.
    DJLSDecoderRegistration::registerCodecs();
}

// The window's upper part and its lower part (output choice and log) share a splitter, so the log can be
// made taller. The lower part starts as small as it goes, with six lines of log; whatever height it gets
// goes to the log, while the output choice keeps its rows together at the top.
void MainWindow::buildLogSplitter()
{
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
    ui->verticalLayout_2->addStretch();
    ui->verticalLayout_5->addWidget(splitter);

    QTextEdit *log = ui->textLog;
    log->ensurePolished(); // its frame as its sheet draws it
    log->setMaximumHeight(QWIDGETSIZE_MAX);
    // A line of text takes the font's height, or its line spacing where that is more.
    const int lineHeight = qMax(log->fontMetrics().height(), log->fontMetrics().lineSpacing());
    const qreal lines = 6 * lineHeight + 2 * log->document()->documentMargin();
    log->setMinimumHeight(qCeil(lines) + 2 * log->frameWidth());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({QWIDGETSIZE_MAX, 0}); // the lower part at its smallest
}

void MainWindow::createPanes()
{
    m_output = new OutputStrip({ui->radioSaveToSameDir, ui->radioSaveToSubDir, ui->editSaveDir,
                                ui->btnSaveDir, ui->textLog, ui->btnDumpToFile},
                               this);
    m_attributes = new AttributePane({ui->treeParse, ui->editSearch, ui->labelSearchCount, ui->btnApply},
                                     this, [this]() { return m_output->outputChoice(); });
    m_folders = new FolderPane({ui->treeDir, ui->listFile, ui->btnAddFiles}, this);
    m_image = new ImagePane({ui->graphicsView, ui->pixelDataSplitter}, this);
    m_batch = new BatchPane({ui->listAddedFiles, ui->btnRemove, ui->btnRemoveAll, ui->horizontalLayout_12,
                             ui->labelEditMultipleFiles_3, ui->btnAddTags, ui->tableModifyTags,
                             ui->btnRemoveAllTags, ui->btnApplyAll, ui->horizontalLayout_8},
                            this);
}

void MainWindow::connectPanes()
{
    connect(m_attributes, &AttributePane::logged, m_output, &OutputStrip::logLine);
    connect(m_image, &ImagePane::logged, m_output, &OutputStrip::logLine);

    connect(m_folders, &FolderPane::folderListed, m_output, &OutputStrip::setOutputDirectory);
    connect(m_folders, &FolderPane::fileClicked, this,
            [this](const QString &path) { openFromList(path, true); });
    connect(m_folders, &FolderPane::fileReached, this,
            [this](const QString &path) { openFromList(path, false); });
    connect(m_folders, &FolderPane::filesForBatch, m_batch, &BatchPane::addFiles);

    connect(m_attributes, &AttributePane::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_attributes, &AttributePane::fileClosing, m_image, &ImagePane::clear);
    connect(m_attributes, &AttributePane::datasetRead, m_image, &ImagePane::showImage);
    connect(m_image, &ImagePane::windowChanged, this, &MainWindow::windowChanged);

    connect(m_batch, &BatchPane::addTagsRequested, this,
            [this]() { m_batch->addToTagTable(m_attributes->selectedRowsAsEdits()); });
    connect(m_batch, &BatchPane::saveAllRequested, this, &MainWindow::saveAll);
    connect(m_output, &OutputStrip::dumpRequested, this, [this]() {
        m_output->writeDump(m_attributes->currentFile(), m_batch->listedFiles(),
                            [this]() { return m_attributes->dumpText(); });
    });
}

QList<QAbstractItemView *> MainWindow::itemViews() const
{
    return {ui->treeDir, ui->listFile, ui->listAddedFiles, ui->treeParse, ui->tableModifyTags};
}

// Tab goes from control to control in reading order and out of every table.
void MainWindow::orderTabStops()
{
    QWidget *const order[] = {
        ui->treeDir,           ui->listFile,         ui->btnAddFiles,  ui->listAddedFiles,
        ui->btnRemoveAll,      ui->btnRemove,        ui->editSearch,   ui->treeParse,
        ui->btnDumpToFile,     ui->btnApply,         ui->graphicsView, ui->btnAddTags,
        ui->tableModifyTags,   ui->btnRemoveAllTags, ui->btnApplyAll,  ui->radioSaveToSameDir,
        ui->radioSaveToSubDir, ui->editSaveDir,      ui->btnSaveDir,   ui->textLog};
    for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    for (QAbstractItemView *view : itemViews())
        view->setTabKeyNavigation(false);
    ui->textLog->setTabChangesFocus(true);
}

// Ctrl+Q closes the window, with the question about unsaved edits, as closing it otherwise does.
void MainWindow::installQuit()
{
    auto *quit = new QAction(QStringLiteral("Quit"), this);
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
}

// "About" on F1, and in the image pane's context menu.
void MainWindow::installAbout()
{
    auto *about = new QAction(QStringLiteral("About Kestrin"), this);
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this,
            [this]() { QMessageBox::about(this, QStringLiteral("About Kestrin"), aboutText()); });
    addAction(about);
    m_image->addMenuAction(about);
}

void MainWindow::openFromList(const QString &path, bool reopen)
{
    if (!reopen && path == m_attributes->currentFile())
        return;
    if (!m_attributes->settleUnsavedEdits()) {
        m_folders->showFileInList(m_attributes->currentFile());
        return;
    }
    m_attributes->openFile(path);
}

void MainWindow::saveAll()
{
    if (!m_attributes->settleUnsavedEdits())
        return;
    BatchSummary summary;
    m_output->logLongRun([this, &summary](const OutputStrip::LogLine &logLine) {
        summary = m_batch->saveAll(m_output->outputChoice(), logLine);
    });
    for (const QString &line : summary.closingLines())
        m_output->logLine(line);
}

void MainWindow::followLaunchPlan(const LaunchPlan &plan)
{
    if (!plan.folder.isEmpty())
        showFolder(plan.folder);
    for (const QString &missing : plan.missing)
        m_output->logLine(QStringLiteral("<b>Not found: </b>%1").arg(missing.toHtmlEscaped()));
    addToBatchList(plan.batchFiles);
    if (!plan.file.isEmpty())
        openFromList(plan.file, true);
}

QString MainWindow::currentFile() const
{
    return m_attributes->currentFile();
}

DcmFileFormat *MainWindow::fileFormat() const
{
    return m_attributes->fileFormat();
}

DicomImage *MainWindow::dicomImage() const
{
    return m_image->dicomImage();
}

void MainWindow::openFile(const QString &path)
{
    m_attributes->openFile(path);
}

void MainWindow::parseFile(const QString &path)
{
    m_attributes->parseFile(path);
}

QUndoStack *MainWindow::undoStack() const
{
    return m_attributes->undoStack();
}

bool MainWindow::hasUnsavedEdits() const
{
    return m_attributes->hasUnsavedEdits();
}

void MainWindow::showFolder(const QString &path)
{
    m_folders->showFolder(path);
}

void MainWindow::addToBatchList(const QStringList &paths)
{
    m_batch->addFiles(paths);
}
