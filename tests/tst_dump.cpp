// Qt
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"

// Kestrin
#include "window/mainwindow.h"
#include "engine/batch/dumpformat.h"
#include "tests/attributerows.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/tmpfs.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

// "Dump to text file": the fixed-width line format, and the dump of the open file's tree into the output
// directory under the name the user confirms.
class TestDump : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void dumpsTopLevelRowsOnly();
    void dumpsOpenFileWithUnsavedEdits();
    void cancelWritesNothing();
    void noFileLoadedDumpsEmptyFile();
    void asksBeforeReplacing_data();
    void asksBeforeReplacing();
    void neverReplacesOpenOrListedFile_data();
    void neverReplacesOpenOrListedFile();
    void failuresAreLogged_data();
    void failuresAreLogged();
    void dumpTargets_data();
    void dumpTargets();
    void questionNamesTheLinkedFile();
    void fullDiskIsLogged();

private:
    // The answering callbacks fill this while the dump runs, and the test reads it after clickDump
    // returns. A shared_ptr keeps it alive for the callback that holds it.
    struct Prompt
    {
        bool shown = false;
        QString title;
        QString label;
        QString proposed;
    };
    // Answers the name prompt of the next dump with name, or cancels it when name is null.
    std::shared_ptr<Prompt> answerPrompt(const QString &name);
    // Answers the replace question that follows the name prompt with answer, if it comes within five seconds;
    // the prompt's label gets its text, proposed its default button's text.
    std::shared_ptr<Prompt> answerReplaceQuestion(QMessageBox::StandardButton answer);
    void clickDump();
    QStringList folderEntries() const;
};

void TestDump::init()
{
    // The test folder and the window must both be ready before any test runs. The dumps below are
    // expected in m_dir's folder unless a test changes the directory field.
    QVERIFY(makeFolder({}, "."));
    QVERIFY(openWindow()); // the output directory field starts with the working folder
}

void TestDump::cleanup()
{
    // The timers from answerReplaceQuestion are children of this object. A timer still polling
    // when a test ends would otherwise fire during the next test.
    qDeleteAll(findChildren<QTimer *>()); // a question poll that found nothing to answer
    tearDown();
}

std::shared_ptr<TestDump::Prompt> TestDump::answerPrompt(const QString &name)
{
    auto prompt = std::make_shared<Prompt>();
    testutil::answerNextModal([prompt, name](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        // A modal that is not an input dialog is returned from unanswered, so the replace question
        // is left to answerReplaceQuestion.
        if (!dialog)
            return;
        prompt->shown = true;
        prompt->title = dialog->windowTitle();
        prompt->label = dialog->labelText();
        // The text value is read before setTextValue, so proposed holds the name the program
        // suggested.
        prompt->proposed = dialog->textValue();
        // A null name cancels the prompt. An empty but non-null name, such as the "" row in
        // failuresAreLogged, is accepted as typed.
        if (name.isNull()) {
            dialog->reject();
        } else {
            dialog->setTextValue(name);
            dialog->accept();
        }
    });
    return prompt;
}

