#ifndef KESTRIN_TESTS_TESTUTIL_H
#define KESTRIN_TESTS_TESTUTIL_H

// Qt
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QStringList>
#include <QtTest>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testutil {

// Answers the next application-modal dialog (question box, folder chooser, name prompt) from the test:
// polls until a modal widget is active, then hands it to answer. Call it just before the action that opens
// the dialog. The answer runs once; polling stops after timeoutMs.
inline void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000)
{
    auto *timer = new QTimer(qApp);
    auto remaining = std::make_shared<int>(timeoutMs / 20);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, remaining]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
            return;
        }
        if (--*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Right-clicks the widget at its centre (for a scroll area, give its viewport) and picks the entry at
// position (0 for the first) from the context menu that opens, by keyboard as a user would. Returns the
// captions the menu offered, or an empty list when no menu opened.
inline QStringList chooseFromContextMenu(QWidget *target, int position)
{
    QStringList offered;
    QTimer::singleShot(50, [&offered, position]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction *action : menu->actions())
            offered << action->text();
        for (int step = 0; step <= position; ++step)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return offered;
}

// With KESTRIN_SCREENSHOTS set to a folder (scripts/screenshots.sh sets it under Xvfb), saves a picture of
// the widget there under name; otherwise does nothing. Returns false when the picture could not be saved.
inline bool photograph(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTRIN_SCREENSHOTS");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    return widget.grab().save(QDir(folder).filePath(name));
}

} // namespace testutil

#endif // KESTRIN_TESTS_TESTUTIL_H
