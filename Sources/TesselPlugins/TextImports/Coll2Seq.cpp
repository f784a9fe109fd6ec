/*
 * Turns records ended by semicolons into a sequence with one event per record that is not blank.
 * perform() checks the column mapping, its keys and the duration before it reads the input, then
 * hands the text to importText(). That method gives each event the parameter values first and lets
 * mapped columns replace them. The output is set only after every record has passed, so a fault
 * leaves no partial sequence. The static helpers need no function object, and the preview skips
 * malformed records that the import refuses.
 */
#include "TesselPlugins/TextImports/Coll2Seq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/TextImports/TesselDecimalText.h"
#include "TesselPlugins/TextImports/TesselInputText.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCNumberFormatting.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// importText() refuses text that is not a number under these keys; under other keys it stores the
// text as it stands.
bool isNumericKey(const QString &key)
{
    return key == u"start" || key == u"duration" || key == u"volume" || key == u"frequency" || key == u"pitch"
        || key == u"pitchF";
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The pieces are views into `text`, so its storage must outlive them. A run of whitespace counts
// as one separator: " 440  0.5 " gives two pieces.
std::vector<std::string_view> splitAtSpace(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && TOIsAsciiSpace(text[i]))
            ++i;
        const std::size_t from = i;
        while (i < text.size() && !TOIsAsciiSpace(text[i]))
            ++i;
        // Trailing whitespace ends the loop with an empty run, which must not become a value.
        if (i > from)
            pieces.push_back(text.substr(from, i - from));
    }
    return pieces;
}

bool isBlank(std::string_view text)
{
    return TOTrimSpace(text).empty();
}

} // namespace

std::vector<TesselInputDescriptor> Coll2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("DataFile"))};
}

std::vector<TesselParameter> Coll2Seq::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(QStringLiteral("columns"), QStringLiteral("Columns (1=frequency, 3=start)"),
            TesselParameterKind::String, "1=frequency"),
        TesselParameter::parameterWithKey(
            QStringLiteral("duration"), QStringLiteral("Duration"), TesselParameterKind::Number, 1.0),
        TesselParameter::parameterWithKey(QStringLiteral("succession"), QStringLiteral("Place in steady succession"),
            TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(QStringLiteral("start"), QStringLiteral("Start (when not in succession)"),
            TesselParameterKind::Number, 0.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("volume"), QStringLiteral("Volume (dB)"), TesselParameterKind::Number, -6.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("frequency"), QStringLiteral("Frequency (Hz, 0 = none)"), TesselParameterKind::Number, 0.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("eventName"), QStringLiteral("Event name (empty = none)"), TesselParameterKind::String, ""),
        TesselParameter::parameterWithKey(QStringLiteral("eventDescription"),
            QStringLiteral("Description (empty = none)"), TesselParameterKind::String, ""),
    };
}

std::optional<Coll2Seq::ColumnMapping> Coll2Seq::columnsFromText(const TCValue &value)
{
    if (!value.isText())
        return std::nullopt;
    ColumnMapping mapping;
    for (const QString &rawPiece : value.text().split(QLatin1Char(','))) {
        // Empty pieces are skipped, so "1=frequency, , 3=start" still gives two pairs and a stray
        // comma does no harm.
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        // Only the first '=' separates, so a key may itself contain one: "1=a=b" maps column 1 to
        // "a=b".
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            return std::nullopt;
        const QByteArray columnText = piece.left(equals).trimmed().toUtf8();
        const QString key = piece.mid(equals + 1).trimmed();
        std::size_t used = 0;
        const std::optional<long long> column
            = TOScanLeadingInteger(std::string_view(columnText.constData(), std::size_t(columnText.size())), &used);
        // The number has to fill the whole column text, so anything left over makes `used` differ
        // from the size and refuses the pair. The emptiness test must come before front(). Columns
        // count from 1, and a column may be mapped only once.
        if (!column || used != std::size_t(columnText.size()) || columnText.isEmpty()
            || TOIsAsciiSpace(columnText.front()) || *column <= 0 || key.isEmpty() || mapping.count(*column))
            return std::nullopt;
        mapping.emplace(*column, key);
    }
    return mapping;
}

// columnsFromText() reads this text back to the same mapping for any mapping it produced itself,
// since its keys hold no comma and no outer whitespace.
QString Coll2Seq::textFromColumns(const ColumnMapping &columns)
{
    QStringList pairs;
    for (const auto &[column, key] : columns)
        pairs.append(QStringLiteral("%1=%2").arg(QString::number(column), key));
    return pairs.join(QStringLiteral(", "));
}

