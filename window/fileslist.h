#ifndef KESTRIN_FILESLIST_H
#define KESTRIN_FILESLIST_H

class QFileSystemModel;
class QListView;

// Keeps folders out of the file list. The file model leaves them out by its filter, but shows every folder
// it once walked through to reach a path: browsing into "mod" and back shows "mod" in its parent. So the
// list hides the rows of folders itself, whenever rows arrive, a folder is read or the list's folder
// changes (after the change, when the list has its new root).
void keepFoldersOutOfList(QListView *list, QFileSystemModel *model);

#endif // KESTRIN_FILESLIST_H
