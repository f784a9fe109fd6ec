/*
 * Turns frequency tracks from two text formats into timed events. perform() reads the input,
 * splits it into lines and picks a parser by the first line. parsePraat() makes one child per
 * formant number and fills it frame by frame, while parseSpear() puts the events of all partials
 * straight into the result. Both work on views into the text that perform() holds, so that text
 * must outlive them. fail() only reports, so each caller returns after it, and the output is set
 * only once the whole input has passed.
 */
#include "TesselPlugins/TextImports/Freq2Seq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/TextImports/TesselDecimalText.h"
#include "TesselPlugins/TextImports/TesselInputText.h"

#include <TesselCore/TCNumberFormatting.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double silenceDB = -150.0;

// Converts an amplitude ratio: 1 gives 0 dB and 0.5 about -6.02 dB. Zero gets the fixed silence
// level because its logarithm is not finite. That level is no lower limit, since 1e-8 gives -160
// dB.
double decibels(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : silenceDB;
}

TesselObjectPtr makeEvent(double start, double duration, double frequency, double volume)
{
    const TesselObjectPtr event = TesselObject::make();
    event->setValueForKey(start, TCKey("start"));
    event->setValueForKey(duration, TCKey("duration"));
    event->setValueForKey(frequency, TCKey("frequency"));
    event->setValueForKey(volume, TCKey("volume"));
    return event;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Infinity passes as whole, so callers also test the range.
bool isWhole(double value)
{
    return std::floor(value) == value;
}

} // namespace

// Only the first occurrence of `label` is tried, as a plain substring, so the caller must pass a
// slice in which that occurrence is the right one. `value` may be null, and it keeps its old
// content when the answer is false.
bool TOScanField(std::string_view text, std::string_view label, double *value)
{
    const std::size_t at = text.find(label);
    if (at == std::string_view::npos)
        return false;
    const std::optional<double> number = TOScanLeadingDecimal(text.substr(at + label.size()));
    if (!number)
        return false;
    if (value)
        *value = *number;
    return true;
}

std::vector<TesselInputDescriptor> Freq2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("DataFile"))};
}

void Freq2Seq::fail(const QString &message)
{
    TesselReportError(*this, message);
}

