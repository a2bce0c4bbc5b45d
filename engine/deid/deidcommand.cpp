/*
 * Turns the de-identification options of the command line into a DeidRequest, and that request
 * into the copy transform of a run. addDeidOptions registers the options on the parser.
 * readDeidOptions runs once the parser has processed the arguments: it checks that every option
 * comes with --deidentify and that --deidentify has an output folder, then collects the retain and
 * clean choices and the patients map. startDeid takes that request, gets the key and installs a
 * DeidCopy as choice.transform. Errors come back as text, and the first one found ends the work.
 */
#include "engine/deid/deidcommand.h"

// Qt
#include <QCommandLineParser>
#include <QFileInfo>

#include <memory>

// Kestrin
#include "engine/deid/deidkey.h"

namespace {

// These names serve both addDeidOptions and readDeidOptions, so renaming one here changes the help
// and the lookup together.
const QString deidentifyOption = QStringLiteral("deidentify");
const QString retainOption = QStringLiteral("retain");
const QString cleanOption = QStringLiteral("clean");
const QString keyOption = QStringLiteral("uid-key");
const QString patientsOption = QStringLiteral("patients");
const QString burnedInOption = QStringLiteral("allow-burned-in");

// The option named by value of --retain or --clean; an empty text or the usage error.
QString readOption(const QString &flag, const QString &value, bool retain, QVector<DeidOption> &options)
{
    bool known = false;
    const DeidOption option = optionOfName(value, &known);
    // Every option up to RetainModifiedDates in DeidOption's order counts as a retain option, and
    // any later one as a clean option. This test holds only while the enum keeps the retain
    // options first. A name given under the other flag, such as "--clean uids", is reported as no
    // such option.
    const bool isRetain = option <= DeidOption::RetainModifiedDates;
    if (!known || isRetain != retain)
        return QStringLiteral("--%1 \"%2\": no such option").arg(flag, value);
    // A known option is still refused when unimplementedReason gives a reason, and the message
    // carries that reason.
    const QString unimplemented = unimplementedReason(option);
    if (!unimplemented.isEmpty())
        return QStringLiteral("--%1 %2: %3").arg(flag, value, unimplemented);
    // A value given twice, as in "--retain uids --retain uids", is added once.
    if (!options.contains(option))
        options << option;
    return QString();
}

} // namespace

void addDeidOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {deidentifyOption,
         QStringLiteral("De-identify: apply the confidentiality profile, then the edits, and write each copy to "
                        "<out>/<Study UID>/<Series UID>/<SOP UID>.dcm (needs --out).")},
        {retainOption,
         QStringLiteral("With --deidentify, retain: uids, device-identity, institution-identity, "
                        "patient-characteristics, full-dates or modified-dates (repeatable)."),
         QStringLiteral("what")},
        {cleanOption,
         QStringLiteral("The cleaning options (descriptors, structured-content, graphics, pixel-data) are "
                        "not implemented and refused."),
         QStringLiteral("what")},
        {keyOption,
         QStringLiteral("With --deidentify, the key file of the new UIDs and date shifts (32 bytes; created, "
                        "mode 0600, when missing). Without it the key is new for this run only."),
         QStringLiteral("file")},
        {patientsOption,
         QStringLiteral("With --deidentify, lines \"PATIENT_ID<TAB>NEW_ID<TAB>NEW_NAME\"; files of other "
                        "patients are not saved."),
         QStringLiteral("file")},
        {burnedInOption,
         QStringLiteral("With --deidentify, copy files whose Burned In Annotation is YES too.")},
    });
}

QString readDeidOptions(const QCommandLineParser &parser, bool hasOutputFolder, DeidRequest &request)
{
    request.enabled = parser.isSet(deidentifyOption);
    // This check comes before anything else is read, so a de-identification flag without
    // --deidentify is an error rather than ignored. The first set flag in this list is the one
    // reported.
    for (const QString &flag : {retainOption, cleanOption, keyOption, patientsOption, burnedInOption}) {
        if (!request.enabled && parser.isSet(flag))
            return QStringLiteral("--%1 needs --deidentify").arg(flag);
    }
    // Without --deidentify the request stays disabled and every other field keeps its default.
    if (!request.enabled)
        return QString();
    if (!hasOutputFolder)
        return QStringLiteral("--deidentify needs --out DIR, the folder the copies go below");
    for (const QString &value : parser.values(retainOption)) {
        const QString error = readOption(retainOption, value, true, request.options);
        if (!error.isEmpty())
            return error;
    }
    for (const QString &value : parser.values(cleanOption)) {
        const QString error = readOption(cleanOption, value, false, request.options);
        if (!error.isEmpty())
            return error;
    }
    // This is tested only after both lists are read, because the two options may come from any
    // --retain.
    if (request.options.contains(DeidOption::RetainFullDates) &&
        request.options.contains(DeidOption::RetainModifiedDates))
        return QStringLiteral("--retain full-dates and --retain modified-dates exclude each other");
    // An empty keyPath means no --uid-key was given, and startDeid then makes a key for this run
    // only.
    request.keyPath = parser.value(keyOption);
    request.allowBurnedIn = parser.isSet(burnedInOption);
    request.mapsPatients = parser.isSet(patientsOption);
    // mapsPatients follows the flag alone. A patients file that yields an empty map still makes
    // DeidCopy refuse every file, since no Patient ID is found in it.
    if (request.mapsPatients) {
        QString error;
        request.patients = readPatientMap(parser.value(patientsOption), &error);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

QString startDeid(const DeidRequest &request, OutputChoice &choice, QStringList *notes)
{
    // A directory name of only spaces counts as none.
    if (!choice.toOutputDirectory || choice.outputDirectory.trimmed().isEmpty())
        return QStringLiteral("de-identified copies need an output directory: beside their sources they would "
                              "sit under the source's folder names");
    DeidSettings settings;
    if (request.keyPath.isEmpty()) {
        settings.key = freshDeidKey();
        *notes << QStringLiteral("no --uid-key: a new key for this run only; its UIDs and date shifts match "
                                 "no other run or shard");
    } else {
        bool created = false;
        QString error;
        settings.key = readOrCreateDeidKey(request.keyPath, &created, &error);
        // An empty key is how readOrCreateDeidKey signals failure, with error set. That text
        // becomes the reason the run cannot start.
        if (settings.key.isEmpty())
            return error;
        if (created)
            *notes << QStringLiteral("key file %1 created: keep it secret, and use it for every shard and later "
                                     "run of this release")
                          .arg(request.keyPath);
    }
    settings.options = request.options;
    settings.mapsPatients = request.mapsPatients;
    settings.patients = request.patients;
    settings.allowBurnedIn = request.allowBurnedIn;
    // The name is resolved against the current working directory here, once for all files.
    settings.outputDirectory = QFileInfo(choice.outputDirectory).absoluteFilePath();
    // The transform keeps its own settings, the key among them. On any earlier return
    // choice.transform is left as it was.
    choice.transform = std::make_shared<DeidCopy>(settings);
    return QString();
}
