#ifndef KESTRIN_TESTS_WINDOWTESTCASE_H
#define KESTRIN_TESTS_WINDOWTESTCASE_H

// Qt
#include <QDir>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"

// The fixture of the suites that drive the window: a fresh temporary folder for each test case (which also
// holds the places the window remembers), optionally the working directory (the file list and the output
// directory field start there), and the window.
// A suite calls makeFolder and openWindow from its init() and tearDown from its cleanup().
class WindowTestCase : public QObject
{
protected:
    // A new temporary folder holding the given subfolders; workIn, when given, is a folder below it that
    // becomes the working directory until tearDown.
    bool makeFolder(const QStringList &subfolders = {}, const QString &workIn = QString())
    {
        m_dir = new QTemporaryDir;
        if (!m_dir->isValid())
            return false;
        // Each test case starts as a first start: the places a window remembers stay in its folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->filePath("settings"));
        for (const QString &subfolder : subfolders)
            if (!QDir(m_dir->path()).mkpath(subfolder))
                return false;
        if (workIn.isNull())
            return true;
        m_previousDir = QDir::currentPath();
        return QDir::setCurrent(m_dir->filePath(workIn));
    }

    // A new window, replacing any earlier one; shown and exposed unless show is false.
    bool openWindow(bool show = true)
    {
        delete m_window;
        m_window = new MainWindow;
        if (!show)
            return true;
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window);
    }

    // The window, the working directory and the folder, in that order.
    void tearDown()
    {
        delete m_window;
        m_window = nullptr;
        if (!m_previousDir.isEmpty())
            QDir::setCurrent(m_previousDir);
        m_previousDir.clear();
        delete m_dir;
        m_dir = nullptr;
    }

    QTemporaryDir *m_dir = nullptr;
    QString m_previousDir;
    MainWindow *m_window = nullptr;
};

#endif // KESTRIN_TESTS_WINDOWTESTCASE_H
