/*
 * Row marks live in model roles: a meta row is known by MetaRowRole on its Tag cell and an edit by
 * EditMarkRole on its Value cell, so a cell in any column of a row answers both checks.
 */
#include "attributes/treelayout.h"

// Qt
#include <QAbstractItemModel>
#include <QColor>

QString metaRowNote()
{
    return QStringLiteral("Read-only (File Meta Elements)");
}

QString metaRowToolTip()
{
    return QStringLiteral("Attributes in File Meta Elements should not be edited");
}

bool isMetaRow(const QModelIndex &index)
{
    return index.siblingAtColumn(TagColumn).data(MetaRowRole).toBool();
}

void markEdited(QAbstractItemModel &model, const QModelIndex &valueCell, const QString &originalText)
{
    // Each call overwrites the stored original text, even for a cell already marked.
    model.setData(valueCell.siblingAtColumn(OriginalValueColumn), originalText, Qt::EditRole);
    model.setData(valueCell, true, EditMarkRole);
    model.setData(valueCell, QColor(Qt::yellow), Qt::BackgroundRole);
    model.setData(valueCell, QColor(Qt::red), Qt::ForegroundRole);
}

bool isEdited(const QModelIndex &index)
{
    return index.siblingAtColumn(ValueColumn).data(EditMarkRole).toBool();
}
