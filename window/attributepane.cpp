// MainWindow operations: undo and redo of the open file's edits, "Revert", deletion marks, "Add attribute",
// the value checks of the tree, the window title and the question about unsaved edits.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QUndoStack>

// DCMTK
#include "dcmtk/dcmdata/dctag.h"

// Kestrin
#include "window/eventhook.h"
#include "engine/workspace/windowtitle.h"
#include "engine/attributes/attributepath.h"
#include "engine/attributes/tagpath.h"
#include "engine/attributes/treelayout.h"
#include "window/undocommands.h"
#include "engine/attributes/valuecheck.h"

namespace {

ValueCheck checkRowValue(const QModelIndex &row, const QString &value, ValueOrigin origin)
{
    return checkValueText(row.siblingAtColumn(TagColumn).data().toString(),
                          row.siblingAtColumn(VrColumn).data().toString(), value, origin);
}

// Every row below parent, depth first.
void forEachRow(const QAbstractItemModel &model, const QModelIndex &parent,
                const std::function<void(const QModelIndex &)> &visit)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, TagColumn, parent);
        visit(index);
        forEachRow(model, index, visit);
    }
}

// The top-level position for a new attribute: after the meta rows and the attributes of lower tags.
int insertPosition(const QStandardItemModel &model, const QString &tagText)
{
    int position = 0;
    while (position < model.rowCount()) {
        const QModelIndex index = model.index(position, TagColumn);
        if (!isMetaRow(index) && index.data().toString().toLower() > tagText)
            break;
        ++position;
    }
    return position;
}

QStandardItem *cell(const QString &text, bool editable)
{
    auto *item = new QStandardItem(text);
    item->setEditable(editable);
    return item;
}

} // namespace

bool MainWindow::hasUnsavedEdits() const
{
    return !m_currentFile.isEmpty() && !m_undoStack->isClean();
}

void MainWindow::setupEditing()
{
    m_formTitle = windowTitle();
    m_undoStack = new QUndoStack(this);
    QAction *undo = m_undoStack->createUndoAction(this);
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undoStack->createRedoAction(this);
    // Ctrl+Shift+Z redoes everywhere, and the platform's own redo keys too, each bound once: Qt finds a key
    // bound twice to one action ambiguous and does nothing, and X11's redo key is Ctrl+Shift+Z itself.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(keys))
            redoKeys << keys;
    redo->setShortcuts(redoKeys);
    addActions({undo, redo});
    connect(m_undoStack, &QUndoStack::cleanChanged, this, [this]() { updateTitle(); });

    connect(ui->treeParse, &QKestrinTreeView::rowEdited, this, &MainWindow::recordRowEdit);
    ui->treeParse->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeParse, &QWidget::customContextMenuRequested, this, &MainWindow::showTreeMenu);
    // The search's hits point into rows; a row taken out by an undone "Add attribute" must not stay one.
    connect(m_attributeModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this]() {
        ui->treeParse->keyboardSearch(QString());
        ui->labelSearchCount->clear();
    });

    new EventHook(this, QEvent::Close, [this](QEvent *event) {
        if (settleUnsavedEdits())
            return false;
        event->ignore();
        return true;
    });
}

void MainWindow::updateTitle()
{
    setWindowTitle(windowTitleFor(m_formTitle, m_currentFile, hasUnsavedEdits()));
}

