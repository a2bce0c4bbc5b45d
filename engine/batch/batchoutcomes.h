#ifndef KESTRIN_BATCHOUTCOMES_H
#define KESTRIN_BATCHOUTCOMES_H

// Qt
#include <QString>
#include <QStringList>

// Kestrin
#include "engine/batch/batchrun.h"

// The item data role of a batch-list entry that holds its outcome of the last "Save All" (the int of a
// FileOutcome); unset before the first run and on entries added since.
const int BatchOutcomeRole = Qt::UserRole + 40;

// "Written", "Not saved", "Not read", "Left undone".
QString outcomeTitle(FileOutcome outcome);

// The rich-text tool tip of an entry: the outcome's title, then the file's log lines of the run (for a file
// left undone, that the batch was cancelled before it).
QString outcomeToolTip(FileOutcome outcome, const QStringList &logLines);

// The batch list's count of files: "No files", "1 file", "N files".
QString batchCountText(int count);

#endif // KESTRIN_BATCHOUTCOMES_H
