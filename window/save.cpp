// MainWindow operations: "Save" of the open file.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QStandardItemModel>
#include <QUndoStack>

// Kestrin
#include "engine/attributes/attributepath.h"
#include "engine/attributes/heldvalues.h"
#include "engine/attributes/treelayout.h"

namespace {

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

void MainWindow::on_btnApply_clicked()
{
    saveOpenFile();
}

bool MainWindow::saveOpenFile()
{
    bool written = false;
    if (!m_fileFormat) {
        logLine(QStringLiteral("<b>Not saved: </b>no file is open"));
    } else {
        QList<AttributeEdit> edits;
        collectMarkedEdits(*m_attributeModel, QModelIndex(), edits);
        written = writeToOutput(m_currentFile, m_sourceStamp, edits);
    }
    // The copy holds the edits: the open file has no unsaved ones until the next edit or undo.
    if (written)
        m_undoStack->setClean();
    refreshFolderTree();
    return written;
}
