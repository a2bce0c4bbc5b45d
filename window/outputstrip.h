#ifndef KESTRIN_OUTPUTSTRIP_H
#define KESTRIN_OUTPUTSTRIP_H

// Qt
#include <QObject>
#include <QStringList>

#include <functional>

// Kestrin
#include "engine/batch/edittypes.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QWidget;
struct RememberedPlaces;

// The strip below the panes: where copies go (the source's folder or the output directory), the status log
// with its menu, and the text dump of the open file into the output directory.
class OutputStrip : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QRadioButton *toSourceFolder;    // radioSaveToSameDir
        QRadioButton *toOutputDirectory; // radioSaveToSubDir
        QLineEdit *outputDirectory;      // editSaveDir
        QPushButton *chooseDirectory;    // btnSaveDir
        QTextEdit *log;                  // textLog
        QPushButton *dump;               // btnDumpToFile
    };

    using LogLine = std::function<void(const QString &html)>;

    // window: the parent of the strip's questions.
    OutputStrip(const Widgets &widgets, QWidget *window);

    // Where copies go as the controls say now; read afresh for every copy, so a change between two saves
    // applies to the next one.
    OutputChoice outputChoice() const;

    // Runs a long task whose lines go to the log through the LogLine it is given: the log takes every line
    // as it comes but is laid out and drawn once at the end, and a log that followed its newest line goes
    // on following it.
    void logLongRun(const std::function<void(const LogLine &logLine)> &run);

    // Writes the dump of the open file (the text dumpText gives) into the output directory under a name
    // the user confirms; never over the open file or a file of the batch list. Failures go to the log.
    void writeDump(const QString &openFile, const QStringList &batchFiles,
                   const std::function<QString()> &dumpText);

    void restorePlaces(const RememberedPlaces &places);
    void rememberPlaces(RememberedPlaces &places) const;

public slots:
    // Appends a line (HTML) to the status log.
    void logLine(const QString &html);
    // The output directory field, as listing a folder sets it.
    void setOutputDirectory(const QString &path);

signals:
    // "Dump to text file" was clicked.
    void dumpRequested();

private:
    void chooseOutputDirectory();
    void showLogMenu(const QPoint &position);
    void followNewestLine();

    Widgets m_ui;
    QWidget *m_window;
    bool m_followLog = true; // the log shows its newest line: the user has not scrolled up from it
};

#endif // KESTRIN_OUTPUTSTRIP_H
