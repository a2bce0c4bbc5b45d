// AttributePane: set-up, undo and redo of the open file's edits, "Revert", deletion marks, "Add attribute",
// the value checks of the tree, the window title, the question about unsaved edits and "Save".
#include "window/attributepane.h"

// Qt
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QUndoStack>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dctag.h"

// Kestrin
#include "engine/attributes/attributepath.h"
#include "engine/attributes/attributerows.h"
#include "engine/attributes/heldvalues.h"
#include "engine/attributes/tagpath.h"
#include "engine/attributes/treelayout.h"
#include "engine/attributes/valuecheck.h"
#include "engine/batch/droppedfiles.h"
#include "engine/batch/condition.h"
#include "engine/batch/dumpformat.h"
#include "engine/batch/editpreview.h"
#include "engine/batch/batchrun.h"
#include "engine/workspace/windowtitle.h"
#include "window/columnwidths.h"
#include "window/filedrops.h"
#include "window/qkestrintreeview.h"
#include "window/undocommands.h"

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

// Every marked row below parent, depth first in tree order. A marked sequence or item row goes in too:
// setting it is refused, and the log says it has no value.
void collectMarkedEdits(const QAbstractItemModel &model, const QModelIndex &parent,
                        QList<AttributeEdit> &edits)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex tagCell = model.index(row, TagColumn, parent);
        const QModelIndex valueCell = model.index(row, ValueColumn, parent);
        // The marks alone select what "Save" sets and deletes. Nothing below a deleted sequence is left.
        if (isMarkedForDeletion(tagCell)) {
            edits << AttributeEdit::deletion(attributePathText(tagCell));
            continue;
        }
        if (isEdited(valueCell))
            edits << AttributeEdit{attributePathText(tagCell), valueTextToSet(valueCell)};
        collectMarkedEdits(model, tagCell, edits);
    }
}

} // namespace

AttributePane::AttributePane(const Widgets &widgets, QWidget *window, OutputSource output)
    : QObject(window), m_ui(widgets), m_window(window), m_output(std::move(output))
{
    m_codec = QTextCodec::codecForName("UTF-8");
    m_attributeModel = new AttributeModel(this);
    m_attributeModel->setColumnCount(6);
    m_attributeModel->setHorizontalHeaderLabels({"Tag", "VR", "Length", "Desc", "Original Value", "Value"});
    m_ui.tree->setModel(m_attributeModel);
    const int attributeWidths[] = {120, 50, 50, 150, 100};
    for (int column = 0; column < 5; ++column)
        m_ui.tree->setColumnWidth(column, attributeWidths[column]);

    setupEditing();
    setupKeys(window);
    new FileDropFilter(
        m_ui.tree->viewport(), [](const QStringList &paths) { return !fileToOpen(paths).isEmpty(); },
        [this](const QStringList &paths) {
            // Replacing the open file asks first, as a click in the file list does.
            if (settleUnsavedEdits())
                openFile(fileToOpen(paths));
        });
}

AttributePane::~AttributePane()
{
    // The undo stack's last signal (clean again as it empties) must not reach a window half destroyed.
    m_undoStack->blockSignals(true);
}

bool AttributePane::hasUnsavedEdits() const
{
    return !m_currentFile.isEmpty() && !m_undoStack->isClean();
}

void AttributePane::setupEditing()
{
    m_formTitle = m_window->windowTitle();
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
    m_window->addActions({undo, redo});
    connect(m_undoStack, &QUndoStack::cleanChanged, this, [this]() { updateTitle(); });

    connect(m_ui.tree, &QKestrinTreeView::rowEdited, this, &AttributePane::recordRowEdit);
    m_ui.tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.tree, &QWidget::customContextMenuRequested, this, &AttributePane::showTreeMenu);
    // The search's hits point into rows; a row taken out by an undone "Add attribute" must not stay one.
    connect(m_attributeModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this]() {
        m_ui.tree->keyboardSearch(QString());
        m_ui.searchCount->clear();
    });
}

