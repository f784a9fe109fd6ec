/*
 * Supplies inputs for property list tests: one dictionary with a wide mix of values, and a builder
 * for binary lists whose trailer and offsets can be made wrong. A test fills a BinaryLayout with
 * already encoded objects and sets what it wants overridden, and bytes() computes the rest.
 */
#pragma once

#include <TesselCore/TCPropertyList.h>

#include <QtCore/QByteArray>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace PropertyListTest {

/// The dictionary whose XML form is Tests/Fixtures/PropertyList/Reference.plist (keys inserted out
/// of order on purpose: the writer sorts them).
inline TCValue referenceDictionary()
{
    QByteArray counting;
    for (int i = 0; i < 60; ++i)
        counting.append(char(i));
    QByteArray high;
    for (int i = 200; i < 220; ++i)
        high.append(char(i));
    QByteArray low;
    for (int i = 1; i <= 20; ++i)
        low.append(char(i));
    // Ends up as the 20 bytes inside eight arrays.
    TCValue deep(low);
    for (int i = 0; i < 8; ++i)
        deep = TCValue(TCArray{deep});
    // "huge" exceeds the signed 64-bit range, and 0.1 + 0.2 is not the double 0.3, so writing too
    // few digits would lose the difference.
    return TCValue(TCDictionary{
        {"volume", 0},
        {"start", 0.0},
        {"name", "Reference & <Tessel> \"quoted\""},
        {"duration", 1.5},
        {"tenth", 0.1},
        {"large", 1e20},
        {"small", 1.5e-05},
        {"negative", -42},
        {"huge", std::numeric_limits<std::uint64_t>::max()},
        {"minimum", std::numeric_limits<std::int64_t>::min()},
        {"compatible", true},
        {"locked", false},
        {"date", TCDate{730902896.0}},
        {"data", counting},
        {"deep", deep},
        {"emptyArray", TCArray{}},
        {"emptyDict", TCDictionary{}},
        {"emptyString", ""},
        {"text", QStringLiteral("grüße ✓ 𝄞")},
        {"offsetKeys", TCArray{"start", "volume", "pitch", "frequency"}},
        {"reals", TCArray{100.0, 123456789.125, -0.5, 1e16, 12345678901234567890.0, 0.1 + 0.2}},
        {"nested", TCDictionary{{"list", TCArray{1, 2.5, "x", true}}, {"deeper", TCDictionary{{"bytes", high}}}}},
        {"Zeta", "uppercase sorts first"},
    });
}

/// Lays out a binary property list from encoded objects, with every trailer field open to damage.
struct BinaryLayout
{
    // An object's index here is the number that references and `top` use.
    std::vector<QByteArray> objects;
    unsigned offsetSize = 1;
    unsigned refSize = 1;
    std::uint64_t top = 0;
    // Overrides, applied when set.
    std::int64_t objectCount = -1;
    // Any negative value means computed, so 0 is a real override.
    std::int64_t tableOffset = -1;
    std::vector<std::uint64_t> offsets; // replaces the computed offsets

    QByteArray bytes() const
    {
        // The 8 header bytes count in the offsets: objects of 1 and 3 bytes start at 8 and 9, and
        // the table at 12.
        QByteArray out("bplist00");
        std::vector<std::uint64_t> computed;
        for (const QByteArray &object : objects) {
            computed.push_back(std::uint64_t(out.size()));
            out += object;
        }
        const std::uint64_t table = std::uint64_t(out.size());
        // An offset too wide for `offsetSize` loses its high bytes: 300 in one byte becomes 44.
        for (const std::uint64_t offset : offsets.empty() ? computed : offsets)
            appendBigEndian(out, offset, offsetSize);
        out += QByteArray(6, '\0');
        out += char(offsetSize);
        out += char(refSize);
        appendBigEndian(out, objectCount >= 0 ? std::uint64_t(objectCount) : objects.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, tableOffset >= 0 ? std::uint64_t(tableOffset) : table, 8);
        return out;
    }

    static void appendBigEndian(QByteArray &out, std::uint64_t value, unsigned width)
    {
        // `width` may be at most 8, as shifting by 64 bits is undefined.
        for (unsigned i = width; i-- > 0;)
            out += char((value >> (8 * i)) & 0xFF);
    }
};

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

} // namespace PropertyListTest