std::shared_ptr<TestDump::Prompt> TestDump::answerReplaceQuestion(QMessageBox::StandardButton answer)
{
    // Polls for a question box in particular: the name prompt comes first and is answered elsewhere.
    auto question = std::make_shared<Prompt>();
    auto *timer = new QTimer(this);
    // 250 ticks of 20 ms each give up after 5000 ms, the five seconds the declaration promises.
    auto remaining = std::make_shared<int>(250);
    connect(timer, &QTimer::timeout, timer, [timer, question, answer, remaining]() {
        // The active modal may be the name prompt or nothing yet; only a QMessageBox is answered.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            question->shown = true;
            question->label = box->text();
            // The default button is recorded before clicking, since tests check that it is No.
            question->proposed = box->defaultButton()->text();
            box->button(answer)->click();
        }
        // The timer stops once it has answered or run out. It is deleted later because it is the
        // sender of the slot call that is running.
        if (box || --*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
    return question;
}

void TestDump::clickDump()
{
    // The click is a real mouse click on the button found by object name. The modals it opens are
    // answered by callbacks set up beforehand.
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnDumpToFile"), Qt::LeftButton);
}

QStringList TestDump::folderEntries() const
{
    // Hidden entries are included, so a file named ".txt" counts and a leftover hidden file would
    // be seen.
    return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestDump::lineFormat_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("line");

    // Descriptions are padded to 40 columns.
    const QString desc40 = QString("Patient's Name").leftJustified(40);
    // The tag column is 15 wide: "(0010,0010)" has 11 characters, plus 4 blanks. VR is 5 wide and
    // length 8 wide, each followed by " | ", and every line ends with CRLF.
    QTest::newRow("tag of 11 characters gets 4 blanks")
        << QStringList{"(0010,0010)", "PN", "8", "Patient's Name", "", "Doe^John"}
        << "(0010,0010)     | PN    | 8        | " + desc40 + " | Doe^John\r\n";
    // The fifth cell, Original Value, never appears; only the sixth is written.
    QTest::newRow("Original Value is left out")
        << QStringList{"(0010,0010)", "PN", "8", "Patient's Name", "Doe^John", "Roe^Jane"}
        << "(0010,0010)     | PN    | 8        | " + desc40 + " | Roe^Jane\r\n";
    const QString longDesc = QString("D").repeated(45);
    // Cells wider than their column push the rest to the right instead of being cut. "LONGVR"
    // takes 6 characters and "123456789" takes 9.
    QTest::newRow("longer texts are written whole")
        << QStringList{"(0008,0008)x", "LONGVR", "123456789", longDesc, "", "A/B"}
        << "(0008,0008)x    | LONGVR | 123456789 | " + longDesc + " | A/B\r\n";
    // Even all-empty cells give the padded columns and a final " | " before CRLF.
    QTest::newRow("empty cells") << QStringList{"", "", "", "", "", ""}
                                 << QString(15, ' ') + " | " + QString(5, ' ') + " | " + QString(8, ' ') +
                                        " | " + QString(40, ' ') + " | \r\n";
    // The last cell is neither padded nor trimmed, so its trailing blanks stay.
    QTest::newRow("value not filled, kept as it is")
        << QStringList{"(0010,0010)", "PN", "8", "Patient's Name", "", QString::fromUtf8("M\xc3\xbcller  ")}
        << "(0010,0010)     | PN    | 8        | " + desc40 + " | " + QString::fromUtf8("M\xc3\xbcller  ") +
               "\r\n";
}

void TestDump::lineFormat()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, line);
    QCOMPARE(dumpLine(cells), line);
}

void TestDump::dumpsTopLevelRowsOnly()
{
    // The model has six columns, like the window's. The child row under the sequence must not be
    // dumped, and the row with only a tag gets empty cells for the rest.
    QStandardItemModel model(0, 6);
    model.appendRow({new QStandardItem("(0008,1115)"), new QStandardItem("SQ"), new QStandardItem("0"),
                     new QStandardItem("Referenced Series Sequence"), new QStandardItem(),
                     new QStandardItem()});
    model.item(0, 0)->appendRow({new QStandardItem("(fffe,e000)"), new QStandardItem("NA")});
    model.appendRow({new QStandardItem("(0010,0010)")}); // a row with cells missing

    const QString dump = attributeDump(model);

    QCOMPARE(dump, dumpLine({"(0008,1115)", "SQ", "0", "Referenced Series Sequence", "", ""}) +
                       dumpLine({"(0010,0010)", "", "", "", "", ""}));
}

