/*
 * Reads a text file with one value per line and deals those values out to the target's children
 * under a chosen parameter. perform() turns each line into a number or text and touches the target
 * only once the whole list is parsed, so an error leaves it unchanged. Pairing is by position,
 * which is why the children are sorted by time first. A list that mixes numbers and text is still
 * applied, with a notice.
 */
#include "TesselPlugins/ApplyValues/ApplyValueList.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/TextImports/TesselDecimalText.h"
#include "TesselPlugins/TextImports/TesselInputText.h"

#include <string>
#include <vector>

namespace {

// The length of a line break at `i` (LF, VT, FF, U+0085, U+2028, U+2029 in UTF-8), or 0.
std::size_t lineBreakAt(std::string_view text, std::size_t i)
{
    // Reading past the end gives 0, which matches no break byte, so a multi-byte break cut off at
    // the end of the text counts as ordinary bytes.
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned c = byte(i);
    if (c == '\n' || c == '\v' || c == '\f')
        return 1;
    if (c == 0xC2 && byte(i + 1) == 0x85)
        return 2;
    if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return 3;
    return 0;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    // The pieces are views into the caller's text, which must outlive them. Two breaks in a row
    // give an empty piece, and a break at the very end adds an empty last one, so the result holds
    // at least one piece.
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakAt(text, i)) {
            lines.push_back(text.substr(from, i - from));
            i += length;
            from = i;
        } else {
            ++i;
        }
    }
    lines.push_back(text.substr(from));
    return lines;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

TCValue TOApplyValueListParsed(std::string_view line)
{
    const std::string_view trimmed = TOTrimBlanks(line);
    if (trimmed.empty())
        return fromUtf8(line);
    // Commas are replaced in a copy only: "1,5" is tested as "1.5", while "a,b" falls through and
    // is returned with its comma and outer blanks intact.
    std::string decimal(trimmed);
    for (char &c : decimal)
        if (c == ',')
            c = '.';
    if (const std::optional<double> number = TOReadsAsDecimalNumber(decimal))
        return *number;
    return fromUtf8(line);
}

std::vector<TesselInputDescriptor> ApplyValueList::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("target"), QStringLiteral("TesselObject")),
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("list"), QStringLiteral("DataFile"))};
}

std::vector<TesselParameter> ApplyValueList::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("parameter"), QStringLiteral("Parameter"), TesselParameterKind::String, "")};
}

void ApplyValueList::perform()
{
    const TesselObjectPtr target = objectForPurpose(QStringLiteral("target"));
    const TesselObjectPtr list = objectForPurpose(QStringLiteral("list"));
    const QString parameter = TesselParamString(*this, QStringLiteral("parameter"));
    // A missing list gives a null value here, which then fails the isText() test below, so one
    // condition covers both cases.
    const TCValue filePath = list ? list->valueForKey(u"filePath") : TCValue();
    if (!target || parameter.isEmpty() || !filePath.isText() || filePath.textView().isEmpty()) {
        TesselReportError(*this, QStringLiteral("needs a target, a list file, and a parameter"));
        return;
    }
    if (TesselRefuseReservedKey(*this, parameter))
        return;
    const std::optional<std::string> text = TOReadInputText(*this, QStringLiteral("list"),
        QStringLiteral("ApplyValueList"), QStringLiteral("a text file with one value per line"));
    if (!text)
        return;
    std::vector<std::string_view> lines = splitLines(*text);
    // A final line break must not add an empty value to the cycle: "1\n2\n" leaves 1 and 2. Empty
    // lines inside the list stay and take their turn as empty text.
    while (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    if (lines.empty() || (lines.size() == 1 && lines.front().empty())) {
        TesselReportError(*this, QStringLiteral("the list file is empty"));
        return;
    }
    std::vector<TCValue> values;
    values.reserve(lines.size());
    std::size_t numbers = 0;
    std::size_t texts = 0;
    for (const std::string_view line : lines) {
        values.push_back(TOApplyValueListParsed(line));
        // Blank lines have already been stored as values but count towards neither tally, so they
        // alone cannot trigger the notice.
        if (TOTrimBlanks(line).empty())
            continue;
        ++(values.back().isNumber() ? numbers : texts);
    }
    target->sortChronologically();
    const TCKey key(parameter);
    const TesselObjectList &children = target->subObjects();
    // Three values over five children are used as 0, 1, 2, 0, 1. The empty-file check above
    // guarantees at least one value, so the modulo never divides by zero.
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->setValueForKey(values[i % values.size()], key);
    if (numbers > 0 && texts > 0) {
        TesselReportNotice(*this,
            QStringLiteral("the list mixes numbers and text — %1 of its %2 lines are not numbers and were stored as "
                           "text under \"%3\".")
                .arg(QString::number(texts), QString::number(numbers + texts), parameter));
    }
    const TCValue name = target->valueForKey(u"name");
    // The suffix is added once: running again on "x_avl" keeps that name. A name that is not text
    // is left alone.
    if (name.isText() && !name.textView().endsWith(u"_avl"))
        target->setValueForKey(name.text() + QStringLiteral("_avl"), TCKey("name"));
    setOutputToInputForPurpose(QStringLiteral("target"));
}
