#ifndef KESTRIN_TESTS_ATTRIBUTEROWS_H
#define KESTRIN_TESTS_ATTRIBUTEROWS_H

// Qt
#include <QLineEdit>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcvrlo.h"
#include "dcmtk/dcmdata/dcvrobow.h"

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestrintreeview.h"
#include "tests/dicomfixtures.h"

// A file with every kind of attribute row and the means to find a row of the tree, for the tests of the
// attribute tree, its view and its search.
namespace attributerows {

inline QKestrinTreeView *tree(MainWindow *window)
{
    return window->findChild<QKestrinTreeView *>("treeParse");
}

inline QStandardItemModel *model(MainWindow *window)
{
    return qobject_cast<QStandardItemModel *>(tree(window)->model());
}

inline DcmItem *addItem(DcmItem &parent, const DcmTagKey &sequenceTag)
{
    DcmItem *item = nullptr;
    parent.findOrCreateSequenceItem(sequenceTag, item, -2);
    return item;
}

inline void insertPrivate(DcmItem &item, Uint16 element, DcmEVR vr, const Uint8 *bytes, Uint32 length)
{
    auto *value = new DcmOtherByteOtherWord(DcmTag(0x0009, element, vr));
    value->putUint8Array(bytes, length);
    item.insert(value);
}

// Writes a file with multi-valued strings and numbers, an empty element, OB, OW and UN values, an unknown
// private tag, pixel data and sequences nested two levels deep: (0008,1115) holds two items, the first
// with the sequence (0008,1140) of one item. Returns the library's condition text.
inline QString writeRichFile(const QString &path, bool withMetaHeader = true)
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_ImageType, "ONE\\TWO\\THREE");
    dataset->putAndInsertString(DCM_StudyDate, "");
    const Uint16 us[] = {1, 2, 3};
    dataset->putAndInsertUint16Array(DCM_AcquisitionMatrix, us, 3);
    const Sint16 ss[] = {-5, 7};
    dataset->putAndInsertSint16Array(DCM_VerticesOfTheRegion, ss, 2);
    const Uint32 ul[] = {4000000000u, 2};
    dataset->putAndInsertUint32Array(DCM_SimpleFrameList, ul, 2);
    DcmElement *sl = DcmItem::newDicomElement(DCM_RationalNumeratorValue);
    sl->putSint32(-70000, 0);
    sl->putSint32(12, 1);
    dataset->insert(sl);
    const Uint8 ob[] = {0xab, 0xcd};
    dataset->putAndInsertUint8Array(DCM_EncapsulatedDocument, ob, 2);
    const Uint16 ow[] = {0x1234, 0x5678};
    dataset->putAndInsertUint16Array(DCM_RedPaletteColorLookupTableData, ow, 2);
    auto *creator = new DcmLongString(DcmTag(0x0009, 0x0010, EVR_LO));
    creator->putString("KESTRIN TEST");
    dataset->insert(creator);
    const Uint8 un[] = {'H', 'E', 'L', 'L', 'O', 0, 'W', 'O'};
    insertPrivate(*dataset, 0x1010, EVR_UN, un, 8);
    insertPrivate(*dataset, 0x1011, EVR_OB, ob, 2);

    DcmItem *first = addItem(*dataset, DCM_ReferencedSeriesSequence);
    first->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3");
    DcmItem *nested = addItem(*first, DCM_ReferencedImageSequence);
    nested->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3");
    DcmItem *second = addItem(*dataset, DCM_ReferencedSeriesSequence);
    second->putAndInsertString(DCM_SeriesInstanceUID, "4.5");
    fixtures::addMonochromeImage(*dataset, 4, 4);
    return fixtures::writeFile(path, *dataset, EXS_LittleEndianExplicit, withMetaHeader);
}

// Shows the window, makes it the active one (the tree's editors need focus) and opens the rich file
// written to path. Returns false when the window did not become active or the file could not be written.
inline bool showWithRichFile(MainWindow *window, const QString &path)
{
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window) || writeRichFile(path) != QLatin1String("Normal"))
        return false;
    window->parseFile(path);
    return true;
}

// The six cells of a row. path: a tag text for a top-level row; "/" and a row index or tag text steps
// down one level, as in "(0008,1115)/0/(0008,1140)" for the nested sequence in the first item. Empty when
// there is no such row.
inline QList<QStandardItem *> rowAt(QStandardItemModel *model, const QString &path)
{
    QList<QStandardItem *> row;
    QStandardItem *parent = model->invisibleRootItem();
    for (const QString &step : path.split('/')) {
        int found = -1;
        if (step.startsWith('(')) {
            for (int r = 0; r < parent->rowCount() && found < 0; ++r)
                if (parent->child(r, 0)->text() == step)
                    found = r;
        } else {
            found = step.toInt();
        }
        if (found < 0 || found >= parent->rowCount())
            return {};
        row.clear();
        // A cell the rows left out (AttributeModel) is made here, as the model makes it on a write.
        for (int column = 0; column < parent->columnCount(); ++column)
            row << model->itemFromIndex(model->index(found, column, parent->index()));
        parent = row.first();
    }
    return row;
}

// Edits a cell as a user does: double-click, select all, delete, type text, then finish with Return or
// Escape. Returns false when no editor opened.
inline bool editCell(QTreeView *tree, const QModelIndex &index, const QString &text,
                     Qt::Key finish = Qt::Key_Return)
{
    tree->scrollTo(index);
    // A double click reaches a widget as press, release and a double-click event in place of the second
    // press.
    const QPoint point = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
    auto *editor = qobject_cast<QLineEdit *>(tree->indexWidget(index));
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, finish);
    // The delegate commits and closes the editor through a queued call.
    QCoreApplication::processEvents();
    return true;
}

// Types text into the Value cell of the row at path (as for rowAt) as the user does, also text that no key
// of a keyboard gives: the editor opened on it, the whole text replaced, Return. Fails the test when no
// editor opens or the cell does not take the mark of an edit.
inline void typeValue(MainWindow *window, const QString &path, const QString &text)
{
    QTreeView *view = tree(window);
    const QList<QStandardItem *> row = rowAt(model(window), path);
    QVERIFY2(row.size() == 6, qPrintable(path));
    const QModelIndex value = row[5]->index();
    view->scrollTo(value);
    view->setCurrentIndex(value);
    static_cast<QAbstractItemView *>(view)->edit(value);
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(value));
    if (!editor)
        editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY2(editor, qPrintable(path));
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return); // the delegate commits from the event loop
    QTRY_COMPARE(row[5]->text(), text);
    QCOMPARE(row[5]->foreground().color(), QColor(Qt::red));
}

} // namespace attributerows

#endif // KESTRIN_TESTS_ATTRIBUTEROWS_H
