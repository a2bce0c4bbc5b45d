// BatchPane: the "De-identify" choice of "Save All", its options and its key file.
#include "window/batchpane.h"

// Qt
#include <QActionGroup>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

// Kestrin
#include "engine/deid/deidcommand.h"
#include "engine/workspace/places.h"

namespace {

// Each retain option with its menu text; the order here is the menu's order and that of
// m_retainActions.
const struct
{
    DeidOption option;
    const char *text;
} retainChoices[] = {
    {DeidOption::RetainUids, "Retain UIDs"},
    {DeidOption::RetainDeviceIdentity, "Retain Device Identity"},
    {DeidOption::RetainInstitutionIdentity, "Retain Institution Identity"},
    {DeidOption::RetainPatientCharacteristics, "Retain Patient Characteristics"},
    {DeidOption::RetainFullDates, "Retain Full Dates"},
    {DeidOption::RetainModifiedDates, "Retain Modified Dates (shifted per patient)"},
};

} // namespace

// Must run before setDeidentify or setDeidKeyFile, which use the check box and key action made
// here; the constructor calls it before any restorePlaces.
void BatchPane::setupDeidentify()
{
    m_deidentify = new QCheckBox(QStringLiteral("De-identify"), m_window);
    m_deidentify->setObjectName(QStringLiteral("checkDeidentify"));
    m_deidentify->setToolTip(QStringLiteral(
        "Save All applies the confidentiality profile, then the tag table's rows, and writes each copy to "
        "<output directory>/<Study UID>/<Series UID>/<SOP UID>.dcm"));
    m_deidOptions = new QToolButton(m_window);
    m_deidOptions->setObjectName(QStringLiteral("btnDeidentifyOptions"));
    m_deidOptions->setText(QStringLiteral("Options"));
    // InstantPopup: a click anywhere on the button opens the menu.
    m_deidOptions->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_deidOptions);
    auto *dates = new QActionGroup(menu);
    // The two date choices exclude each other yet may both be off; the other options are
    // independent.
    dates->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto &choice : retainChoices) {
        QAction *action = menu->addAction(QString::fromLatin1(choice.text));
        action->setCheckable(true);
        // The option's name is what deidOptionNames returns, what setDeidentify matches and what
        // the remembered places store.
        action->setData(optionName(choice.option));
        if (choice.option == DeidOption::RetainFullDates || choice.option == DeidOption::RetainModifiedDates)
            dates->addAction(action);
        m_retainActions << action;
    }
    menu->addSeparator();
    // The key file is picked with a save dialog that starts at the current one and does not ask
    // about overwriting an existing file; cancelling returns an empty path, which sets "a key for
    // each run".
    m_keyAction = menu->addAction(QString(), this, [this]() {
        const QString path = QFileDialog::getSaveFileName(m_window, QStringLiteral("Key file of the new UIDs"),
                                                          m_deidKeyFile, QString(), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        setDeidKeyFile(path);
    });
    menu->addAction(QStringLiteral("No Key File (a key for each run)"), this, [this]() { setDeidKeyFile(QString()); });
    m_deidOptions->setMenu(menu);
    // Gives the key action its first text, "Key File...", since it was added with none.
    setDeidKeyFile(QString());

    // They look like their neighbours, and the row's four buttons fit beside each other in the smallest
    // window: the form's buttons there give up the width they keep elsewhere.
    m_deidentify->setStyleSheet(QStringLiteral("QCheckBox { color: silver; font: 10pt \"Consolas\"; }"));
    // Save All's sheet with its selector renamed, so the tool button takes the same look.
    m_deidOptions->setStyleSheet(m_ui.saveAll->styleSheet().replace(QLatin1String("QPushButton"),
                                                                     QLatin1String("QToolButton")));
    m_deidOptions->setMinimumHeight(m_ui.saveAll->minimumHeight());
    for (QPushButton *button : {m_ui.saveAll, m_ui.removeAllTags})
        button->setMinimumWidth(button->sizeHint().width());
    // Options goes at Save All's place, pushing it right, then the check box at Options' place:
    // the row reads De-identify, Options, Save All.
    m_ui.saveAllButtons->insertWidget(m_ui.saveAllButtons->indexOf(m_ui.saveAll), m_deidOptions);
    m_ui.saveAllButtons->insertWidget(m_ui.saveAllButtons->indexOf(m_deidOptions), m_deidentify);
}

void BatchPane::setDeidKeyFile(const QString &path)
{
    m_deidKeyFile = path;
    m_keyAction->setText(path.isEmpty() ? QStringLiteral("Key File...")
                                        : QStringLiteral("Key File: %1...").arg(path));
}

// Each retain action is checked only if its name is in options; unknown names are ignored. With
// both date names given, the exclusive group leaves only the later one, Modified Dates, checked.
void BatchPane::setDeidentify(bool on, const QStringList &options, const QString &keyFile)
{
    m_deidentify->setChecked(on);
    for (QAction *action : qAsConst(m_retainActions))
        action->setChecked(options.contains(action->data().toString()));
    setDeidKeyFile(keyFile);
}

bool BatchPane::deidentifies() const
{
    return m_deidentify->isChecked();
}

QStringList BatchPane::deidOptionNames() const
{
    QStringList names;
    for (const QAction *action : m_retainActions) {
        if (action->isChecked())
            names << action->data().toString();
    }
    return names;
}

// Builds an enabled request from the checked options and the key file; startDeid fills choice and
// may add notes, each logged with a bold prefix and escaped text. The returned text is
// startDeid's, empty when Save All may start.
QString BatchPane::startDeidentify(OutputChoice &choice, const std::function<void(const QString &)> &logLine) const
{
    DeidRequest request;
    request.enabled = true;
    for (const QString &name : deidOptionNames()) {
        bool known = false;
        request.options << optionOfName(name, &known);
    }
    request.keyPath = m_deidKeyFile;
    QStringList notes;
    const QString error = startDeid(request, choice, &notes);
    for (const QString &note : notes)
        logLine(QStringLiteral("<b>De-identify: </b>") + note.toHtmlEscaped());
    return error;
}

void BatchPane::restoreDeidPlaces(const RememberedPlaces &places)
{
    setDeidentify(places.deidentify, places.deidOptions, places.deidKeyFile);
}

void BatchPane::rememberDeidPlaces(RememberedPlaces &places) const
{
    places.deidentify = deidentifies();
    places.deidOptions = deidOptionNames();
    places.deidKeyFile = m_deidKeyFile;
}
