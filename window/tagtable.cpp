// BatchPane: the tag table of "Save All", its typed and deletion rows, its keys, and its table files.
#include "window/batchpane.h"

// Qt
#include <QFileDialog>
#include <QFont>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

// Kestrin
#include "engine/attributes/tagpath.h"
#include "engine/attributes/treelayout.h"
#include "engine/batch/batchcommand.h"
#include "engine/batch/tablelines.h"
#include "window/selectedrows.h"

// Appends after any rows already in the table, in the order of edits: a deletion becomes a marked
// deletion row, any other edit a plain row with the tag in column 0 and the value in column 1.
void BatchPane::addToTagTable(const QList<AttributeEdit> &edits)
{
    for (const AttributeEdit &edit : edits) {
        if (edit.isDeletion()) {
            addDeletionRow(edit.tag);
            continue;
        }
        // The row count is the index one past the last row, so setItem there grows the model by
        // one row.
        const int row = m_modifyTagsModel->rowCount();
        m_modifyTagsModel->setItem(row, 0, new QStandardItem(edit.tag));
        m_modifyTagsModel->setItem(row, 1, new QStandardItem(edit.value));
    }
}

namespace {

// A deletion row shows the mark's colours, its tag struck through, and in place of a value a text that no
// value of the attribute could be mistaken for; the value cell cannot be edited.
QList<QStandardItem *> deletionRowCells(const QString &tagOrPath)
{
    // Only the tag cell carries DeleteMarkRole; isDeletionRow reads it there, so tagTableEdits
    // turns the row back into a deletion however the value cell reads.
    auto *tag = new QStandardItem(tagOrPath);
    tag->setData(true, DeleteMarkRole);
    QFont struck;
    struck.setStrikeOut(true);
    tag->setFont(struck);
    auto *value = new QStandardItem(QString::fromLatin1(AttributeEdit::DeletionText));
    value->setEditable(false);
    QFont italic;
    italic.setItalic(true);
    value->setFont(italic);
    for (QStandardItem *cell : {tag, value}) {
        cell->setBackground(QColor(Qt::yellow));
        cell->setForeground(QColor(Qt::red));
        cell->setToolTip(QStringLiteral("\"Save All\" removes this attribute from every file"));
    }
    return {tag, value};
}

// The Tag cell's editor. A tag, keyword or path that names nothing a file could take is not stored: refused
// gets it with the reason, and the next editor opened on that cell starts from the refused text, so that a
// typing slip is corrected, not typed again.
class TagCellDelegate : public QStyledItemDelegate
{
public:
    using Refused = std::function<void(const QModelIndex &cell, const QString &text, const QString &problem)>;

    // refused is called from setModelData with the cell, the trimmed text and the problem whenever
    // a typed text is not stored.
    TagCellDelegate(Refused refused, QObject *parent)
        : QStyledItemDelegate(parent), m_refused(std::move(refused))
    {
    }

    // Only the first editor opened on the refused cell starts from the refused text; clearing
    // m_refusedCell here makes every later editor show the model's text again.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && m_refusedCell.isValid() && m_refusedCell == index) {
            line->setText(m_refusedText);
            m_refusedCell = QPersistentModelIndex();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // Empty text skips the check and goes to the model like any valid text. Non-empty text is
    // checked with tagPathProblem; a refused text leaves the model unchanged.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        const QString text = line ? line->text().trimmed() : QString();
        const QString problem = text.isEmpty() ? QString() : tagPathProblem(text);
        if (problem.isEmpty()) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        m_refusedCell = index;
        m_refusedText = text;
        m_refused(index, text, problem);
    }

private:
    Refused m_refused;
    // Mutable because both overrides are const. A persistent index follows the row if rows move
    // and turns invalid if it is removed, so a removed row is never matched.
    mutable QPersistentModelIndex m_refusedCell;
    mutable QString m_refusedText;
};

// A missing item reads as empty text, so a row filled in only partly still yields an edit.
QString cellText(const QStandardItemModel &model, int row, int column)
{
    const QStandardItem *item = model.item(row, column);
    return item ? item->text() : QString();
}

// Reads the mark on column 0 only; a row without a tag item counts as a typed row.
bool isDeletionRow(const QStandardItemModel &model, int row)
{
    const QStandardItem *tag = model.item(row, 0);
    return tag && tag->data(DeleteMarkRole).toBool();
}

} // namespace

// One edit per row, in table order; a deletion row contributes its tag text only.
QList<AttributeEdit> BatchPane::tagTableEdits() const
{
    QList<AttributeEdit> edits;
    for (int row = 0; row < m_modifyTagsModel->rowCount(); ++row) {
        if (isDeletionRow(*m_modifyTagsModel, row))
            edits << AttributeEdit::deletion(cellText(*m_modifyTagsModel, row, 0));
        else
            edits << AttributeEdit{cellText(*m_modifyTagsModel, row, 0), cellText(*m_modifyTagsModel, row, 1)};
    }
    return edits;
}

// Two empty cells so the value column has an item to edit too; the tag cell becomes current and
// its editor opens at once.
void BatchPane::addTypedRow()
{
    const int row = m_modifyTagsModel->rowCount();
    m_modifyTagsModel->appendRow({new QStandardItem(), new QStandardItem()});
    m_ui.tagTable->setCurrentIndex(m_modifyTagsModel->index(row, 0));
    m_ui.tagTable->edit(m_modifyTagsModel->index(row, 0));
}