void AttributePane::setupKeys(QWidget *window)
{
    connect(m_ui.search, &QLineEdit::textEdited, this, &AttributePane::search);
    // Typing only shows the hits; Enter takes the keys to the one shown.
    connect(m_ui.search, &QLineEdit::returnPressed, this, [this]() {
        if (m_ui.tree->makeFoundItemCurrent())
            m_ui.tree->setFocus(Qt::OtherFocusReason);
    });
    connect(m_ui.save, &QPushButton::clicked, this, &AttributePane::saveOpenFile);

    auto *remove = new QShortcut(QKeySequence::Delete, m_ui.tree);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &AttributePane::deleteSelectedAttributes);
    auto *save = new QShortcut(QKeySequence::Save, window);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, &AttributePane::saveOpenFile);
    auto *find = new QShortcut(QKeySequence::Find, window);
    connect(find, &QShortcut::activated, this, [this]() {
        m_ui.search->setFocus(Qt::ShortcutFocusReason);
        m_ui.search->selectAll();
    });
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), window);
    connect(next, &QShortcut::activated, this, [this]() { m_ui.tree->goToFoundItem(1); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), window);
    connect(previous, &QShortcut::activated, this, [this]() { m_ui.tree->goToFoundItem(-1); });

    m_ui.save->setToolTip(QStringLiteral("Save the edited copy of the open file (Ctrl+S)"));
    m_ui.search->setToolTip(
        QStringLiteral("Find attributes: type two characters or more of a tag, name or value"));
    m_ui.tree->setToolTip(QStringLiteral(
        "F2 or Enter: edit the value; Esc: cancel; Delete: delete attribute; Ctrl+Z / Ctrl+Shift+Z: "
        "undo / redo; right-click: Revert, Delete attribute, Add attribute"));
}

void AttributePane::updateTitle()
{
    emit titleChanged(windowTitleFor(m_formTitle, m_currentFile, hasUnsavedEdits()));
}

