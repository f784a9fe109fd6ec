#pragma once

// The time unit of notation: an exact rational number of whole notes, always stored reduced with
// a positive denominator, so equal values have equal fields. Every operation is checked: a result
// that leaves the 64-bit range throws NotationPipelineError::overflow() instead of wrapping.

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <compare>
#include <cstddef>
#include <functional>

class Fraction
{
public:
    /// 0/1.
    constexpr Fraction() = default;
    /// Reduced n/d; d must not be 0.
    Fraction(long long numerator, long long denominator = 1);

    static constexpr Fraction zero() { return Fraction(); }

    long long numerator() const { return m_numerator; }
    long long denominator() const { return m_denominator; }
    bool isInteger() const { return m_denominator == 1; }
    bool isPositive() const { return m_numerator > 0; }
    /// The value as a double (for the few places that compare with measured times).
    double toDouble() const { return double(m_numerator) / double(m_denominator); }

    /// "3/8", "-1/4", "2", "0".
    QString description() const;

    friend Fraction operator+(const Fraction &a, const Fraction &b);
    friend Fraction operator-(const Fraction &a, const Fraction &b);
    friend Fraction operator*(const Fraction &a, const Fraction &b);
    /// b must not be 0.
    friend Fraction operator/(const Fraction &a, const Fraction &b);
    Fraction operator-() const;
    Fraction &operator+=(const Fraction &b) { return *this = *this + b; }
    Fraction &operator-=(const Fraction &b) { return *this = *this - b; }

    friend bool operator==(const Fraction &, const Fraction &) = default;
    friend std::strong_ordering operator<=>(const Fraction &a, const Fraction &b);

private:
    static Fraction fromWide(__int128 numerator, __int128 denominator);

    long long m_numerator = 0;
    long long m_denominator = 1;
};

inline size_t qHash(const Fraction &value, size_t seed = 0) noexcept
{
    return qHashMulti(seed, value.numerator(), value.denominator());
}

template <> struct std::hash<Fraction>
{
    std::size_t operator()(const Fraction &value) const noexcept { return qHash(value); }
};
