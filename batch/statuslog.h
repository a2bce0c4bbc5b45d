#ifndef KESTRIN_STATUSLOG_H
#define KESTRIN_STATUSLOG_H

// Qt
#include <QString>

// The path of the copy a "Saved to: <path>" line of the status log names (the line as plain text); empty
// for any other line.
QString savedToPath(const QString &plainLine);

#endif // KESTRIN_STATUSLOG_H
