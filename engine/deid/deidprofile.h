#ifndef KESTRIN_DEIDPROFILE_H
#define KESTRIN_DEIDPROFILE_H

// Qt
#include <QHash>
#include <QString>
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dctagkey.h"

// The de-identification profile: the compiled-in table of attributes (deid/confidentiality-profile.tsv,
// see deid/README.md) with the options chosen, read as one action per attribute.

// The options of the table, in the order of its option columns; Clean Pixel Data has no column.
enum class DeidOption
{
    RetainSafePrivate,
    RetainUids,
    RetainDeviceIdentity,
    RetainInstitutionIdentity,
    RetainPatientCharacteristics,
    RetainFullDates,
    RetainModifiedDates,
    CleanDescriptors,
    CleanStructuredContent,
    CleanGraphics,
    CleanPixelData
};

// What happens to one attribute.
enum class DeidAction
{
    Remove, // X: the attribute goes (a sequence with all its items)
    Empty,  // Z: a zero-length value (a sequence without items)
    Dummy,  // D: a dummy value that fits the VR (a sequence keeps its items, each de-identified)
    Keep,   // K: the value stays (a sequence keeps its items, each de-identified)
    Clean,  // C: dates shifted under Modified Dates, times kept; any other value gets the basic action
    NewUid  // U: each UID replaced by its keyed hash (a sequence keeps its items, each de-identified)
};

// The action of a code of the table, or false in known when code is none. The compound codes name the
// actions a conformant copy may need; without the IOD's tables we take the one that keeps every IOD valid,
// the least that satisfies any attribute type: Z for X/Z (a Type 2 attribute must be present), D for X/D,
// Z/D and X/Z/D (a Type 1 attribute needs a value), and for X/Z/U* the sequence stays with its UIDs replaced.
DeidAction actionOfCode(const QString &code, bool *known);

// The options as the batch command names them ("uids", "device-identity", ...; "safe-private",
// "descriptors", ... for those not implemented), and the other way round (false in known for a name that
// is none).
QString optionName(DeidOption option);
DeidOption optionOfName(const QString &name, bool *known);

// Empty for an option this program implements; otherwise why it is refused.
QString unimplementedReason(DeidOption option);

// One attribute's treatment with the chosen options.
struct DeidRule
{
    QString name;                       // the attribute's name in the table
    DeidAction action = DeidAction::Keep;
    DeidAction basic = DeidAction::Keep; // the basic profile's action, for a Clean that cannot be done
    bool retained = false;              // a chosen option keeps or cleans what the basic profile would not
};

class DeidProfile
{
public:
    // The table with the options applied: where an option gives an action it replaces the basic one; where
    // two chosen options disagree, C (the value changed but kept in meaning) wins over K. The options must
    // be implemented ones.
    explicit DeidProfile(const QVector<DeidOption> &options = {});

    const QVector<DeidOption> &options() const { return m_options; }
    bool has(DeidOption option) const { return m_options.contains(option); }

    // The rule of tag: its row, a group row (curves 50xx, overlay data and comments 60xx) or the row of all
    // private attributes (odd groups); nullptr when the table does not name the attribute (it is kept).
    const DeidRule *ruleFor(const DcmTagKey &tag) const;

    // The number of rows read from the table (for the tests: no row was lost).
    int rowCount() const { return m_rowCount; }

private:
    struct GroupRule
    {
        quint16 groupBase; // 0x5000 or 0x6000: any even group up to base + 0x1e
        int element;       // -1 for any element
        DeidRule rule;
    };

    QVector<DeidOption> m_options;
    QHash<quint32, DeidRule> m_rules;
    QVector<GroupRule> m_groupRules;
    DeidRule m_privateRule;
    int m_rowCount = 0;
};

#endif // KESTRIN_DEIDPROFILE_H