void TestDump::dumpsOpenFileWithUnsavedEdits()
{
    const QString source = m_dir->filePath("IM0001.dcm");
    // The written file starts with the meta header, as the check on the first line expects.
    QCOMPARE(attributerows::writeRichFile(source), QString("Normal"));
    QVERIFY(windowactions::openByClick(m_window, source));
    QStandardItemModel *model = attributerows::model(m_window);
    // An edit not saved: the dump writes the cell's current text.
    const QString edited = QString::fromUtf8("M\xc3\xbcller^J\xc3\xb6rg");
    const QList<QStandardItem *> name = attributerows::rowAt(model, "(0010,0010)");
    // Original Value gets a text that must not appear, and Value gets the edited text. This shows
    // that the dump reads the model, not the file.
    name[4]->setText("Doe^John");
    name[5]->setText(edited);
    auto prompt = answerPrompt("dump.txt");

    clickDump();

    QVERIFY(prompt->shown);
    QCOMPARE(prompt->title, QString("Dump file name"));
    QCOMPARE(prompt->label, QString("Filename(*.txt) : "));
    // The suggested name is the open file's name with ".txt" appended.
    QCOMPARE(prompt->proposed, QString("IM0001.dcm.txt"));
    const QByteArray bytes = fixtures::readAll(m_dir->filePath("dump.txt"));
    const QString text = QString::fromUtf8(bytes);
    // Re-encoding the decoded text gives the same bytes only if the file was valid UTF-8.
    QCOMPARE(text.toUtf8(), bytes); // UTF-8 throughout
    QVERIFY(text.endsWith("\r\n"));
    // Dropping the final CRLF before splitting gives one line for each top-level row.
    const QStringList lines = text.left(text.size() - 2).split("\r\n");
    QCOMPARE(lines.size(), model->rowCount());
    // There is no bare LF anywhere; every line break is CRLF.
    QVERIFY(!text.contains(QRegularExpression("[^\r]\n")));
    // The length and description cells come from the model, padded to 8 and 40 as in lineFormat.
    const QString nameLine = "(0010,0010)     | PN    | " + name[2]->text().leftJustified(8) + " | " +
                             name[3]->text().leftJustified(40) + " | " + edited;
    QVERIFY2(lines.contains(nameLine), qPrintable(text));
    QVERIFY(!text.contains("Doe^John"));    // neither the loaded value nor "Original Value"
    QVERIFY(!text.contains("(fffe,e000)")); // nothing from inside sequences
    QVERIFY(lines.first().startsWith("(0002,"));
    QCOMPARE(windowactions::logLines(m_window), QStringList{"Dump written to " + m_dir->filePath("dump.txt")});
}

void TestDump::cancelWritesNothing()
{
    const QStringList before = folderEntries();
    // A null name makes the prompt be cancelled.
    auto prompt = answerPrompt(QString());

    clickDump();

    QVERIFY(prompt->shown);
    // After a cancel, nothing is written and nothing is logged.
    QCOMPARE(folderEntries(), before);
    QVERIFY(windowactions::logLines(m_window).isEmpty());
}

void TestDump::noFileLoadedDumpsEmptyFile()
{
    // With no file open, the prompt proposes just ".txt"; accepting it writes an empty file of
    // that name.
    auto prompt = answerPrompt(".txt");

    clickDump();

    QCOMPARE(prompt->proposed, QString(".txt"));
    QCOMPARE(folderEntries(), QStringList{".txt"});
    QCOMPARE(fixtures::readAll(m_dir->filePath(".txt")), QByteArray());
}

void TestDump::asksBeforeReplacing_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

// A file of the name the user gives is replaced only when the user agrees (No is the default), and then
// only once the dump is complete.
void TestDump::asksBeforeReplacing()
{
    QFETCH(bool, replace);
    // A file named "dump" already exists, holding "old".
    QFile existing(m_dir->filePath("dump"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    auto *model = attributerows::model(m_window);
    // The row is appended to the model directly, so the expected dump is exactly this one line.
    model->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem("PN"), new QStandardItem("8"),
                      new QStandardItem("Patient's Name"), new QStandardItem(), new QStandardItem("X")});
    answerPrompt("dump");
    // The answer is armed before the click, because the question appears while clickDump is still
    // running.
    auto question = answerReplaceQuestion(replace ? QMessageBox::Yes : QMessageBox::No);

    clickDump();

    QVERIFY(question->shown);
    QCOMPARE(question->label, m_dir->filePath("dump") + " exists. Replace it?");
    // No is the default button, so pressing Enter would keep the file.
    QCOMPARE(question->proposed, QString("&No"));
    // Either way only "dump" is left in the folder; no other file stays behind.
    QCOMPARE(folderEntries(), QStringList{"dump"});
    if (replace) {
        QCOMPARE(QString::fromUtf8(fixtures::readAll(m_dir->filePath("dump"))),
                 dumpLine({"(0010,0010)", "PN", "8", "Patient's Name", "", "X"}));
        QCOMPARE(windowactions::logLines(m_window), QStringList{"Dump written to " + m_dir->filePath("dump")});
    } else {
        QCOMPARE(fixtures::readAll(m_dir->filePath("dump")), QByteArray("old"));
        QCOMPARE(windowactions::logLines(m_window),
                 QStringList{"Dump not written: " + m_dir->filePath("dump") +
                             ": a file of that name exists and is kept"});
    }
}

void TestDump::neverReplacesOpenOrListedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the open file") << "open.dcm"
                                   << "it is the open file";
    QTest::newRow("the open file by another name") << "alias.dcm"
                                                   << "it is the open file";
    QTest::newRow("a file of the batch list") << "listed.dcm"
                                              << "it is in the batch list";
}

// The open file and the files of the batch list are sources: the dump never replaces them, not even when
// the user would agree, and asks nothing.
void TestDump::neverReplacesOpenOrListedFile()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString open = m_dir->filePath("open.dcm");
    const QString listed = m_dir->filePath("listed.dcm");
    QCOMPARE(fixtures::writeBasicFile(open), QString("Normal"));
    QCOMPARE(fixtures::writeBasicFile(listed), QString("Normal"));
    // alias.dcm is a symbolic link to the open file, so the open file is recognised by its target,
    // not by its name.
    QVERIFY(QFile::link(open, m_dir->filePath("alias.dcm")));
    const QByteArray openBytes = fixtures::readAll(open);
    const QByteArray listedBytes = fixtures::readAll(listed);
    QVERIFY(windowactions::openByClick(m_window, open));
    // listed.dcm becomes a source by joining the batch list, without being opened.
    m_window->addToBatchList({listed});
    answerPrompt(name);
    // Yes is armed so that a question, if one were asked, would replace the file. question->shown
    // staying false proves that none was asked.
    auto question = answerReplaceQuestion(QMessageBox::Yes);

    clickDump();

    QVERIFY(!question->shown);
    QCOMPARE(windowactions::logLines(m_window),
             QStringList{"Dump not written: " + m_dir->filePath(name) + ": " + reason});
    // Both source files keep their original bytes.
    QCOMPARE(fixtures::readAll(open), openBytes);
    QCOMPARE(fixtures::readAll(listed), listedBytes);
}

void TestDump::failuresAreLogged_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing folder") << "missing"
                                    << "dump.txt"
                                    << "does not exist";
    // An empty folder column leaves the directory field empty instead of naming a path.
    QTest::newRow("empty folder field") << ""
                                        << "dump.txt"
                                        << "no output directory";
    QTest::newRow("empty name") << "."
                                << ""
                                << "no file name";
    // For a name that is a folder, the only check is that the log line names "sub".
    QTest::newRow("name of a folder") << "."
                                      << "sub"
                                      << "sub";
}

void TestDump::failuresAreLogged()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // "sub" is made for every row, so it is counted in before and must still be empty afterwards.
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    const QStringList before = folderEntries();
    // Non-empty folders are made into paths inside the test folder.
    m_window->findChild<QLineEdit *>("editSaveDir")->setText(folder.isEmpty() ? "" : m_dir->filePath(folder));
    answerPrompt(name);

    clickDump();

    const QStringList lines = windowactions::logLines(m_window);
    // Exactly one log line is expected, beginning "Dump not written: " and containing the reason.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("Dump not written: "), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(reason), qPrintable(lines.first()));
    QCOMPARE(folderEntries(), before);
    QCOMPARE(QDir(m_dir->filePath("sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestDump::dumpTargets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file"); // where the dump would go
    // This is the expected value of needsConsent().
    QTest::addColumn<bool>("consent");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a new name") << "new.txt"
                                << "new.txt" << false << "";
    QTest::newRow("a text file") << "notes.txt"
                                 << "notes.txt" << true << "";
    QTest::newRow("a link to a text file") << "to-notes.txt"
                                           << "notes.txt" << true << "";
    // A link whose target is missing still needs consent, and the target is the missing file.
    QTest::newRow("a link that leads nowhere") << "to-nowhere.txt"
                                               << "nowhere.txt" << true << "";
    QTest::newRow("a DICOM file") << "image.dcm"
                                  << "image.dcm" << true << "it is a DICOM file";
    QTest::newRow("a DICOM file without meta information") << "bare.dcm"
                                                           << "bare.dcm" << true << "it is a DICOM file";
    // The refusal names the final DICOM file; the test fills %1 with the folder's path below.
    QTest::newRow("a link to a DICOM file")
        << "to-image.txt"
        << "image.dcm" << true << "it leads to the DICOM file %1/image.dcm";
    QTest::newRow("links to links to a DICOM file")
        << "to-to-image.txt"
        << "image.dcm" << true << "it leads to the DICOM file %1/image.dcm";
    // A link to itself stays its own target, needs no consent and is refused.
    QTest::newRow("links in a loop") << "loop.txt"
                                     << "loop.txt" << false << "its symbolic links run in a loop";
}

// Where a dump goes when its name is a link, and what it never replaces.
void TestDump::dumpTargets()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(bool, consent);
    QFETCH(QString, refusal);
    const QDir dir(m_dir->path());
    QCOMPARE(fixtures::writeBasicFile(dir.filePath("image.dcm")), QString("Normal"));
    // bare.dcm is written in implicit little endian and must still count as a DICOM file.
    QCOMPARE(fixtures::writeBasicFile(dir.filePath("bare.dcm"), EXS_LittleEndianImplicit), QString("Normal"));
    QFile notes(dir.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("(0010,0010) | PN\r\n") > 0);
    notes.close();
    // The links are relative, so they resolve inside the test folder.
    QVERIFY(QFile::link("notes.txt", dir.filePath("to-notes.txt")));
    QVERIFY(QFile::link("nowhere.txt", dir.filePath("to-nowhere.txt")));
    QVERIFY(QFile::link("image.dcm", dir.filePath("to-image.txt")));
    QVERIFY(QFile::link("to-image.txt", dir.filePath("to-to-image.txt")));
    QVERIFY(QFile::link("loop.txt", dir.filePath("loop.txt")));

    const DumpTarget target = dumpTargetFor(dir.filePath(name), QString(), QStringList());

    // The check is that target.file points at the file the chain of links ends on.
    QCOMPARE(QFileInfo(target.file).absoluteFilePath(), dir.filePath(file));
    QCOMPARE(target.needsConsent(), consent);
    // Rows with %1 get the folder's path inserted before comparing.
    QCOMPARE(target.refusal, refusal.contains("%1") ? refusal.arg(m_dir->path()) : refusal);
}

