/*
 * Builds a listed file's path by joining folder and name, collapsing repeated slashes but keeping
 * a leading network-share pair.
 */
#include "engine/attributes/listedpath.h"

QString composeListedPath(const QString &folder, const QString &fileName)
{
    QString path = folder + QLatin1Char('/') + fileName;
    const bool share = path.startsWith(QLatin1String("//")) && !path.startsWith(QLatin1String("///"));
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    if (share)
        path.prepend(QLatin1Char('/'));
    return path;
}