bool MainWindow::settleUnsavedEdits()
{
    if (!hasUnsavedEdits())
        return true;
    QMessageBox box(QMessageBox::Question, m_formTitle,
                    QStringLiteral("\"%1\" has unsaved edits.").arg(QFileInfo(m_currentFile).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Save the edited copy before going on?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return saveOpenFile();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void MainWindow::showOpenFileInList()
{
    const QModelIndex open = m_currentFile.isEmpty() ? QModelIndex() : m_fileModel->index(m_currentFile);
    if (open.isValid())
        ui->listFile->selectionModel()->setCurrentIndex(open, QItemSelectionModel::ClearAndSelect);
    else
        ui->listFile->selectionModel()->clearSelection();
}

void MainWindow::recordRowEdit(const QModelIndex &valueCell, const RowEditState &before,
                               const RowEditState &after)
{
    RowEditState checked = after;
    const ValueCheck check = checkRowValue(valueCell, after.value, ValueOrigin::Typed);
    checked.problem = check.problem;
    if (!check.passed())
        logLine(QStringLiteral("<b>Refused: </b>%1: %2")
                    .arg(attributePathText(valueCell).toHtmlEscaped(), check.problem.toHtmlEscaped()));
    applyRowEditState(*m_attributeModel, valueCell, checked);
    m_undoStack->push(
        new RowStateCommand(m_attributeModel, valueCell, before, checked, QStringLiteral("Edit"), true));
}

void MainWindow::showTreeMenu(const QPoint &position)
{
    if (!m_fileFormat)
        return;
    QMenu menu(this);
    const QModelIndex row = ui->treeParse->indexAt(position);
    QAction *revert = menu.addAction(QStringLiteral("Revert"), this, &MainWindow::revertSelectedRows);
    revert->setEnabled(row.isValid() && (isEdited(row) || isMarkedForDeletion(row)));
    QAction *remove =
        menu.addAction(QStringLiteral("Delete attribute"), this, &MainWindow::deleteSelectedAttributes);
    remove->setShortcut(QKeySequence::Delete);
    const AttributeRowKind kind = row.isValid() ? attributeRowKind(row) : AttributeRowKind::Meta;
    remove->setEnabled(kind == AttributeRowKind::Element || kind == AttributeRowKind::Sequence);
    menu.addAction(QStringLiteral("Add attribute"), this, &MainWindow::addAttribute);
    menu.exec(ui->treeParse->viewport()->mapToGlobal(position));
}

void MainWindow::deleteSelectedAttributes()
{
    m_undoStack->beginMacro(QStringLiteral("Delete attribute"));
    for (const QModelIndex &row : ui->treeParse->selectionModel()->selectedRows(TagColumn)) {
        const AttributeRowKind kind = attributeRowKind(row);
        if ((kind != AttributeRowKind::Element && kind != AttributeRowKind::Sequence) ||
            isMarkedForDeletion(row))
            continue;
        const RowEditState before = rowEditState(row);
        RowEditState after = before;
        after.deleted = true;
        m_undoStack->push(
            new RowStateCommand(m_attributeModel, row, before, after, QStringLiteral("Delete"), false));
    }
    m_undoStack->endMacro();
}

void MainWindow::revertSelectedRows()
{
    m_undoStack->beginMacro(QStringLiteral("Revert"));
    for (const QModelIndex &row : ui->treeParse->selectionModel()->selectedRows(TagColumn)) {
        const RowEditState before = rowEditState(row);
        if (!before.edited && !before.deleted)
            continue;
        RowEditState after = revertedState(before);
        after.problem = checkRowValue(row, after.value, ValueOrigin::Read).problem;
        m_undoStack->push(
            new RowStateCommand(m_attributeModel, row, before, after, QStringLiteral("Revert"), false));
    }
    m_undoStack->endMacro();
}

void MainWindow::addAttribute()
{
    if (!m_fileFormat)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Add attribute"));
    auto *layout = new QFormLayout(&dialog);
    auto *tagEdit = new QLineEdit(&dialog);
    tagEdit->setPlaceholderText(QStringLiteral("(0010,0021) or IssuerOfPatientID"));
    auto *valueEdit = new QLineEdit(&dialog);
    layout->addRow(QStringLiteral("Tag or keyword:"), tagEdit);
    layout->addRow(QStringLiteral("Value:"), valueEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;

    QVector<TagPathStep> steps;
    QString problem;
    if (parseTagPath(tagEdit->text(), steps, &problem) && steps.size() > 1)
        problem = QStringLiteral("only an attribute at the top level can be added here");
    if (problem.isEmpty())
        problem = pathRefusal(steps);
    const QString tagText = problem.isEmpty() ? tagPathText(steps) : QString();
    if (problem.isEmpty() && !m_attributeModel->findItems(tagText, Qt::MatchFixedString, TagColumn).isEmpty())
        problem = QStringLiteral("%1 is in the file already; edit its value").arg(tagText);
    if (!problem.isEmpty()) {
        logLine(QStringLiteral("<b>Not added: </b>%1: %2")
                    .arg(tagEdit->text().toHtmlEscaped(), problem.toHtmlEscaped()));
        return;
    }

    DcmTag tag(steps.first().tag);
    const QList<QStandardItem *> cells{
        cell(tagText, false),   cell(QString::fromLatin1(tag.getVRName()), false),
        cell(QString(), false), cell(QString::fromLatin1(tag.getTagName()), false),
        cell(QString(), false), cell(valueEdit->text(), true)};
    const int position = insertPosition(*m_attributeModel, tagText);
    m_undoStack->push(new AddRowCommand(m_attributeModel, position, cells, QStringLiteral("Add attribute")));
    const QModelIndex row = m_attributeModel->index(position, TagColumn);
    RowEditState state = rowEditState(row);
    state.edited = true;
    state.problem = checkRowValue(row, state.value, ValueOrigin::Typed).problem;
    applyRowEditState(*m_attributeModel, row, state);
    ui->treeParse->setCurrentIndex(row.siblingAtColumn(ValueColumn));
    ui->treeParse->scrollTo(row);
}

// Values in the file that fail the library's checks are shown as refused values are, and kept.
void MainWindow::markReadValueProblems()
{
    forEachRow(*m_attributeModel, QModelIndex(), [this](const QModelIndex &row) {
        const QModelIndex value = row.siblingAtColumn(ValueColumn);
        if (isMetaRow(row) || value.data(CutValueCountRole).isValid())
            return;
        const ValueCheck check = checkRowValue(row, value.data().toString(), ValueOrigin::Read);
        if (!check.note.isEmpty())
            m_attributeModel->setData(value, check.note, Qt::ToolTipRole);
        if (check.passed())
            return;
        RowEditState state = rowEditState(row);
        state.problem = check.problem;
        applyRowEditState(*m_attributeModel, row, state);
    });
}