bool AttributePane::settleUnsavedEdits()
{
    if (!hasUnsavedEdits())
        return true;
    QMessageBox box(QMessageBox::Question, m_formTitle,
                    QStringLiteral("\"%1\" has unsaved edits.").arg(QFileInfo(m_currentFile).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    box.setInformativeText(QStringLiteral("Save the edited copy before going on?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return saveOpenFile();
    case QMessageBox::Discard:
        discardUnsavedEdits();
        return true;
    default:
        return false;
    }
}

// Back to what the tree showed at the last save, or when the file was read; where the undo stack no longer
// reaches that state, the file is read again.
void AttributePane::discardUnsavedEdits()
{
    if (m_undoStack->cleanIndex() >= 0)
        m_undoStack->setIndex(m_undoStack->cleanIndex());
    else
        openFile(m_currentFile);
}

bool AttributePane::saveOpenFile()
{
    bool written = false;
    if (!m_fileFormat) {
        emit logged(QStringLiteral("<b>Not saved: </b>no file is open"));
    } else {
        // The copy starts from the source read afresh, never from the dataset shown: that stays as it was
        // read, so each copy holds exactly the edits and marks the tree shows now.
        QList<AttributeEdit> edits;
        collectMarkedEdits(*m_attributeModel, QModelIndex(), edits);
        const FileResult result = saveEditedCopyOf(m_currentFile, m_sourceStamp, edits, m_output());
        for (const QString &line : result.logLines)
            emit logged(line);
        written = result.outcome == FileOutcome::Written;
    }
    // The copy holds the edits: the open file has no unsaved ones until the next edit or undo.
    if (written)
        m_undoStack->setClean();
    return written;
}

// The row's state once the value it holds now is checked as typed: the library's checks of the VR and the
// multiplicity, then what "Save" makes of it in this file (text its character set cannot hold is refused
// there), and the length the copy's element will have. A refused value leaves the file's length.
RowEditState AttributePane::checkedTypedState(const QModelIndex &row, RowEditState state) const
{
    DcmDataset *dataset = m_fileFormat->getDataset();
    const QString path = attributePathText(row);
    state.problem = checkRowValue(row, state.value, ValueOrigin::Typed).problem;
    if (state.problem.isEmpty()) {
        const EditPreview preview =
            previewEdit(dataset, path, valueTextToSet(row.siblingAtColumn(ValueColumn)));
        state.problem = preview.status.bad() ? conditionText(preview.status) : QString();
        state.length = preview.lengthText;
    }
    if (!state.problem.isEmpty())
        state.length = lengthAt(dataset, path);
    return state;
}

void AttributePane::recordRowEdit(const QModelIndex &valueCell, const RowEditState &before,
                                  const RowEditState &after)
{
    const RowEditState checked = checkedTypedState(valueCell, after);
    if (!checked.problem.isEmpty())
        emit logged(QStringLiteral("<b>Refused: </b>%1: %2")
                        .arg(attributePathText(valueCell).toHtmlEscaped(), checked.problem.toHtmlEscaped()));
    applyRowEditState(*m_attributeModel, valueCell, checked);
    m_undoStack->push(
        new RowStateCommand(m_attributeModel, valueCell, before, checked, QStringLiteral("Edit"), true));
}

void AttributePane::showTreeMenu(const QPoint &position)
{
    if (!m_fileFormat)
        return;
    QMenu menu(m_window);
    const QModelIndex row = m_ui.tree->indexAt(position);
    QAction *revert = menu.addAction(QStringLiteral("Revert"), this, &AttributePane::revertSelectedRows);
    revert->setEnabled(row.isValid() && (isEdited(row) || isMarkedForDeletion(row)));
    QAction *remove =
        menu.addAction(QStringLiteral("Delete attribute"), this, &AttributePane::deleteSelectedAttributes);
    remove->setShortcut(QKeySequence::Delete);
    const AttributeRowKind kind = row.isValid() ? attributeRowKind(row) : AttributeRowKind::Meta;
    remove->setEnabled(kind == AttributeRowKind::Element || kind == AttributeRowKind::Sequence);
    menu.addAction(QStringLiteral("Add attribute"), this, &AttributePane::addAttribute);
    menu.exec(m_ui.tree->viewport()->mapToGlobal(position));
}

void AttributePane::deleteSelectedAttributes()
{
    m_undoStack->beginMacro(QStringLiteral("Delete attribute"));
    for (const QModelIndex &row : m_ui.tree->selectionModel()->selectedRows(TagColumn)) {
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

void AttributePane::revertSelectedRows()
{
    m_undoStack->beginMacro(QStringLiteral("Revert"));
    for (const QModelIndex &row : m_ui.tree->selectionModel()->selectedRows(TagColumn)) {
        const RowEditState before = rowEditState(row);
        if (!before.edited && !before.deleted)
            continue;
        RowEditState after = revertedState(before);
        after.problem = checkRowValue(row, after.value, ValueOrigin::Read).problem;
        after.length = lengthAt(m_fileFormat->getDataset(), attributePathText(row));
        m_undoStack->push(
            new RowStateCommand(m_attributeModel, row, before, after, QStringLiteral("Revert"), false));
    }
    m_undoStack->endMacro();
}

void AttributePane::addAttribute()
{
    if (!m_fileFormat)
        return;
    QDialog dialog(m_window);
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
        emit logged(QStringLiteral("<b>Not added: </b>%1: %2")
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
    applyRowEditState(*m_attributeModel, row, checkedTypedState(row, state));
    m_ui.tree->setCurrentIndex(row.siblingAtColumn(ValueColumn));
    m_ui.tree->scrollTo(row);
}

// Values in the file that fail the library's checks are shown as refused values are, and kept.
void AttributePane::markReadValueProblems()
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

QList<AttributeEdit> AttributePane::selectedRowsAsEdits()
{
    // A top-level row gives its "(gggg,eeee)", a row inside a sequence item its whole path, so "Save All"
    // sets the value where the row stands. Meta, sequence and item rows are copied too; "Save All" cannot
    // set them and says so. A value the tree shows cut or only by its start is not copied: "Save All"
    // would store that part as the whole value.
    QList<AttributeEdit> edits;
    for (const QModelIndex &index : m_ui.tree->selectionModel()->selectedRows(0)) {
        const QModelIndex value = index.siblingAtColumn(ValueColumn);
        if (isMarkedForDeletion(index)) {
            edits << AttributeEdit::deletion(attributePathText(index));
            continue;
        }
        const QString notWhole =
            value.data(CutValueCountRole).isValid() ? QStringLiteral("the value is too long to show in full")
            : value.data(PartShownRole).toBool()    ? QStringLiteral("only the start of the value is shown")
                                                    : QString();
        if (!notWhole.isEmpty()) {
            emit logged(QStringLiteral("<b>Not added: </b>%1: %2")
                            .arg(attributePathText(index).toHtmlEscaped(), notWhole));
            continue;
        }
        edits << AttributeEdit{attributePathText(index), valueTextToSet(value)};
    }
    return edits;
}

QString AttributePane::dumpText() const
{
    return attributeDump(*m_attributeModel);
}

void AttributePane::restorePlaces(const RememberedPlaces &places)
{
    restoreColumnWidths(*m_ui.tree->header(), places);
}

void AttributePane::rememberPlaces(RememberedPlaces &places) const
{
    rememberColumnWidths(*m_ui.tree->header(), places);
}
