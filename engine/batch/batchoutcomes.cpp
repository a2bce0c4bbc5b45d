/*
 * Turns a file's FileOutcome into the words the batch list shows: a title, a rich-text tool tip
 * built from that title and the file's log lines, and a count label.
 */
#include "engine/batch/batchoutcomes.h"

QString outcomeTitle(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Written:
        return QStringLiteral("Written");
    case FileOutcome::NotSaved:
        return QStringLiteral("Not saved");
    case FileOutcome::NotRead:
        return QStringLiteral("Not read");
    case FileOutcome::LeftUndone:
        return QStringLiteral("Left undone");
    }
    // Reached only for a value outside the four enumerators, which gives an empty title.
    return QString();
}

QString outcomeToolTip(FileOutcome outcome, const QStringList &logLines)
{
    QStringList lines{QStringLiteral("<b>%1</b>").arg(outcomeTitle(outcome))};
    if (outcome == FileOutcome::LeftUndone)
        lines << QStringLiteral("Save All was cancelled before this file");
    lines << logLines;
    return lines.join(QStringLiteral("<br>"));
}

QString batchCountText(int count)
{
    if (count == 0)
        return QStringLiteral("No files");
    if (count == 1)
        return QStringLiteral("1 file");
    return QStringLiteral("%1 files").arg(count);
}
