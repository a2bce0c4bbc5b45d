#ifndef KESTRIN_EDITTYPES_H
#define KESTRIN_EDITTYPES_H

// Qt
#include <QString>

#include <memory>

class CopyTransform;

// The value types that the window and the batch code hand each other: what to set, where copies go, and
// what a source looked like when it was read.

// One edit of a dataset: tag is "(gggg,eeee)" for a top-level attribute or a path into sequence items such
// as "(0008,1115)[0].(0020,000e)"; value is the text as the tree shows it (several values joined by "/").
// A Delete edit removes the attribute (in every item the path reaches) and ignores value; removing an
// attribute a file does not hold is no error.
struct AttributeEdit
{
    enum class Action
    {
        Set,
        Delete
    };

    QString tag;
    QString value;
    Action action = Action::Set;

    // What a deletion row of the tag table shows where a value would stand; a row of a table file with it
    // for its value is a deletion too.
    static constexpr const char *DeletionText = "(delete attribute)";

    static AttributeEdit deletion(const QString &tag)
    {
        return AttributeEdit{tag, QString(), Action::Delete};
    }
    bool isDeletion() const { return action == Action::Delete; }
};

// What a source file looked like when it was read; a copy is refused when the file changed since, and
// when it did not read cleanly. Taken from one stat: the size, the inode and device (a file put in its
// place), and the modification and change times to the nanosecond (a rewrite in place, or one whose
// modification time was set back).
struct SourceStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    // The library's reason when the read failed, empty when it did not. A copy of what was read before the
    // failure (or of bytes read as a dataset where there is none) is never written, whatever the user
    // answered to the read-error question.
    QString readError;

    // The stamp of the file at path now; size -1 when there is none. A file changed within the current tick
    // of the clock that the file system stamps with is looked at again once the clock has moved on, so that
    // any later change moves its change time.
    static SourceStamp of(const QString &path);
    bool operator==(const SourceStamp &other) const
    {
        return size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs &&
               inode == other.inode && device == other.device;
    }
    bool operator!=(const SourceStamp &other) const { return !(*this == other); }
};

// Where copies go: the source's own folder, or the output directory; both get the "mod" subfolder (unless
// a transform names the copies).
struct OutputChoice
{
    OutputChoice() = default;
    OutputChoice(bool toDirectory, const QString &directory)
        : toOutputDirectory(toDirectory), outputDirectory(directory)
    {
    }

    bool toOutputDirectory = false;
    QString outputDirectory;
    // When set, it changes each dataset around the edits and names the copy instead of the output rule.
    std::shared_ptr<const CopyTransform> transform;
};

#endif // KESTRIN_EDITTYPES_H
