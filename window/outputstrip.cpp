// OutputStrip: the output choice, the status log and its menu.
#include "window/outputstrip.h"

// Qt
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>

// Kestrin
#include "engine/batch/statuslog.h"
#include "engine/workspace/places.h"

// Parented to the window as a QObject. Both radio buttons are made checkable and enabled, the log
// is made read-only with its own menu, and following the newest line is set up last.
OutputStrip::OutputStrip(const Widgets &widgets, QWidget *window)
    : QObject(window), m_ui(widgets), m_window(window)
{
    // This is the process's working directory until restorePlaces or setOutputDirectory replaces
    // it.
    m_ui.outputDirectory->setText(QDir::currentPath());
    for (QRadioButton *radio : {m_ui.toOutputDirectory, m_ui.toSourceFolder}) {
        radio->setCheckable(true);
        radio->setEnabled(true);
    }
    m_ui.toOutputDirectory->setToolTip(QStringLiteral("Save under the output directory beside it"));
    connect(m_ui.chooseDirectory, &QPushButton::clicked, this, &OutputStrip::chooseOutputDirectory);
    // The click is only passed on as dumpRequested; the strip does not write the dump here.
    connect(m_ui.dump, &QPushButton::clicked, this, &OutputStrip::dumpRequested);

    m_ui.log->setReadOnly(true);
    m_ui.log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.log, &QWidget::customContextMenuRequested, this, &OutputStrip::showLogMenu);
    followNewestLine();
}

// The log shows its newest line as lines come and as it is resized, until the user scrolls up; scrolled back
// to the end, it follows again.
void OutputStrip::followNewestLine()
{
    QScrollBar *scroll = m_ui.log->verticalScrollBar();
    // With a maximum of 120, a value of 120 keeps following, and scrolling up to 80 stops it.
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { m_followLog = value >= scroll->maximum(); });
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
        // When lines or a resize raise the maximum, say from 120 to 140, a following log jumps to
        // 140. The valueChanged that this causes sees the value equal to the maximum, so following
        // goes on.
        if (m_followLog)
            scroll->setValue(maximum);
    });
}

void OutputStrip::chooseOutputDirectory()
{
    QFileDialog chooser(nullptr, QString(), QString(), QString());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancel or an empty selection leaves the field as it was; otherwise the first chosen folder
    // goes in.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    m_ui.outputDirectory->setText(chooser.selectedFiles().first());
}

OutputChoice OutputStrip::outputChoice() const
{
    // The directory text is taken as typed, without checking that it exists.
    return OutputChoice{m_ui.toOutputDirectory->isChecked(), m_ui.outputDirectory->text()};
}

void OutputStrip::setOutputDirectory(const QString &path)
{
    m_ui.outputDirectory->setText(path);
}

void OutputStrip::logLine(const QString &html)
{
    m_ui.log->append(html);
}

void OutputStrip::logLongRun(const std::function<void(const LogLine &logLine)> &run)
{
    // Drawing stops for the whole run. The inner block ends the StatusLogBatch, after its cursor
    // is copied out, before drawing resumes.
    m_ui.log->setUpdatesEnabled(false);
    QTextCursor logCursor;
    {
        StatusLogBatch log(m_ui.log->document(), m_ui.log->textCursor());
        run([&log](const QString &line) { log.append(line); });
        logCursor = log.logCursor();
    }
    m_ui.log->setUpdatesEnabled(true);
    // As QTextEdit::append does: a log that follows its newest line takes its cursor there too.
    if (m_followLog) {
        m_ui.log->setTextCursor(logCursor);
        m_ui.log->verticalScrollBar()->setValue(m_ui.log->verticalScrollBar()->maximum());
    }
}

void OutputStrip::showLogMenu(const QPoint &position)
{
    // The menu from createStandardContextMenu belongs to the caller, hence the delete after exec.
    QMenu *menu = m_ui.log->createStandardContextMenu(position);
    // The path is read from the text block under the click. An empty result disables the action;
    // otherwise the action opens the folder holding that path with the desktop's file handler.
    const QString saved = savedToPath(m_ui.log->cursorForPosition(position).block().text());
    QAction *open = menu->addAction(QStringLiteral("Open containing folder"), this, [saved]() {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(saved).absolutePath()));
    });
    open->setEnabled(!saved.isEmpty());
    menu->exec(m_ui.log->viewport()->mapToGlobal(position));
    delete menu;
}

void OutputStrip::restorePlaces(const RememberedPlaces &places)
{
    if (places.hasOutputChoice)
        (places.outputToDirectory ? m_ui.toOutputDirectory : m_ui.toSourceFolder)->setChecked(true);
    // Only a null directory leaves the field as it is.
    if (!places.outputDirectory.isNull())
        m_ui.outputDirectory->setText(places.outputDirectory);
}

void OutputStrip::rememberPlaces(RememberedPlaces &places) const
{
    // This is false when neither radio is checked, so restorePlaces then leaves the form's own
    // check in place.
    places.hasOutputChoice = m_ui.toOutputDirectory->isChecked() || m_ui.toSourceFolder->isChecked();
    places.outputToDirectory = m_ui.toOutputDirectory->isChecked();
    places.outputDirectory = m_ui.outputDirectory->text();
}
