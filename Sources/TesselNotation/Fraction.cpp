/*
 * Arithmetic is done on 128-bit intermediates, and each result passes through fromWide(), which
 * normalises the sign, reduces and checks the range. Comparison needs no result fraction, so it
 * stays in wide integers and cannot overflow or throw.
 */
#include "TesselNotation/Fraction.h"

#include "TesselNotation/NotationPipelineError.h"

#include <compare>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

Wide wideAbs(Wide value)
{
    return value < 0 ? -value : value;
}

Wide wideGcd(Wide a, Wide b)
{
    // Signs are dropped so the divisor is positive and dividing by it leaves the numerator's sign
    // alone.
    a = wideAbs(a);
    b = wideAbs(b);
    while (b != 0) {
        const Wide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool fits(Wide value)
{
    return value >= Wide(std::numeric_limits<long long>::min()) && value <= Wide(std::numeric_limits<long long>::max());
}

} // namespace

Fraction::Fraction(long long numerator, long long denominator)
{
    if (denominator == 0)
        throw NotationPipelineError::refused(
            QStringLiteral("could not notate the events — a length of %1/0 arose").arg(numerator));
    *this = fromWide(numerator, denominator);
}

Fraction Fraction::fromWide(__int128 numerator, __int128 denominator)
{
    // The sign moves to the numerator first; the range test, the reduction and later comparisons
    // all count on a positive denominator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Fraction result;
    // Any zero becomes 0/1, which keeps equality by fields correct.
    if (numerator == 0)
        return result;
    if (fits(numerator) && denominator <= Wide(std::numeric_limits<long long>::max())) {
        // The usual case: plain 64-bit reduction is several times faster than the wide one.
        const auto n = static_cast<long long>(numerator);
        const auto d = static_cast<long long>(denominator);
        // Negating in unsigned arithmetic handles the smallest 64-bit value, whose magnitude has
        // no signed counterpart.
        const unsigned long long magnitude
            = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
        const auto divisor = static_cast<long long>(std::gcd(magnitude, static_cast<unsigned long long>(d)));
        result.m_numerator = n / divisor;
        result.m_denominator = d / divisor;
        return result;
    }
    const Wide divisor = wideGcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    // Checked only after reduction, so an intermediate beyond 64 bits is accepted when its lowest
    // terms fit.
    if (!fits(numerator) || !fits(denominator))
        throw NotationPipelineError::overflow();
    result.m_numerator = static_cast<long long>(numerator);
    result.m_denominator = static_cast<long long>(denominator);
    return result;
}

QString Fraction::description() const
{
    if (m_denominator == 1)
        return QString::number(m_numerator);
    return QString::number(m_numerator) + u'/' + QString::number(m_denominator);
}

Fraction operator+(const Fraction &a, const Fraction &b)
{
    // 1/4 + 1/8 becomes 12/32 and reduces to 3/8. Even with extreme operands, the sum of two
    // 64-bit products stays within 128 bits.
    return Fraction::fromWide(Wide(a.m_numerator) * b.m_denominator + Wide(b.m_numerator) * a.m_denominator,
        Wide(a.m_denominator) * b.m_denominator);
}

Fraction operator-(const Fraction &a, const Fraction &b)
{
    return Fraction::fromWide(Wide(a.m_numerator) * b.m_denominator - Wide(b.m_numerator) * a.m_denominator,
        Wide(a.m_denominator) * b.m_denominator);
}

Fraction operator*(const Fraction &a, const Fraction &b)
{
    return Fraction::fromWide(Wide(a.m_numerator) * b.m_numerator, Wide(a.m_denominator) * b.m_denominator);
}

Fraction operator/(const Fraction &a, const Fraction &b)
{
    // Checked here because fromWide() does not test for a zero denominator.
    if (b.m_numerator == 0)
        throw NotationPipelineError::refused(QStringLiteral("could not notate the events — a division by zero arose"));
    // A negative divisor leaves a negative denominator for fromWide() to turn: 1/2 by -1/4 gives
    // 4/-2, then -2.
    return Fraction::fromWide(Wide(a.m_numerator) * b.m_denominator, Wide(a.m_denominator) * b.m_numerator);
}

Fraction Fraction::operator-() const
{
    // Widening before negating makes the smallest 64-bit numerator end in the overflow error
    // instead of undefined behaviour.
    return fromWide(-Wide(m_numerator), m_denominator);
}

std::strong_ordering operator<=>(const Fraction &a, const Fraction &b)
{
    // Cross-multiplying keeps the order because both denominators are positive: 1/3 against 2/7
    // compares 7 with 6, so it is greater.
    const Wide left = Wide(a.m_numerator) * b.m_denominator;
    const Wide right = Wide(b.m_numerator) * a.m_denominator;
    return left < right ? std::strong_ordering::less
                        : (left > right ? std::strong_ordering::greater : std::strong_ordering::equal);
}