// A name that is a link to a file: the question names the file that would be replaced, and Yes replaces
// that file's content, the link staying a link.
void TestDump::questionNamesTheLinkedFile()
{
    const QString notes = m_dir->filePath("notes.txt");
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    file.close();
    // dump.txt is a link by absolute path to notes.txt, which holds "old".
    QVERIFY(QFile::link(notes, m_dir->filePath("dump.txt")));
    answerPrompt("dump.txt");
    auto question = answerReplaceQuestion(QMessageBox::Yes);

    clickDump();

    QVERIFY(question->shown);
    QCOMPARE(question->label, m_dir->filePath("dump.txt") + " is a symbolic link to " + notes +
                                  ", which exists. Replace " + notes + "?");
    // The link itself survives; the dump was written through it.
    QVERIFY(QFileInfo(m_dir->filePath("dump.txt")).isSymLink());
    QCOMPARE(fixtures::readAll(notes), QByteArray()); // no file open: an empty dump
    // The log names the file that was written, not the link.
    QCOMPARE(windowactions::logLines(m_window), QStringList{"Dump written to " + notes});
}

// A dump that cannot be written whole says why in the log and leaves no file.
void TestDump::fullDiskIsLogged()
{
    QVERIFY(QDir(m_dir->path()).mkdir("full"));
    // ScopedTmpfs is given the folder and 64 * 1024 = 65536 bytes, so the dump can run out of room
    // there.
    const testutil::ScopedTmpfs disk(m_dir->filePath("full"), 64 * 1024);
    KESTRIN_REQUIRE_TMPFS(disk);
    QFile filler(m_dir->filePath("full/filler"));
    // Unbuffered, so each write reaches the filesystem and the loop sees when it is full.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // 4096-byte blocks are written until one writes nothing or fails, so no space is left for the
    // dump.
    while (filler.write(QByteArray(4096, 'x')) > 0) {
    }
    filler.close();
    auto *model = attributerows::model(m_window);
    model->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem("PN"), new QStandardItem("8"),
                      new QStandardItem("Patient's Name"), new QStandardItem(), new QStandardItem("X")});
    // The dump is aimed at the full folder.
    m_window->findChild<QLineEdit *>("editSaveDir")->setText(m_dir->filePath("full"));
    answerPrompt("dump.txt");

    clickDump();

    QCOMPARE(
        windowactions::logLines(m_window),
        QStringList{"Dump not written: " + m_dir->filePath("full/dump.txt") + ": No space left on device"});
    // Only the filler remains, so the partial dump file is gone.
    QCOMPARE(QDir(m_dir->filePath("full")).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

QTEST_MAIN(TestDump)
#include "tst_dump.moc"
