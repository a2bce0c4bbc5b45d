/*
 * Extracts the trimmed copy path from a plain-text "Saved to:" log line.
 */
#include "batch/statuslog.h"

QString savedToPath(const QString &plainLine)
{
    static const QString prefix = QStringLiteral("Saved to: ");
    return plainLine.startsWith(prefix) ? plainLine.mid(prefix.size()).trimmed() : QString();
}
