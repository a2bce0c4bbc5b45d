/*
 * Reads the compiled-in table once and turns each of its rows into a DeidRule with the chosen
 * options applied. Each rule is filed by exact tag, by repeating group, or as the single rule for
 * private attributes. ruleFor looks a tag up among these in a fixed order: odd groups first, then
 * exact tags, then group rows. Table codes become actions through actionOfCode, and an unknown
 * code is taken as Remove. Option names and refusal texts live beside the table, so the batch
 * command and the profile name options alike.
 */
#include "engine/deid/deidprofile.h"

// Qt
#include <QFile>
#include <QStringList>

// The table is a resource of the static engine library: its registration must be referenced to be linked.
static void initProfileResource()
{
    Q_INIT_RESOURCE(deid);
}

namespace {

// An option's column is this plus the option's enum value, so the enum must follow the table's
// column order: RetainSafePrivate reads column 4, RetainUids column 5, and so on.
const int firstOptionColumn = 4;
const int repeatingGroupSpan = 0x1e; // curves and overlays: even groups base .. base + 0x1e

struct OptionName
{
    DeidOption option;
    const char *name;
};

// optionName and optionOfName both search this list, so an option missing here gets an empty name,
// and its name is reported unknown.
const OptionName optionNames[] = {
    {DeidOption::RetainSafePrivate, "safe-private"},
    {DeidOption::RetainUids, "uids"},
    {DeidOption::RetainDeviceIdentity, "device-identity"},
    {DeidOption::RetainInstitutionIdentity, "institution-identity"},
    {DeidOption::RetainPatientCharacteristics, "patient-characteristics"},
    {DeidOption::RetainFullDates, "full-dates"},
    {DeidOption::RetainModifiedDates, "modified-dates"},
    {DeidOption::CleanDescriptors, "descriptors"},
    {DeidOption::CleanStructuredContent, "structured-content"},
    {DeidOption::CleanGraphics, "graphics"},
    {DeidOption::CleanPixelData, "pixel-data"},
};

// The rows of the table as text: every line but the header, split at tabs.
const QVector<QStringList> &tableRows()
{
    // The lambda runs once, on first use, and every profile shares its rows; a missing resource
    // stops the program rather than giving a profile with no rows.
    static const QVector<QStringList> rows = [] {
        initProfileResource();
        QFile file(QStringLiteral(":/deid/confidentiality-profile.tsv"));
        QVector<QStringList> read;
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The compiled-in de-identification table is missing");
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Index 0 is the header. Blank lines, such as the one split yields after a final newline,
        // are skipped so they are not counted as rows.
        for (int index = 1; index < lines.size(); ++index) {
            if (!lines.at(index).trimmed().isEmpty())
                read << lines.at(index).split(QLatin1Char('\t'));
        }
        return read;
    }();
    return rows;
}

// An unknown code is taken as X: what the table does not say plainly, the copy does not keep.
DeidAction codeAction(const QString &code)
{
    bool known = false;
    const DeidAction action = actionOfCode(code, &known);
    return known ? action : DeidAction::Remove;
}

// The row's rule with the options: an option's C wins over another's K.
DeidRule ruleOfRow(const QStringList &columns, const QVector<DeidOption> &options)
{
    DeidRule rule;
    rule.name = columns.value(1);
    rule.basic = codeAction(columns.value(3).trimmed());
    rule.action = rule.basic;
    QString chosen;
    // Each chosen option that has a code in its column replaces the code chosen so far, unless
    // that code is C. With K then C, or C then K, the rule ends as Clean.
    for (DeidOption option : options) {
        const QString code = columns.value(firstOptionColumn + int(option)).trimmed();
        if (!code.isEmpty() && chosen != QLatin1String("C"))
            chosen = code;
    }
    // retained is set whenever any chosen option gives a code, even one equal to the basic code;
    // identityTexts then skips that attribute.
    if (!chosen.isEmpty()) {
        rule.action = codeAction(chosen);
        rule.retained = true;
    }
    return rule;
}

bool parseHex(const QString &text, quint16 &value)
{
    bool ok = false;
    value = quint16(text.toUInt(&ok, 16));
    // toUInt also accepts shorter text, so only exactly four hex digits count; "XXXX" fails and
    // means any element.
    return ok && text.size() == 4;
}

} // namespace

