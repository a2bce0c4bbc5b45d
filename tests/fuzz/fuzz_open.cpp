// libFuzzer target: arbitrary bytes go through the whole open path of the real window: read as a file,
// attribute tree, image set-up and render, a window change, a search, "Save" into a temporary folder, and
// "Save All" over the same file with one edit in the tag table.

// Qt
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

// DCMTK
#include "dcmtk/oflog/oflog.h"

// Kestrin
#include "window/attributepane.h"
#include "window/imagepane.h"
#include "window/mainwindow.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Harness
{
    QApplication *app = nullptr;
    MainWindow *window = nullptr;
    QTemporaryDir *dir = nullptr;
    QTimer *answerer = nullptr;
};

Harness &harness()
{
    static Harness h;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // The library's warnings for each odd element of a damaged file only cost time here: a mutated file can
    // give a million of them.
    OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
    Harness &h = harness();
    h.app = new QApplication(*argc, *argv);
    // Copies are flushed to disk before they get their names; in memory (where the machine has a tmpfs) that
    // costs nothing, so a time-out means our code, not a busy disk.
    const QDir memory(QStringLiteral("/dev/shm"));
    h.dir = memory.exists() ? new QTemporaryDir(memory.filePath(QStringLiteral("kestrin-fuzz-XXXXXX")))
                            : new QTemporaryDir;
    QDir::setCurrent(h.dir->path());
    h.window = new MainWindow;
    h.window->resize(1024, 768);
    h.window->show();
    h.window->findChild<QRadioButton *>("radioSaveToSubDir")->setChecked(true);
    h.window->findChild<QLineEdit *>("editSaveDir")->setText(h.dir->path());
    const auto model = [&h](const char *view) {
        return qobject_cast<QStandardItemModel *>(h.window->findChild<QAbstractItemView *>(view)->model());
    };
    // "Save All" over the input, setting one attribute.
    model("listAddedFiles")->appendRow(new QStandardItem(h.dir->filePath("input.dcm")));
    model("tableModifyTags")->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem("Fuzz^Name")});

    // A read error asks whether to go on: always answer "Yes", so the partly read file goes the whole way.
    h.answerer = new QTimer;
    h.answerer->setInterval(0);
    QObject::connect(h.answerer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Yes);
    });
    h.answerer->start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Harness &h = harness();
    const QString path = h.dir->filePath("input.dcm");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }

    h.window->openFile(path);
    h.window->imagePane()->applyWindow(400, 40);
    h.window->attributePane()->search(QStringLiteral("00"));
    h.window->attributePane()->saveOpenFile();
    h.window->findChild<QPushButton *>("btnApplyAll")->click();

    QDir(h.dir->filePath("mod")).removeRecursively();
    return 0;
}
