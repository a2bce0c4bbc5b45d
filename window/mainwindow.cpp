// MainWindow: members, construction, codecs and destruction.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDir>
#include <QDirModel>
#include <QFileSystemModel>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QUndoStack>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmimage/diregist.h" // registers the colour-image module at static initialisation
#include "dcmtk/dcmimgle/dcmimage.h"
#include "dcmtk/dcmjpeg/djdecode.h"
#include "dcmtk/dcmjpeg/djencode.h"
#include "dcmtk/dcmjpls/djdecode.h"

// Kestrin
#include "window/fileslist.h"
#include "window/fonts.h"

// The compiled-in images are registered before main runs and released at exit. (The resource functions
// must be declared at global scope, hence no anonymous namespace here.)
struct KestrinResourceRegistration
{
    KestrinResourceRegistration() { Q_INIT_RESOURCE(resources); }
    ~KestrinResourceRegistration() { Q_CLEANUP_RESOURCE(resources); }
};
static const KestrinResourceRegistration resourceRegistration;

namespace {

const char *const overlaySheet =
    "QLabel { font: 8pt \"Consolas\"; color: %1; background-color: rgba(0, 0, 0, 0%); }";

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    installFontSubstitutions();
    m_codec = QTextCodec::codecForName("UTF-8");
    ui->setupUi(this);
    registerCodecs();
    initModelsAndViews();
    setupEditing();
    setupKeyboard();
    setupTagTable();
    setupStatusLog();
    installFolderWatch();
    installFileDrops();
    installBatchListExtras();
    installImageActions();
    installHelp(); // after the image pane's own actions, so "About" comes last in its menu
    restorePlaces();
}

MainWindow::~MainWindow()
{
    // The undo stack's last signal (clean again as it empties) must not reach a window half destroyed.
    m_undoStack->blockSignals(true);
    DcmRLEDecoderRegistration::cleanup();
    DJEncoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    m_dicomImage.reset();
    delete m_pixmapItem;
    m_pixmapItem = nullptr;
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

void MainWindow::initModelsAndViews()
{
    const QString workingDir = QDir::currentPath();

    // The folder tree keeps QDirModel: its synchronous refresh shows a folder written by a save at once,
    // which QFileSystemModel's background gathering does not. Only its constructor is deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    m_dirModel = new QDirModel(this);
#pragma GCC diagnostic pop
    m_dirModel->setReadOnly(true);
    m_dirModel->setSorting(QDir::DirsFirst | QDir::IgnoreCase);
    m_dirModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    ui->treeDir->setRootIsDecorated(false);
    ui->treeDir->setModel(m_dirModel);
    const QModelIndex workingIndex = m_dirModel->index(workingDir, 0);
    ui->treeDir->expand(workingIndex);
    ui->treeDir->scrollTo(workingIndex, QAbstractItemView::EnsureVisible);
    ui->treeDir->setCurrentIndex(workingIndex);
    for (int column = 1; column <= 3; ++column)
        ui->treeDir->hideColumn(column);

    m_fileModel = new QFileSystemModel(this);
    m_fileModel->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    ui->listFile->setModel(m_fileModel);
    ui->listFile->setRootIndex(m_fileModel->setRootPath(workingDir));
    ui->listFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    keepFoldersOutOfList(ui->listFile, m_fileModel);

    m_currentFile = QString();
    ui->editSaveDir->setText(workingDir);

    m_addedFilesModel = new QStandardItemModel(this);
    ui->listAddedFiles->setModel(m_addedFilesModel);

    m_attributeModel = new QStandardItemModel(this);
    m_attributeModel->setColumnCount(6);
    m_attributeModel->setHorizontalHeaderLabels({"Tag", "VR", "Length", "Desc", "Original Value", "Value"});
    ui->treeParse->setModel(m_attributeModel);
    const int attributeWidths[] = {120, 50, 50, 150, 100};
    for (int column = 0; column < 5; ++column)
        ui->treeParse->setColumnWidth(column, attributeWidths[column]);

    m_modifyTagsModel = new QStandardItemModel(this);
    m_modifyTagsModel->setColumnCount(2);
    m_modifyTagsModel->setHorizontalHeaderLabels({"Tag", "Value"});
    ui->tableModifyTags->setModel(m_modifyTagsModel);
    ui->tableModifyTags->setColumnWidth(0, 100);
    ui->tableModifyTags->verticalHeader()->setVisible(false);
    ui->tableModifyTags->horizontalHeader()->setHighlightSections(false);

    for (QRadioButton *radio : {ui->radioSaveToSubDir, ui->radioSaveToSameDir}) {
        radio->setCheckable(true);
        radio->setEnabled(true);
    }

    m_pixmapItem = nullptr;
    m_scene = new QGraphicsScene(this);
    ui->graphicsView->raise();

    m_labelWindow = new QLabel(ui->graphicsView);
    m_labelWindowShadow = new QLabel(ui->graphicsView);
    m_labelWindow->setStyleSheet(QString::fromLatin1(overlaySheet).arg("rgb(255, 170, 0)"));
    m_labelWindowShadow->setStyleSheet(QString::fromLatin1(overlaySheet).arg("rgb(0, 0, 0)"));
    m_labelWindow->setText(QString());
    m_labelWindowShadow->setText(QString());
    m_labelWindowShadow->raise();
    m_labelWindow->raise();

    connect(ui->graphicsView, SIGNAL(onApplyWindowWidthCenter(double, double)), this,
            SLOT(on_ApplyWindowWidthCenter(double, double)), Qt::AutoConnection);
    connect(ui->graphicsView, SIGNAL(onMouseDoubleClickEvent()), this, SLOT(on_MouseDoubleClickEvent()),
            Qt::AutoConnection);
    connect(this, SIGNAL(windowChanged(double, double)), ui->graphicsView, SLOT(onWindowChanged(double, double)),
            Qt::AutoConnection);
}
