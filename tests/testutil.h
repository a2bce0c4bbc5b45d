#ifndef KESTRIN_TESTS_TESTUTIL_H
#define KESTRIN_TESTS_TESTUTIL_H

// Qt
#include <QApplication>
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

} // namespace testutil

#endif // KESTRIN_TESTS_TESTUTIL_H
