#ifndef KESTRIN_LISTEDPATH_H
#define KESTRIN_LISTEDPATH_H

// Qt
#include <QString>

// The full path of a file shown in the file list: the list's folder, "/", the file name, with doubled
// separators collapsed (a root folder "/" ends in one already). A leading pair, as in a network share
// "//server/share", is kept. Used by the file click and by the batch list, so both carry the same text.
QString composeListedPath(const QString &folder, const QString &fileName);

#endif // KESTRIN_LISTEDPATH_H