QList<QStringList> Coll2Seq::previewOfFileAtPath(const QString &path, qsizetype maximumValues)
{
    QByteArray bytes;
    // A NUL byte is taken as a sign that the file is not text, and gives an empty preview.
    if (!TCReadRegularFile(path, previewByteLimit, &bytes) || bytes.isEmpty() || bytes.contains('\0'))
        return {};
    const std::string text = TODecodeInputBytes(bytes);
    QList<QStringList> columns;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        // Without a further ';' this takes the remaining text, so an unfinished last record still
        // appears in the preview although importText() would refuse it.
        const std::string_view piece = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t comma = piece.find(',');
        if (comma == std::string_view::npos)
            continue;
        const std::vector<std::string_view> values = splitAtSpace(piece.substr(comma + 1));
        for (std::size_t n = 0; n < values.size(); ++n) {
            // A wider record adds columns as it is met, and a short one leaves no gap. "1, 5 6; 2,
            // 7; 3, 8 9;" gives 5, 7, 8 and 6, 9, so equal positions in two columns need not come
            // from the same record.
            while (columns.size() <= qsizetype(n))
                columns.append(QStringList());
            if (columns[qsizetype(n)].size() < maximumValues)
                columns[qsizetype(n)].append(fromUtf8(values[n]));
        }
    }
    return columns;
}

void Coll2Seq::perform()
{
    const std::optional<ColumnMapping> mapping = columnsFromText(valueForKey(QStringLiteral("columns")));
    if (!mapping || mapping->empty()) {
        TesselReportError(*this, QStringLiteral("map at least one column to a parameter, as in 1=frequency"));
        return;
    }
    // Structural keys are refused before anything is read.
    for (const auto &[column, key] : *mapping)
        if (TesselRefuseReservedKey(*this, key))
            return;
    const double durationParameter = TesselParamDouble(*this, QStringLiteral("duration"));
    // NaN is not below 0, so the finiteness test is needed beside the comparison. Exactly 0 is
    // allowed and makes importText() leave the duration key out unless a column supplies it.
    if (!std::isfinite(durationParameter) || durationParameter < 0) {
        TesselReportError(*this, QStringLiteral("the Duration has to be 0 or more"));
        return;
    }
    QString fileName;
    const std::optional<std::string> text = TOReadInputText(
        *this, QStringLiteral("source"), QStringLiteral("Coll2Seq"), QStringLiteral("a Max/MSP coll file"), &fileName);
    if (!text)
        return;
    // importText() reports its own faults, so its answer is not needed here. `text` outlives the
    // call, as the views made from it require.
    importText(*text, fileName, *mapping);
}

