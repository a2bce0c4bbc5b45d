#ifndef KESTRIN_PLACES_H
#define KESTRIN_PLACES_H

// Qt
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QSettings;

// What the window remembers from one session to the next. Every member is empty (or unset) when nothing
// was remembered, and the window then keeps what it sets up on a first start.
struct RememberedPlaces
{
    QString lastFolder;             // the folder shown in the tree and the file list
    bool hasOutputChoice = false;   // one of the two output radios was chosen
    bool outputToDirectory = false; // ... and it was the output directory's
    QString outputDirectory;        // the text of the output directory field; null when not remembered
    QByteArray windowGeometry;      // QWidget::saveGeometry
    QByteArray windowState;         // QMainWindow::saveState
    QMap<QString, QList<int>> splitterSizes; // by the splitter's object name
    QMap<QString, QList<int>> columnWidths;  // by the view's object name
    bool deidentify = false;                 // "De-identify" was chosen for "Save All"
    QStringList deidOptions;                 // its options, as kestrin-batch --retain names them
    QString deidKeyFile;                     // its key file; empty for a key of each run
};

// The settings keys, one place for their spelling.
namespace placeKeys {
inline const char *deidentify()
{
    return "deid/enabled";
}
inline const char *deidOptions()
{
    return "deid/options";
}
inline const char *deidKeyFile()
{
    return "deid/keyFile";
}
inline const char *lastFolder()
{
    return "places/lastFolder";
}
inline const char *outputToDirectory()
{
    return "output/toOutputDirectory";
}
inline const char *outputDirectory()
{
    return "output/directory";
}
inline const char *windowGeometry()
{
    return "window/geometry";
}
inline const char *windowState()
{
    return "window/state";
}
inline const char *splitterGroup()
{
    return "splitters";
}
inline const char *columnGroup()
{
    return "columns";
}
} // namespace placeKeys

RememberedPlaces readPlaces(QSettings &settings);
void writePlaces(QSettings &settings, const RememberedPlaces &places);

// The folder the tree opens at: the remembered one while it still exists, else the working directory.
QString folderToOpen(const QString &remembered, const QString &workingDir);

#endif // KESTRIN_PLACES_H
