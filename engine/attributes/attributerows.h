#ifndef KESTRIN_ATTRIBUTEROWS_H
#define KESTRIN_ATTRIBUTEROWS_H

// Qt
#include <QStandardItemModel>

class DcmFileFormat;

// The model of the attribute tree. Its rows leave out the Original Value cell until something is written
// to it (a sixth of the cells of a large file); such a cell reads as an empty read-only cell, and a write
// makes it one.
class AttributeModel : public QStandardItemModel
{
public:
    explicit AttributeModel(QObject *parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

// Appends the rows of fileFormat to model in the tree's layout (attributes/treelayout.h): the file meta
// information first, read-only, then the dataset's elements, each sequence with its items and their
// elements below it, to any depth. Texts are decoded in the Specific Character Set that applies to each
// item.
void appendAttributeRows(AttributeModel &model, DcmFileFormat &fileFormat);

#endif // KESTRIN_ATTRIBUTEROWS_H