// Mapped columns must be 1 or more, as columnsFromText() ensures, because column - 1 becomes an
// index. The parameters are read from this function object, so they must be set before a direct
// call.
bool Coll2Seq::importText(std::string_view text, const QString &fileName, const ColumnMapping &mapping)
{
    const double durationParameter = TesselParamDouble(*this, QStringLiteral("duration"));
    const auto formatFault = [&](const QString &reason) {
        TesselReportError(*this, QStringLiteral("\"%1\" is not a Max/MSP coll file: %2").arg(fileName, reason));
    };

    // There is always one piece more than there are semicolons: "1, 440; 2, 880;" gives "1, 440",
    // " 2, 880" and an empty tail.
    std::vector<std::string_view> pieces;
    for (std::string_view rest(text);;) {
        const std::size_t end = rest.find(';');
        pieces.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // Only whitespace may follow the last ';'. A single piece means that no ';' was found at all,
    // hence the separate message. Empty text passes here and fails later for having no records.
    if (!isBlank(pieces.back())) {
        formatFault(pieces.size() == 1
                ? QStringLiteral("no record ends in \";\".")
                : QStringLiteral("its last record does not end in \";\": the file may be cut short."));
        return false;
    }
    pieces.pop_back();

    const bool succession = TesselParamBool(*this, QStringLiteral("succession"));
    const double startParameter = TesselParamDouble(*this, QStringLiteral("start"));
    const double volume = TesselParamDouble(*this, QStringLiteral("volume"));
    const double frequency = TesselParamDouble(*this, QStringLiteral("frequency"));
    const QString eventName = TesselParamString(*this, QStringLiteral("eventName"));
    const QString eventDescription = TesselParamString(*this, QStringLiteral("eventDescription"));

    const TesselObjectPtr result = TesselObject::make();
    // The line on which the current piece begins, kept for error messages.
    std::size_t line = 1;
    double t = 0;
    bool anyRecord = false;
    for (const std::string_view piece : pieces) {
        const std::size_t firstText = piece.find_first_not_of(" \t\n\v\f\r");
        const std::size_t recordLine = line
            + std::size_t(
                std::count(piece.begin(), piece.begin() + std::ptrdiff_t(std::min(firstText, piece.size())), '\n'));
        // This has to run before blank pieces are skipped, or later line numbers would lose their
        // line breaks.
        line += std::size_t(std::count(piece.begin(), piece.end(), '\n'));
        if (firstText == std::string_view::npos)
            continue;
        anyRecord = true;
        const std::size_t comma = piece.find(',');
        const std::string_view key
            = comma == std::string_view::npos ? std::string_view() : TOTrimSpace(piece.substr(0, comma));
        // A piece with no comma also arrives here with an empty key, so past this check `comma` is
        // a real position. A key of several words is refused.
        if (key.empty() || std::any_of(key.begin(), key.end(), TOIsAsciiSpace)) {
            formatFault(QStringLiteral("line %1 is not \"key, values;\".").arg(recordLine));
            return false;
        }
        // Only the first comma separates key from values; later ones stay in the values, so "1,
        // 440, 3" gives "440," and "3".
        const std::vector<std::string_view> values = splitAtSpace(piece.substr(comma + 1));

        const TesselObjectPtr event = TesselObject::make();
        if (durationParameter > 0)
            event->setValueForKey(durationParameter, TCKey("duration"));
        // In succession an event starts where the steps so far end. A mapped start column replaces
        // this value but does not move `t`.
        event->setValueForKey(succession ? t : startParameter, TCKey("start"));
        event->setValueForKey(volume, TCKey("volume"));
        if (frequency > 0)
            event->setValueForKey(frequency, TCKey("frequency"));
        if (!eventName.isEmpty())
            event->setValueForKey(eventName, TCKey("name"));
        if (!eventDescription.isEmpty())
            event->setValueForKey(eventDescription, TCKey("description"));

        // Kept as an optional so that a mapped duration of 0 differs from no mapped duration,
        // which falls back to the parameter.
        std::optional<double> mappedDuration;
        // Columns come in ascending order, so when two of them name the same key the higher column
        // is stored last.
        for (const auto &[column, parameterKey] : mapping) {
            const QString lineText = QString::number(recordLine);
            const QString columnText = QString::number(column);
            if (values.size() < std::uint64_t(column)) {
                TesselReportError(*this,
                    QStringLiteral("line %1 of \"%2\" has %3 value(s), so no column %4 for %5.")
                        .arg(lineText, fileName, QString::number(values.size()), columnText, parameterKey));
                return false;
            }
            const std::string_view valueText = values[std::size_t(column - 1)];
            const std::optional<double> number = TOReadsAsDecimalNumber(valueText);
            if (!number && isNumericKey(parameterKey)) {
                TesselReportError(*this,
                    QStringLiteral("line %1 of \"%2\" has \"%3\" in column %4, and %5 takes a number.")
                        .arg(lineText, fileName, fromUtf8(valueText), columnText, parameterKey));
                return false;
            }
            // A negative start or volume is accepted. A mapped frequency of 0 is stored, whereas a
            // frequency parameter of 0 adds no key.
            if (number && *number < 0 && (parameterKey == u"duration" || parameterKey == u"frequency")) {
                TesselReportError(*this,
                    QStringLiteral("line %1 of \"%2\" has %3 %4 in column %5, which can't be negative.")
                        .arg(lineText, fileName, parameterKey, TCFormat("%g", *number), columnText));
                return false;
            }
            if (number) {
                event->setValueForKey(*number, TCKey(parameterKey));
                if (parameterKey == u"duration")
                    mappedDuration = *number;
            } else {
                event->setValueForKey(fromUtf8(valueText), TCKey(parameterKey));
            }
        }
        // Each field is finite, but their sums need not be: an event must end at a finite time.
        const double step = mappedDuration ? *mappedDuration : durationParameter;
        // Start and duration are read back from the event because a mapped column may have
        // replaced the parameter values.
        const double eventStart = TOReadReal(event->valueForKey(u"start"));
        const double eventDuration = TOReadReal(event->valueForKey(u"duration"));
        const double eventEnd = eventStart + eventDuration;
        // The running time is tested separately, since a mapped start can leave it unrelated to
        // this event's own end.
        if (!std::isfinite(eventEnd) || !std::isfinite(t + step)) {
            TesselReportError(*this,
                QStringLiteral("line %1 of \"%2\" places an event at %3 s lasting %4 s, which ends beyond any finite "
                               "time.")
                    .arg(QString::number(recordLine), fileName, TCFormat("%g", eventStart),
                        TCFormat("%g", std::isfinite(eventEnd) ? step : eventDuration)));
            return false;
        }
        TOAppendNewChild(result, event);
        t += step;
    }
    // Reached when the text is blank or holds nothing but semicolons and whitespace.
    if (!anyRecord) {
        formatFault(QStringLiteral("it has no records."));
        return false;
    }
    result->update();
    result->setValueForKey(fileName + QStringLiteral("_Seq"), TCKey("name"));
    setOutputObject(result);
    return true;
}
