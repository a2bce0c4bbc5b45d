#ifndef KESTRIN_ATTRIBUTEROWS_H
#define KESTRIN_ATTRIBUTEROWS_H

class DcmFileFormat;
class QStandardItemModel;

// Appends the rows of fileFormat to model in the tree's layout (attributes/treelayout.h): the file meta
// information first, read-only, then the dataset's elements, each sequence with its items and their
// elements below it, to any depth. Texts are decoded in the Specific Character Set that applies to each
// item.
void appendAttributeRows(QStandardItemModel &model, DcmFileFormat &fileFormat);

#endif // KESTRIN_ATTRIBUTEROWS_H