void Freq2Seq::perform()
{
    QString fileName;
    const std::optional<std::string> text = TOReadInputText(*this, QStringLiteral("source"), QStringLiteral("Freq2Seq"),
        QStringLiteral("a Praat formant file or a SPEAR export"), &fileName);
    if (!text)
        return;
    const std::string_view all(*text);
    std::vector<std::string_view> lines;
    // At least one line is always stored, even for empty text, so lines.front() is valid below. A
    // final line break adds an empty last line.
    for (std::size_t from = 0;;) {
        const std::size_t end = all.find('\n', from);
        lines.push_back(all.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    const std::string_view first = TOTrimBlanks(lines.front());
    if (first == "par-text-frame-format") {
        parseSpear(lines, fileName);
        return;
    }
    if (first == "File type = \"ooTextFile\"") {
        // This parser takes the whole text because it finds fields by label rather than by line.
        parsePraat(all, fileName);
        return;
    }
    fail(QStringLiteral("\"%1\" is not a Praat formant file (\"File type = \\\"ooTextFile\\\"\") or a SPEAR export "
                        "(\"par-text-frame-format\"). A plain one-value-per-line listing is ApplyValueList's input.")
             .arg(fileName));
}

bool Freq2Seq::parsePraat(std::string_view text, const QString &fileName)
{
    const std::string_view classLabel = "Object class = \"";
    // A file without a class line is let through; the field checks below then decide.
    if (const std::size_t at = text.find(classLabel); at != std::string_view::npos) {
        const std::size_t from = at + classLabel.size();
        const std::size_t end = text.find('"', from);
        const std::string_view className = text.substr(from, end == std::string_view::npos ? end : end - from);
        // Comparing only the first seven characters also accepts a class name with a suffix, such
        // as "Formant 2".
        if (className.substr(0, 7) != "Formant") {
            fail(QStringLiteral("\"%1\" is a Praat %2 file, not a formant file.")
                     .arg(fileName, className.empty() ? QStringLiteral("text") : fromUtf8(className)));
            return false;
        }
    }
    double dx = 0;
    // Written as !(dx > 0) so that NaN is refused along with zero and negative steps. `dx` becomes
    // both the frame spacing and the duration of each event.
    if (!TOScanField(text, "dx = ", &dx) || !(dx > 0)) {
        fail(QStringLiteral("\"%1\" is not a Praat formant file: it has no positive 'dx ='.").arg(fileName));
        return false;
    }
    double x1 = 0;
    if (!TOScanField(text, "x1 = ", &x1)) {
        fail(QStringLiteral("\"%1\" is not a Praat formant file: it has no 'x1 ='.").arg(fileName));
        return false;
    }
    double maxFormants = 0;
    // These tests must precede the conversion to int below, which is exact only for a whole number
    // in a small range. They also bound the number of children made.
    if (!TOScanField(text, "maxnFormants = ", &maxFormants) || maxFormants < 1 || maxFormants > 100
        || !isWhole(maxFormants)) {
        fail(QStringLiteral("\"%1\" is not a Praat formant file: it has no sensible 'maxnFormants ='.").arg(fileName));
        return false;
    }
    const int formantCount = int(maxFormants);
    const TesselObjectPtr result = TesselObject::make();
    std::vector<TesselObjectPtr> formants;
    // All children are made in advance, so a formant number that never occurs still has its empty
    // child, and number k is found at index k - 1.
    for (int k = 1; k <= formantCount; ++k) {
        const TesselObjectPtr child = TesselObject::make();
        child->setValueForKey(QStringLiteral("formant_%1").arg(k), TCKey("name"));
        TOAppendNewChild(result, child);
        formants.push_back(child);
    }

    // The text is cut at each "frame". The first piece is the header and the second follows the
    // heading of the frame list, so real frames begin at index 2: a heading and two frames give
    // four pieces, of which two are kept.
    std::vector<std::string_view> frames;
    {
        std::vector<std::string_view> pieces;
        for (std::size_t from = 0;;) {
            const std::size_t at = text.find("frame", from);
            pieces.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
            if (at == std::string_view::npos)
                break;
            // 5 is the length of "frame"; the search resumes behind it so that the same match is
            // not found again.
            from = at + 5;
        }
        if (pieces.size() > 2)
            frames.assign(pieces.begin() + 2, pieces.end());
    }
    double declared = 0;
    // The count is compared only when the file states one; otherwise the frames found are taken as
    // they are.
    if (TOScanField(text, "nx = ", &declared) && declared != double(frames.size())) {
        fail(QStringLiteral("\"%1\" is cut short or damaged: it says %2 frames and has %3.")
                 .arg(fileName, QString::number(declared, 'f', 0), QString::number(frames.size())));
        return false;
    }
    if (frames.empty()) {
        fail(QStringLiteral("\"%1\" has no formants in any frame.").arg(fileName));
        return false;
    }
    bool anyFormant = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The slice stops before the next "frame", so a field missing here cannot be taken from
        // the following frame.
        const std::string_view frame = frames[i];
        const QString frameNumber = QString::number(i + 1);
        double intensity = 0;
        double count = 0;
        // Praat 6 writes "numberOfFormants = ", older versions "nFormants = ".
        const bool hasCount
            = TOScanField(frame, "numberOfFormants = ", &count) || TOScanField(frame, "nFormants = ", &count);
        // The upper bound on `count` keeps k - 1 inside `formants` below. A count of 0 is valid
        // and adds no event.
        if (!TOScanField(frame, "intensity = ", &intensity) || intensity < 0 || !hasCount || count < 0
            || count > maxFormants || !isWhole(count)) {
            fail(QStringLiteral("\"%1\" is damaged at frame %2: no sensible intensity or nFormants.")
                     .arg(fileName, frameNumber));
            return false;
        }
        // Multiplying instead of adding up dx keeps rounding errors from growing. With x1 = 0.025
        // and dx = 0.01 the third frame, i = 2, starts at 0.045 s.
        const double start = x1 + dx * double(i);
        // Each field is finite, but their sums need not be: every event must end at a finite time.
        if (!std::isfinite(start) || !std::isfinite(start + dx)) {
            // `frame` is a view into `text`, so the pointer difference is its offset, and counting
            // the line breaks before it gives the line.
            const auto line = std::count(text.begin(), text.begin() + (frame.data() - text.data()), '\n') + 1;
            fail(QStringLiteral("\"%1\" is damaged at line %2: frame %3 starts at %4 s (x1 = %5, dx = %6) and its "
                                "events do not end at a finite time.")
                     .arg(fileName, QString::number(line), frameNumber, TCFormat("%g", start), TCFormat("%g", x1),
                         TCFormat("%g", dx)));
            return false;
        }
        // The frame has one intensity, so all its formants share this volume.
        const double volume = decibels(intensity);
        std::size_t position = 0;
        for (int k = 1; k <= int(count); ++k) {
            const std::string_view label = "frequency = ";
            const std::size_t at = frame.find(label, position);
            std::size_t used = 0;
            const std::optional<double> frequency = at == std::string_view::npos
                ? std::nullopt
                : TOScanLeadingDecimal(frame.substr(at + label.size()), &used);
            if (!frequency || *frequency < 0) {
                fail(QStringLiteral("\"%1\" is damaged at frame %2: formant %3 has no sensible frequency.")
                         .arg(fileName, frameNumber, QString::number(k)));
                return false;
            }
            // Moves past the number just read. Without this every formant of the frame would find
            // the first frequency again. It must follow the check above, because `at` may be npos
            // until then.
            position = at + label.size() + used;
            TOAppendNewChild(formants[std::size_t(k - 1)], makeEvent(start, dx, *frequency, volume));
            anyFormant = true;
        }
    }
    // Reached when there are frames but each has a count of 0.
    if (!anyFormant) {
        fail(QStringLiteral("\"%1\" has no formants in any frame.").arg(fileName));
        return false;
    }
    for (const TesselObjectPtr &child : formants)
        child->update();
    result->update();
    result->setValueForKey(fileName + QStringLiteral("_Seq"), TCKey("name"));
    setOutputObject(result);
    return true;
}

bool Freq2Seq::parseSpear(const std::vector<std::string_view> &allLines, const QString &fileName)
{
    // The list is copied so that blank lines at the end can be dropped; they would otherwise count
    // as frames. Only views are copied, not text.
    std::vector<std::string_view> lines = allLines;
    while (!lines.empty() && TOTrimBlanks(lines.back()).empty())
        lines.pop_back();
    // Five header lines and two frames are the minimum, because the frame spacing comes from the
    // first two frames.
    if (lines.size() <= 6) {
        fail(QStringLiteral("\"%1\" is too short for a SPEAR export: it needs its header and at least two frames.")
                 .arg(fileName));
        return false;
    }
    const std::size_t frameLines = lines.size() - 5;
    // Index 0 is the format line that perform() has matched. The count may stand on any of the
    // other four header lines, and a missing or unreadable one is accepted.
    for (std::size_t n = 1; n <= 4; ++n) {
        const std::string_view line = lines[n];
        if (line.substr(0, 12) != "frame-count ")
            continue;
        if (const std::optional<double> declared = TOScanLeadingDecimal(line.substr(12));
            declared && *declared != double(frameLines)) {
            fail(QStringLiteral("\"%1\" is cut short or damaged: it says %2 frames and has %3.")
                     .arg(fileName, QString::number(*declared, 'f', 0), QString::number(frameLines)));
            return false;
        }
    }
    const std::optional<double> first = TOScanLeadingDecimal(lines[5]);
    const std::optional<double> second = TOScanLeadingDecimal(lines[6]);
    if (!first || !second) {
        fail(QStringLiteral("\"%1\" is damaged: lines 6 and 7 should start with a frame's time.").arg(fileName));
        return false;
    }
    const double hop = *second - *first;
    if (!(hop > 0)) {
        fail(QStringLiteral("\"%1\" is damaged: its frames do not move forward in time.").arg(fileName));
        return false;
    }
    const TesselObjectPtr result = TesselObject::make();
    std::size_t leftOut = 0;
    bool anyEvent = false;
    // Minus infinity lets the first frame pass the test for increasing time, even when its time is
    // negative.
    double previous = -std::numeric_limits<double>::infinity();
    for (std::size_t n = 5; n < lines.size(); ++n) {
        const QString lineNumber = QString::number(n + 1);
        std::string_view rest = lines[n];
        std::size_t used = 0;
        const std::optional<double> time = TOScanLeadingDecimal(rest, &used);
        if (time)
            rest.remove_prefix(used);
        // `used` now belongs to the count, so `rest` may move on only after the check below has
        // passed.
        const std::optional<long long> count = time ? TOScanLeadingInteger(rest, &used) : std::nullopt;
        if (!time || !(*time > previous) || !count || *count < 0) {
            fail(QStringLiteral("\"%1\" is damaged at line %2: no frame time and partial count.")
                     .arg(fileName, lineNumber));
            return false;
        }
        rest.remove_prefix(used);
        previous = *time;
        // Events lie on an even grid set by the first two frames; a later frame's own time is only
        // checked for order. Times of 0, 0.01 and 0.021 give starts of 0, 0.01 and 0.02 s.
        const double start = *first + hop * double(n - 5);
        if (!std::isfinite(start) || !std::isfinite(start + hop)) {
            fail(QStringLiteral("\"%1\" is damaged at line %2: the frame at %3 s gives events that do not end at a "
                                "finite time.")
                     .arg(fileName, lineNumber, TCFormat("%g", *time)));
            return false;
        }
        for (long long j = 1; j <= *count; ++j) {
            std::optional<double> frequency;
            std::optional<double> amplitude;
            // Each partial is three numbers. The index is read only to get past it, so partials
            // are not joined across frames. Each scan runs only if the one before succeeded, so an
            // amplitude implies a frequency and the test below may dereference both.
            const std::optional<long long> index = TOScanLeadingInteger(rest, &used);
            if (index) {
                rest.remove_prefix(used);
                frequency = TOScanLeadingDecimal(rest, &used);
            }
            if (frequency) {
                rest.remove_prefix(used);
                amplitude = TOScanLeadingDecimal(rest, &used);
            }
            if (!amplitude || *frequency < 0 || *amplitude < 0) {
                fail(QStringLiteral("\"%1\" is damaged at line %2: partial %3 of %4 is not an index, a frequency and "
                                    "an amplitude.")
                         .arg(fileName, lineNumber, QString::number(j), QString::number(*count)));
                return false;
            }
            rest.remove_prefix(used);
            // The partial has already been consumed, so skipping it leaves `rest` at the next one.
            // Exactly 20 Hz is kept.
            if (*frequency < 20) {
                ++leftOut;
                continue;
            }
            TOAppendNewChild(result, makeEvent(start, hop, *frequency, decibels(*amplitude)));
            anyEvent = true;
        }
    }
    // Also reached when every partial was below 20 Hz; the notice about those left out is then not
    // given.
    if (!anyEvent) {
        fail(QStringLiteral("\"%1\" has no partials to read.").arg(fileName));
        return false;
    }
    if (leftOut > 0)
        TesselReportNotice(*this, QStringLiteral("left out %1 partial(s) below 20 Hz.").arg(leftOut));
    result->update();
    result->setValueForKey(fileName + QStringLiteral("_Seq"), TCKey("name"));
    setOutputObject(result);
    return true;
}