// A text that editTableText cannot produce leaves the file untouched. QSaveFile writes elsewhere
// and replaces the chosen file only on commit, so a short write or failed open leaves any earlier
// table in place; the first failure's errorString is reported.
void BatchPane::saveTagTable()
{
    const QString path = QFileDialog::getSaveFileName(m_window, QStringLiteral("Save Tag Table"), QString(),
                                                      QStringLiteral("Tag tables (*.tsv *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    const QByteArray text = editTableText(tagTableEdits(), &error);
    QSaveFile file(path);
    if (error.isEmpty() && !(file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()))
        error = file.errorString();
    if (!error.isEmpty())
        QMessageBox::warning(m_window, QStringLiteral("Save Tag Table"),
                             QStringLiteral("The table was not saved: %1").arg(error));
}

// Every tag is checked before the table changes, stopping at the first problem; rows count from 1,
// so a bad third edit reads "row 3". Only a fully valid table replaces the old rows.
void BatchPane::loadTagTable()
{
    const QString path = QFileDialog::getOpenFileName(m_window, QStringLiteral("Load Tag Table"), QString(),
                                                      QStringLiteral("Tag tables (*.tsv *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    const QList<AttributeEdit> edits = readEditTable(path, &error);
    // A tag no file could take is refused here, as where it is typed, not in every file at "Save All".
    for (int row = 0; row < edits.size() && error.isEmpty(); ++row) {
        const QString problem = tagPathProblem(edits[row].tag);
        if (!problem.isEmpty())
            error = QStringLiteral("row %1, \"%2\": %3").arg(row + 1).arg(edits[row].tag, problem);
    }
    if (!error.isEmpty()) {
        QMessageBox::warning(m_window, QStringLiteral("Load Tag Table"),
                             QStringLiteral("The table was not loaded: %1").arg(error));
        return;
    }
    m_modifyTagsModel->removeRows(0, m_modifyTagsModel->rowCount());
    addToTagTable(edits);
}

// Tells why a tag, keyword or path was not taken into the table, where it was typed or given.
void BatchPane::refuseTag(const QString &title, const QString &text, const QString &problem)
{
    // The problem text gets a capital first letter and a full stop: a problem "abc" shows as
    // "Abc.".
    QMessageBox box(QMessageBox::Warning, title, QStringLiteral("\"%1\" is not taken.").arg(text),
                    QMessageBox::Ok, m_window);
    box.setInformativeText(problem.left(1).toUpper() + problem.mid(1) + QLatin1Char('.'));
    box.exec();
}

void BatchPane::setupTagTable()
{
    // The message waits until the editor has closed: a question box inside its commit would commit again.
    m_ui.tagTable->setItemDelegateForColumn(
        0, new TagCellDelegate(
               [this](const QModelIndex &cell, const QString &text, const QString &problem) {
                   // The row may be removed before the zero-delay timer fires; the persistent
                   // index then turns invalid and only the message shows.
                   const QPersistentModelIndex refused(cell);
                   QTimer::singleShot(0, this, [this, refused, text, problem]() {
                       refuseTag(QStringLiteral("Tag table"), text, problem);
                       if (!refused.isValid())
                           return;
                       // Reopening the editor on the refused cell lets setEditorData fill in the
                       // refused text for correction.
                       m_ui.tagTable->setCurrentIndex(refused);
                       m_ui.tagTable->edit(refused);
                   });
               },
               this));
    // WidgetShortcut: Delete removes rows only while the table itself has focus.
    auto *remove = new QShortcut(QKeySequence::Delete, m_ui.tagTable);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &BatchPane::removeSelectedTagRows);
    m_ui.tagTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew on each request, so its enabled state matches the selection at that
    // moment.
    connect(m_ui.tagTable, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu menu(m_window);
        menu.addAction(QStringLiteral("Add deletion row"), this, [this]() {
            bool ok = false;
            const QString tag =
                QInputDialog::getText(m_window, QStringLiteral("Add deletion row"),
                                      QStringLiteral("Tag, keyword or path to delete in every file:"),
                                      QLineEdit::Normal, QString(), &ok);
            // Cancelling or giving only spaces adds nothing and shows no message.
            const QString text = tag.trimmed();
            if (!ok || text.isEmpty())
                return;
            const QString problem = tagPathProblem(text);
            if (problem.isEmpty())
                addDeletionRow(text);
            else
                refuseTag(QStringLiteral("Add deletion row"), text, problem);
        });
        menu.addAction(QStringLiteral("Add row"), this, &BatchPane::addTypedRow);
        menu.addAction(QStringLiteral("Save Table..."), this, &BatchPane::saveTagTable);
        menu.addAction(QStringLiteral("Load Table..."), this, &BatchPane::loadTagTable);
        QAction *removeRows =
            menu.addAction(QStringLiteral("Remove rows"), this, &BatchPane::removeSelectedTagRows);
        // Shows Delete beside the entry; outside the menu the QShortcut above handles the key.
        removeRows->setShortcut(QKeySequence::Delete);
        // With no selection there are no rows to remove, so the entry is greyed out.
        removeRows->setEnabled(m_ui.tagTable->selectionModel()->hasSelection());
        menu.exec(m_ui.tagTable->viewport()->mapToGlobal(position));
    });
}

// Always appended at the end, after typed and loaded rows.
void BatchPane::addDeletionRow(const QString &tagOrPath)
{
    m_modifyTagsModel->appendRow(deletionRowCells(tagOrPath));
}

// Removes each row that has any selected cell, from the bottom up.
void BatchPane::removeSelectedTagRows()
{
    removeSelectedRows(*m_modifyTagsModel, *m_ui.tagTable->selectionModel());
}
