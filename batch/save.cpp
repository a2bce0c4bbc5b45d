#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QBrush>
#include <QStandardItemModel>

// Kestrin
#include "attributes/attributepath.h"

namespace {

const int valueColumn = 5;

// The tree view marks a changed Value cell with red text; that mark alone selects what "Save" sets.
bool isMarkedValue(const QModelIndex &valueCell)
{
    return valueCell.data(Qt::ForegroundRole).value<QBrush>() == QBrush(Qt::red, Qt::SolidPattern);
}

// Every marked row below parent, depth first in tree order. A marked sequence or item row goes in too:
// setting it is refused, and the log says it has no value.
void collectMarkedEdits(const QAbstractItemModel &model, const QModelIndex &parent,
                        QList<AttributeEdit> &edits)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex tagCell = model.index(row, 0, parent);
        const QModelIndex valueCell = model.index(row, valueColumn, parent);
        if (isMarkedValue(valueCell))
            edits << AttributeEdit{attributePathText(tagCell), valueCell.data(Qt::DisplayRole).toString()};
        collectMarkedEdits(model, tagCell, edits);
    }
}

} // namespace

void MainWindow::on_btnApply_clicked()
{
    if (!m_fileFormat) {
        logLine(QStringLiteral("<b>Not saved: </b>no file is open"));
    } else {
        QList<AttributeEdit> edits;
        collectMarkedEdits(*m_attributeModel, QModelIndex(), edits);
        writeToOutput(*m_fileFormat, m_currentFile, m_sourceStamp, edits);
    }
    refreshFolderTree();
}
