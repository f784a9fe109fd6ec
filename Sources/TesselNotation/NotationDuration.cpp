/*
 * Converts between printed note values and exact lengths in whole notes. decompose takes values
 * greedily from a table sorted longest first, and decomposeRest places undotted values on beat
 * positions, falling back on decompose wherever that does not apply. The table and its list of
 * lengths are built on first use and share one index, so their order must stay the same. A length
 * that cannot be written exactly raises an error and is not rounded.
 */
#include "TesselNotation/NotationDuration.h"

#include "TesselNotation/NotationPipelineError.h"

#include <algorithm>

Fraction SimpleDuration::length() const
{
    // Each dot adds half of the previous addition, so d dots scale the value by (2^(d+1) - 1) /
    // 2^d. A quarter with one dot gives 3 / (4 * 2) = 3/8.
    const long long dotFactor = 1LL << dots;
    return Fraction((dotFactor << 1) - 1, static_cast<long long>(base) * dotFactor);
}

namespace NotationDuration {

bool isPowerOfTwo(long long value)
{
    // Subtracting 1 and masking clears the lowest set bit: 8 & 7 is 0, but 6 & 5 is 4. Zero and
    // negative values are ruled out first.
    return value > 0 && (value & (value - 1)) == 0;
}

const std::array<SimpleDuration, 24> &candidates()
{
    static const std::array<SimpleDuration, 24> table = [] {
        std::array<SimpleDuration, 24> values{};
        std::size_t i = 0;
        // Eight bases with three dot counts fill the 24 entries exactly; widening either loop
        // means enlarging the arrays here and in candidateLengths.
        for (int base = 1; base <= 128; base *= 2)
            for (int dots = 0; dots <= 2; ++dots)
                values[i++] = SimpleDuration{base, dots};
        std::sort(values.begin(), values.end(),
            [](const SimpleDuration &a, const SimpleDuration &b) { return a.length() > b.length(); });
        return values;
    }();
    return table;
}

namespace {

// The candidates' lengths, computed once: decompose runs for every written value.
const std::array<Fraction, 24> &candidateLengths()
{
    static const std::array<Fraction, 24> lengths = [] {
        std::array<Fraction, 24> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = candidates()[i].length();
        return values;
    }();
    return lengths;
}

} // namespace

std::vector<SimpleDuration> decompose(const Fraction &length)
{
    if (length.numerator() < 1)
        throw NotationPipelineError::invalidDuration(
            length.numerator(), length.denominator(), QStringLiteral("non-positive duration"));
    if (!isPowerOfTwo(length.denominator()))
        throw NotationPipelineError::invalidDuration(length.numerator(), length.denominator(),
            QStringLiteral("non-dyadic denominator — a tuplet ratio should be applied as a wrapping multiplier "
                           "around a plain notated length instead of baked into the fraction (see file header)"));
    std::vector<SimpleDuration> values;
    Fraction remaining = length;
    const auto &table = candidates();
    const auto &lengths = candidateLengths();
    // The first length that fits is the longest one, thanks to the sort. For 5/8 that is a half,
    // then an eighth. The round limit stops extremely long input from producing an endless chain
    // of ties.
    for (int round = 0; round < 63 && remaining.isPositive(); ++round) {
        const auto found
            = std::find_if(lengths.begin(), lengths.end(), [&](const Fraction &value) { return value <= remaining; });
        if (found == lengths.end())
            break;
        values.push_back(table[static_cast<std::size_t>(found - lengths.begin())]);
        remaining -= *found;
    }
    // A remainder that is silently dropped puts every later bar out of step, so it is refused.
    if (remaining.isPositive()) {
        // A remainder below the last entry, a plain 128th, can never be written; anything larger
        // means that the rounds ran out.
        const bool tooShort = remaining < lengths.back();
        throw NotationPipelineError::invalidDuration(length.numerator(), length.denominator(),
            tooShort ? QStringLiteral("shorter than a 128th note") : QStringLiteral("needs more than 63 tied values"));
    }
    return values;
}

long long floorDivision(const Fraction &a, const Fraction &b)
{
    const Fraction q = a / b;
    // Integer division truncates towards zero, so negative quotients with a remainder need one
    // less: -1/2 must give -1, not 0. This keeps a position before the first measure non-negative
    // within its own measure.
    long long whole = q.numerator() / q.denominator();
    if (q.numerator() % q.denominator() != 0 && q.numerator() < 0)
        --whole;
    return whole;
}

std::vector<SimpleDuration> decomposeRest(
    const Fraction &onset, const Fraction &lengthIn, const Fraction &beat, const Fraction &measure)
{
    const Fraction measureStart = measure * Fraction(floorDivision(onset, measure));
    Fraction position = onset - measureStart;
    Fraction length = lengthIn;
    // A rest that fills its measure is written from the measure's length alone, without being cut
    // at beats.
    if (position == Fraction::zero() && length == measure)
        return decompose(measure);
    if (!length.isPositive())
        return decompose(length);
    // Alignment needs power-of-two denominators throughout. If only the position or the beat fails
    // this, the rest is still written, just not aligned; an unwritable length makes decompose
    // throw.
    if (!isPowerOfTwo(length.denominator()) || !isPowerOfTwo(position.denominator())
        || !isPowerOfTwo(beat.denominator()))
        return decompose(length);

    std::vector<SimpleDuration> result;
    const auto append = [&result](const std::vector<SimpleDuration> &values) {
        result.insert(result.end(), values.begin(), values.end());
    };
    const Fraction beatStart = beat * Fraction(floorDivision(position, beat));
    const Fraction offset = position - beatStart;
    // First fill up to the next beat. A rest of 5/8 at position 1/8 with a beat of 1/4 spends 1/8
    // here, and the loop below then adds two quarters: a half would fit the length but does not
    // start on a multiple of itself at 1/4.
    if (offset.isPositive()) {
        const Fraction take = std::min(beat - offset, length);
        append(decompose(take));
        position += take;
        length -= take;
    }
    const auto &table = candidates();
    for (;;) {
        if (length < beat) {
            if (length.isPositive())
                append(decompose(length));
            return result;
        }
        const auto found = std::find_if(table.begin(), table.end(), [&](const SimpleDuration &value) {
            if (value.dots != 0)
                return false;
            const Fraction v = value.length();
            return v >= beat && v <= length && (position / v).isInteger();
        });
        // No undotted value may fit, as with a beat of 3/8 and 3/8 left: a half is too long and a
        // quarter is shorter than the beat. decompose then writes a dotted quarter.
        if (found == table.end()) {
            append(decompose(length));
            return result;
        }
        result.push_back(*found);
        position += found->length();
        length -= found->length();
    }
}

} // namespace NotationDuration
