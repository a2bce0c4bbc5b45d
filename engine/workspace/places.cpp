/*
 * Saves and restores the window's remembered places in QSettings under the keys of placeKeys, with
 * readPlaces and writePlaces using the same keys. Splitter sizes and column widths are stored as
 * one group each, holding a list of ints under each named child key. folderToOpen chooses the
 * start folder from the remembered one.
 */
#include "engine/workspace/places.h"

// Qt
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

QList<int> toInts(const QVariant &value)
{
    QList<int> numbers;
    // A value that is not a list gives an empty list; an element that is not a number reads as 0.
    for (const QVariant &number : value.toList())
        numbers << number.toInt();
    return numbers;
}

QVariantList toVariants(const QList<int> &numbers)
{
    QVariantList values;
    for (int number : numbers)
        values << number;
    return values;
}

QMap<QString, QList<int>> readNumberLists(QSettings &settings, const char *group)
{
    QMap<QString, QList<int>> lists;
    settings.beginGroup(QLatin1String(group));
    // childKeys lists only the keys directly in the group, not those of subgroups.
    for (const QString &name : settings.childKeys())
        lists.insert(name, toInts(settings.value(name)));
    settings.endGroup();
    return lists;
}

void writeNumberLists(QSettings &settings, const char *group, const QMap<QString, QList<int>> &lists)
{
    settings.beginGroup(QLatin1String(group));
    for (auto list = lists.cbegin(); list != lists.cend(); ++list)
        settings.setValue(list.key(), toVariants(list.value()));
    settings.endGroup();
}

} // namespace

RememberedPlaces readPlaces(QSettings &settings)
{
    RememberedPlaces places;
    places.lastFolder = settings.value(placeKeys::lastFolder()).toString();
    // hasOutputChoice tells a missing choice from a stored false, since toBool on a missing value
    // also gives false.
    places.hasOutputChoice = settings.contains(placeKeys::outputToDirectory());
    places.outputToDirectory = settings.value(placeKeys::outputToDirectory()).toBool();
    places.outputDirectory = settings.value(placeKeys::outputDirectory()).toString();
    places.windowGeometry = settings.value(placeKeys::windowGeometry()).toByteArray();
    places.windowState = settings.value(placeKeys::windowState()).toByteArray();
    places.splitterSizes = readNumberLists(settings, placeKeys::splitterGroup());
    places.columnWidths = readNumberLists(settings, placeKeys::columnGroup());
    // Missing values read as false, an empty list and an empty string.
    places.deidentify = settings.value(placeKeys::deidentify()).toBool();
    places.deidOptions = settings.value(placeKeys::deidOptions()).toStringList();
    places.deidKeyFile = settings.value(placeKeys::deidKeyFile()).toString();
    return places;
}

void writePlaces(QSettings &settings, const RememberedPlaces &places)
{
    settings.setValue(placeKeys::lastFolder(), places.lastFolder);
    // Without a choice nothing is written, so one already stored stays; likewise a null
    // outputDirectory, while an empty but non-null one is written.
    if (places.hasOutputChoice)
        settings.setValue(placeKeys::outputToDirectory(), places.outputToDirectory);
    if (!places.outputDirectory.isNull())
        settings.setValue(placeKeys::outputDirectory(), places.outputDirectory);
    settings.setValue(placeKeys::windowGeometry(), places.windowGeometry);
    settings.setValue(placeKeys::windowState(), places.windowState);
    writeNumberLists(settings, placeKeys::splitterGroup(), places.splitterSizes);
    writeNumberLists(settings, placeKeys::columnGroup(), places.columnWidths);
    settings.setValue(placeKeys::deidentify(), places.deidentify);
    settings.setValue(placeKeys::deidOptions(), places.deidOptions);
    settings.setValue(placeKeys::deidKeyFile(), places.deidKeyFile);
}

QString folderToOpen(const QString &remembered, const QString &workingDir)
{
    // A remembered path that no longer exists, or names a file, falls back to workingDir.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return workingDir;
}