DeidAction actionOfCode(const QString &code, bool *known)
{
    static const QHash<QString, DeidAction> actions = {
        {QStringLiteral("X"), DeidAction::Remove},  {QStringLiteral("Z"), DeidAction::Empty},
        {QStringLiteral("D"), DeidAction::Dummy},   {QStringLiteral("K"), DeidAction::Keep},
        {QStringLiteral("C"), DeidAction::Clean},   {QStringLiteral("U"), DeidAction::NewUid},
        {QStringLiteral("X/Z"), DeidAction::Empty}, {QStringLiteral("X/D"), DeidAction::Dummy},
        {QStringLiteral("Z/D"), DeidAction::Dummy}, {QStringLiteral("X/Z/D"), DeidAction::Dummy},
        {QStringLiteral("X/Z/U*"), DeidAction::NewUid},
    };
    *known = actions.contains(code);
    return actions.value(code, DeidAction::Remove);
}

QString optionName(DeidOption option)
{
    for (const OptionName &entry : optionNames) {
        if (entry.option == option)
            return QLatin1String(entry.name);
    }
    return QString();
}

DeidOption optionOfName(const QString &name, bool *known)
{
    for (const OptionName &entry : optionNames) {
        if (name == QLatin1String(entry.name)) {
            *known = true;
            return entry.option;
        }
    }
    *known = false;
    // The returned option means nothing when known is false, so callers must check known first.
    return DeidOption::RetainUids;
}

QString unimplementedReason(DeidOption option)
{
    switch (option) {
    case DeidOption::RetainSafePrivate:
        return QStringLiteral("Retain Safe Private is not implemented: every private attribute is removed");
    case DeidOption::CleanDescriptors:
        return QStringLiteral("Clean Descriptors is not implemented: free-text descriptions are removed "
                              "or replaced, never cleaned");
    case DeidOption::CleanStructuredContent:
        return QStringLiteral("Clean Structured Content is not implemented");
    case DeidOption::CleanGraphics:
        return QStringLiteral("Clean Graphics is not implemented: curves and overlay data are removed");
    case DeidOption::CleanPixelData:
        return QStringLiteral("Clean Pixel Data is not implemented: pixel data is copied as it is (files "
                              "marked with burned-in annotation are refused)");
    default:
        return QString();
    }
}

DeidProfile::DeidProfile(const QVector<DeidOption> &options) : m_options(options)
{
    for (const QStringList &columns : tableRows()) {
        // Every row is counted before it is filed, so rowCount includes the private row and any
        // row whose tag does not parse and is never filed.
        ++m_rowCount;
        const DeidRule rule = ruleOfRow(columns, options);
        const QString tag = columns.value(0);
        if (tag.startsWith(QLatin1String("(GGGG,EEEE)"))) {
            m_privateRule = rule;
            continue;
        }
        // The tag text has the form "(GGGG,EEEE)": characters 1 to 4 are the group and 6 to 9 the
        // element.
        const QString group = tag.mid(1, 4);
        const QString element = tag.mid(6, 4);
        quint16 groupValue = 0;
        quint16 elementValue = 0;
        const bool exactElement = parseHex(element, elementValue);
        // "(60XX,XXXX)" gives base 0x6000 and element -1, that is, any element; "(50XX,3000)"
        // gives base 0x5000 and element 0x3000. For exact tags, a later row for the same tag
        // replaces an earlier one.
        if (group.endsWith(QLatin1String("XX")) && parseHex(group.left(2) + QStringLiteral("00"), groupValue))
            m_groupRules << GroupRule{groupValue, exactElement ? int(elementValue) : -1, rule};
        else if (parseHex(group, groupValue) && exactElement)
            m_rules.insert(quint32(groupValue) << 16 | elementValue, rule);
    }
}

const DeidRule *DeidProfile::ruleFor(const DcmTagKey &tag) const
{
    // Any odd group takes the private rule before exact rows are consulted, so no exact row can
    // apply to an odd group.
    if (tag.getGroup() & 1)
        return &m_privateRule;
    const auto found = m_rules.constFind(quint32(tag.getGroup()) << 16 | tag.getElement());
    if (found != m_rules.constEnd())
        return &found.value();
    // Group rows are tried in table order, and the first match wins. With base 0x6000, group
    // 0x601E gives offset 0x1E and matches, while 0x6020 does not. The returned pointers point
    // into the profile and live as long as it does.
    for (const GroupRule &group : m_groupRules) {
        const int offset = int(tag.getGroup()) - group.groupBase;
        if (offset >= 0 && offset <= repeatingGroupSpan &&
            (group.element < 0 || group.element == tag.getElement()))
            return &group.rule;
    }
    return nullptr;
}
