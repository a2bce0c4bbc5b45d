/*
 * Turns the text of an attribute path into steps and back, and says why a path cannot be set in a
 * dataset. parseTagPath splits the text on "." and hands each part to parseStep, which reads a hex
 * tag or resolves a keyword through findKeyword. tagPathText writes the steps back in the form
 * tagText gives. pathRefusal judges parsed steps by their groups and last item, and tagPathProblem
 * runs the parse and then the refusal, so one string carries either reason.
 */
#include "engine/attributes/tagpath.h"

// Qt
#include <QRegularExpression>
#include <QStringList>

// DCMTK
#include "dcmtk/dcmdata/dctag.h"

// Kestrin
#include "engine/attributes/attributetexts.h"

namespace {

// The dictionary's tag of a keyword. The library names a retired attribute "RETIRED_" and its keyword, as the
// Desc column shows it; users know it by the keyword alone, so both name it.
bool findKeyword(const QString &keyword, DcmTagKey &key)
{
    static const QString retired = QStringLiteral("RETIRED_");
    DcmTag tag;
    // The keyword is tried as given, then with "RETIRED_" in front; a keyword that already starts
    // with "RETIRED_" gets no second try, so "RETIRED_RETIRED_X" is never looked up.
    if (DcmTag::findTagFromName(keyword.toLatin1().constData(), tag).bad() &&
        (keyword.startsWith(retired) ||
         DcmTag::findTagFromName((retired + keyword).toLatin1().constData(), tag).bad()))
        return false;
    key = tag;
    return true;
}

bool parseStep(const QString &text, TagPathStep &step)
{
    // Groups 1 and 2 are the hex halves of a tag and group 3 a keyword; group 4 is "*" or an item
    // index of at most nine digits, so the toInt below cannot overflow an int.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:\\(([0-9A-Fa-f]{4}),([0-9A-Fa-f]{4})\\)|([A-Za-z][A-Za-z0-9_]*))(?:\\[(\\d{1,9}|\\*)\\])?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    if (match.capturedLength(3) > 0) {
        if (!findKeyword(match.captured(3), step.tag))
            return false;
    } else {
        step.tag =
            DcmTagKey(match.captured(1).toUShort(nullptr, 16), match.captured(2).toUShort(nullptr, 16));
    }
    const QString item = match.captured(4);
    // Example: "(0008,1140)[2]" gives item 2, "ReferencedImageSequence[*]" everyItem, and
    // "PatientName" noItem.
    step.item = item.isEmpty()               ? TagPathStep::noItem
                : item == QLatin1String("*") ? TagPathStep::everyItem
                                             : item.toInt();
    return true;
}

} // namespace

bool parseTagPath(const QString &text, QVector<TagPathStep> &steps, QString *error)
{
    steps.clear();
    // An empty text, or one with a leading, trailing or doubled ".", yields an empty part, which
    // fails the pattern and so fails the whole parse.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    for (const QString &part : parts) {
        TagPathStep step;
        if (!parseStep(part, step)) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a tag (gggg,eeee) or a known keyword")
                             .arg(part.trimmed());
            // Steps are cleared on every failure, so a caller never sees part of a path.
            steps.clear();
            return false;
        }
        steps.append(step);
    }
    // Only the last step may leave its item open; "A.B" without an item on A is refused here. A
    // last step that names an item passes here and is refused by pathRefusal.
    for (int i = 0; i + 1 < steps.size(); ++i) {
        if (steps[i].item == TagPathStep::noItem) {
            if (error)
                *error = QStringLiteral("\"%1\" names no item of the sequence before \".\"").arg(text);
            steps.clear();
            return false;
        }
    }
    return true;
}

QString tagPathText(const QVector<TagPathStep> &steps)
{
    QStringList parts;
    for (const TagPathStep &step : steps) {
        QString part = tagText(step.tag);
        if (step.item == TagPathStep::everyItem)
            part += QStringLiteral("[*]");
        else if (step.item >= 0)
            part += QStringLiteral("[%1]").arg(step.item);
        parts << part;
    }
    return parts.join(QLatin1Char('.'));
}

QString pathRefusal(const QVector<TagPathStep> &steps)
{
    for (const TagPathStep &step : steps) {
        // Each step is checked, so a path that passes through a group 0002 sequence is refused as
        // well as one that ends in it.
        if (step.tag.getGroup() == 0x0002)
            return QStringLiteral("file meta information (group 0002) is not set in the dataset");
        if (step.tag.getGroup() == 0x0000)
            return QStringLiteral("command elements (group 0000) are not set in the dataset");
        if (step.tag.getGroup() == 0xfffe)
            return QStringLiteral("an item or delimitation tag has no value to set");
    }
    if (!steps.isEmpty() && steps.last().item != TagPathStep::noItem)
        return QStringLiteral("an item has no value to set");
    return QString();
}

QString tagPathProblem(const QString &text)
{
    QVector<TagPathStep> steps;
    QString problem;
    // When the parse fails, problem already holds its error; when it succeeds, the refusal's
    // reason, or an empty string, replaces it.
    if (parseTagPath(text, steps, &problem))
        problem = pathRefusal(steps);
    return problem;
}
