/*
 * Turns a BatchOutcome into window texts: a short title, a rich-text tooltip made from that title
 * plus the file's log lines, and a count phrase for the file list.
 */
#include "batch/batchoutcomes.h"

QString outcomeTitle(BatchOutcome outcome)
{
    switch (outcome) {
    case BatchOutcome::Written:
        return QStringLiteral("Written");
    case BatchOutcome::NotSaved:
        return QStringLiteral("Not saved");
    case BatchOutcome::NotRead:
        return QStringLiteral("Not read");
    case BatchOutcome::LeftUndone:
        return QStringLiteral("Left undone");
    }
    // Reached only for a value outside the four named outcomes, which gets an empty title.
    return QString();
}

QString outcomeToolTip(BatchOutcome outcome, const QStringList &logLines)
{
    QStringList lines{QStringLiteral("<b>%1</b>").arg(outcomeTitle(outcome))};
    if (outcome == BatchOutcome::LeftUndone)
        lines << QStringLiteral("Save All was cancelled before this file");
    lines << logLines;
    return lines.join(QStringLiteral("<br>"));
}

// Counts 0 and 1 get their own wording, so 0 gives "No files" and 5 gives "5 files".
QString batchCountText(int count)
{
    if (count == 0)
        return QStringLiteral("No files");
    if (count == 1)
        return QStringLiteral("1 file");
    return QStringLiteral("%1 files").arg(count);
}
