#ifndef KESTRIN_EDITEDCOPY_H
#define KESTRIN_EDITEDCOPY_H

// Qt
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class DcmFileFormat;

// One value to set: tag is "(gggg,eeee)" for a top-level attribute or a path into sequence items such as
// "(0008,1115)[0].(0020,000e)"; value is the text as the tree shows it (several values joined by "/").
struct AttributeEdit
{
    QString tag;
    QString value;
};

// What a source file looked like when it was read; a copy is refused when the file changed since.
struct SourceStamp
{
    qint64 size = -1;
    QDateTime modified;

    static SourceStamp of(const QString &path);
    bool operator==(const SourceStamp &other) const
    {
        return size == other.size && modified == other.modified;
    }
    bool operator!=(const SourceStamp &other) const { return !(*this == other); }
};

// Where copies go: the source's own folder, or the output directory; both get the "mod" subfolder.
struct OutputChoice
{
    bool toOutputDirectory = false;
    QString outputDirectory;
};

// The outcome of one edited copy. logLines are rich text for the status log, with paths and values
// escaped, in order; when the copy was written the last one is "<b>Saved to: </b>" and the path.
struct CopyResult
{
    bool written = false;
    QString outputPath;
    QStringList logLines;
    int editsNotSet = 0;
};

// Sets every edit in the dataset of fileFormat, in order, and writes the edited copy of sourcePath through
// the output rule, atomically, in the transfer syntax the file was read in. Nothing is written when the
// source changed since stampAtLoad or a value of it can no longer be read. Used by "Save" and "Save All"
// alike.
CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice);

#endif // KESTRIN_EDITEDCOPY_H
