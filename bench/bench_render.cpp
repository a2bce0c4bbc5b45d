// One drag step of the image pane (a left-button mouse move over the view: new window, render, scale into the
// scene, overlay) against the library's own createWindowsDIB for the same window, the floor any renderer
// pays. 16-bit monochrome images of 512 x 512 and 2048 x 2048 in the window at the size it opens with.

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextStream>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "bench/benchresult.h"
#include "window/mainwindow.h"
#include "engine/imaging/dicomrender.h"
#include "window/qkestringraphicsview.h"
#include "tests/dicomfixtures.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

QTextStream out(stdout);

// A 16-bit monochrome gradient with a window in its range.
bool writeImage(const QString &path, int size)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, unsigned(size), unsigned(size), 16);
    dataset->putAndInsertString(DCM_WindowCenter, QByteArray::number(size).constData());
    dataset->putAndInsertString(DCM_WindowWidth, QByteArray::number(size).constData());
    return fixtures::writeFile(path, *dataset) == "Normal";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void sendMouse(QWidget *viewport, QEvent::Type type, QPoint position)
{
    QMouseEvent event(type, position, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Drags over the window's image pane for rounds steps and prints the figures; returns the drag step's ratio
// to the floor.
double measure(MainWindow &window, const QString &label, int rounds)
{
    DicomImage *image = window.dicomImage();
    auto *view = window.findChild<QKestrinGraphicsView *>("graphicsView");
    QWidget *viewport = view->viewport();

    const QPoint start(viewport->width() / 2, viewport->height() / 2);
    sendMouse(viewport, QEvent::MouseButtonPress, start);
    std::vector<double> steps;
    std::vector<double> floors;
    std::vector<double> renders;
    std::vector<double> scalings;
    // The two are measured in turns, so that load from elsewhere on the machine falls on both alike.
    for (int round = 0; round < rounds + 2; ++round) {
        // Diagonal moves back and forth: centre and width change by 8 every step.
        const QPoint position = start + (round % 2 ? QPoint(1, -1) : QPoint(0, 0));
        const double step = millisecondsOf([&] { sendMouse(viewport, QEvent::MouseMove, position); });
        const double floor = millisecondsOf([&] {
            image->setWindow(view->windowCenter(), view->windowWidth());
            void *buffer = nullptr;
            image->createWindowsDIB(buffer, 0, 0, 8, 0, 0);
            delete[] static_cast<Uint8 *>(buffer);
        });
        QImage frame;
        const double render = millisecondsOf([&] {
            image->setWindow(view->windowCenter(), view->windowWidth());
            frame = renderFirstFrame(*image);
        });
        const double scaling = millisecondsOf([&] { scaledToPane(frame, view->size()); });
        if (round < 2)
            continue; // warm-up
        steps.push_back(step);
        floors.push_back(floor);
        renders.push_back(render);
        scalings.push_back(scaling);
    }
    sendMouse(viewport, QEvent::MouseButtonRelease, start);

    const double ratio = median(steps) / median(floors);
    printResult(("drag step, " + label).toStdString(), figureText(median(steps), 3, "ms"),
                "setWindow + createWindowsDIB: " + figureText(median(floors), 3, "ms"), ratio,
                label.contains("enlarged") ? "none (comparison)" : "at most 3x");
    out << QString("%1, pane %2 x %3, %4 rounds (medians):\n")
               .arg(label)
               .arg(view->width())
               .arg(view->height())
               .arg(rounds);
    out << QString("  drag step (mouse move: window, render, scale into scene, overlay) %1 ms\n")
               .arg(median(steps), 0, 'f', 3);
    out << QString("  floor: setWindow + createWindowsDIB + delete[]                     %1 ms\n")
               .arg(median(floors), 0, 'f', 3);
    out << QString("  ratio drag step / floor                                            %1\n")
               .arg(ratio, 0, 'f', 2);
    out << QString("  of which: setWindow + renderFirstFrame %1 ms, scaledToPane %2 ms\n")
               .arg(median(renders), 0, 'f', 3)
               .arg(median(scalings), 0, 'f', 3);
    out.flush();
    return ratio;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    bool met = true;
    for (const auto &[size, rounds] : {std::pair<int, int>{512, 300}, std::pair<int, int>{2048, 100}}) {
        const QString path = dir.filePath(QString("mono%1.dcm").arg(size));
        if (!writeImage(path, size)) {
            out << "cannot write " << path << "\n";
            return 2;
        }
        // The window at the size its form gives it, as it opens: the goal (ratio <= 3) holds there.
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        window.parseFile(path);
        QCoreApplication::processEvents();
        const double ratio = measure(window, QString("%1 x %1, pane as opened").arg(size), rounds);
        out << QString("  goal <= 3: %1\n").arg(ratio <= 3.0 ? "met" : "NOT met");
        met = ratio <= 3.0 && met;

        // For comparison: the pane enlarged over the whole window by a double-click.
        auto *view = window.findChild<QKestrinGraphicsView *>("graphicsView");
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &doubleClick);
        QCoreApplication::processEvents();
        measure(window, QString("%1 x %1, pane enlarged (for comparison)").arg(size), rounds);
    }
    out << (met ? "goal met at both sizes\n" : "goal NOT met at both sizes\n");
    return 0;
}
