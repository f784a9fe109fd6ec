/*
 * Exercises TCValue together with TCArray, TCDictionary, TCKey and TCDate by building small
 * values, passing them through copies, edits and conversions, and comparing the results. Much of
 * it rests on one rule: a copy shares its storage with the original until one side is written, so
 * tests take a snapshot, edit through the mutable accessors and then check both sides. Strict
 * equality keeps the kinds apart, while isEquivalent compares numbers across kinds, and equal
 * values must hash alike. Threads are used to read snapshots and to intern keys concurrently. The
 * destruction tests pass simply by finishing, because their failure would be a crash.
 */
#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <unordered_set>

namespace {

// Builds one value per kind, nearly all from the number or text 1, so that a comparison which
// ignored the kind would find false matches. The case numbers must follow the order of the types
// array in the first test; the default branch stands for kind 8.
TCValue sampleOfEveryKind(int kind)
{
    switch (kind) {
    case 0:
        return TCValue();
    case 1:
        return TCValue(true);
    case 2:
        return TCValue(1);
    case 3:
        return TCValue(1.0);
    case 4:
        return TCValue("1");
    case 5:
        return TCValue(TCDate{1.0});
    case 6:
        return TCValue(QByteArray("1"));
    case 7:
        return TCValue(TCArray{1});
    default:
        return TCValue(TCDictionary{{"1", 1}});
    }
}

} // namespace

TEST(TCValue, StaysTwoWordsAndKeepsEveryKindApart)
{
    // Pins the size at 16 bytes, so a field that enlarges the value fails here.
    EXPECT_EQ(sizeof(TCValue), 16u);
    const TCValueType types[] = {TCValueType::Null, TCValueType::Boolean, TCValueType::Integer, TCValueType::Real,
        TCValueType::Text, TCValueType::Date, TCValueType::Data, TCValueType::Array, TCValueType::Dictionary};
    for (int a = 0; a < 9; ++a) {
        EXPECT_EQ(sampleOfEveryKind(a).type(), types[a]);
        // Compares the 81 ordered pairs, so both directions are covered. Calling the builder anew
        // for both sides also shows that equality on the diagonal comes from content and not from
        // being the same object.
        for (int b = 0; b < 9; ++b)
            EXPECT_EQ(sampleOfEveryKind(a) == sampleOfEveryKind(b), a == b) << a << " vs " << b;
    }
}

TEST(TCValue, OneIntegerOneRealAndTrueAreThreeValuesButEquivalentNumbers)
{
    // The same three numbers are unequal under == here and equivalent in the table below; code
    // that needs numeric comparison has to choose isEquivalent.
    const TCValue integer(1), real(1.0), boolean(true);
    EXPECT_FALSE(integer == real);
    EXPECT_FALSE(integer == boolean);
    EXPECT_FALSE(real == boolean);
    EXPECT_TRUE(integer.isInteger() && real.isReal() && boolean.isBoolean());

    struct Case
    {
        TCValue a, b;
        bool equivalent;
    };
    // Limits are checked exactly, not after rounding to double: the largest signed integer is 2^63
    // - 1, its nearest double is 2^63, so they differ, while the unsigned 2^63 matches its double.
    // NaN counts as equivalent to NaN, array order matters, dictionary order does not, and the
    // number rule reaches into containers.
    const Case cases[] = {
        {1, 1.0, true},
        {1, true, true},
        {0, false, true},
        {1, 1.0000001, false},
        {1, "1", false},
        {std::numeric_limits<std::int64_t>::max(), 9223372036854775807.0, false}, // the real is 2^63
        {std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0, false},
        {(unsigned long long)(1) << 63, 9223372036854775808.0, true},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), true},
        {TCArray{1, 2}, TCArray{1.0, 2.0}, true},
        {TCArray{1, 2}, TCArray{2, 1}, false},
        {TCDictionary{{"a", 1}, {"b", 2}}, TCDictionary{{"b", 2.0}, {"a", true}}, true},
        {TCDictionary{{"a", 1}}, TCDictionary{{"a", 1}, {"b", 1}}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a.isEquivalent(c.b), c.equivalent)
            << c.a.debugDescription().toStdString() << " ~ " << c.b.debugDescription().toStdString();
        // Repeats the comparison with the sides swapped, since an integer-to-real check and a
        // real-to-integer check could round differently.
        EXPECT_EQ(c.b.isEquivalent(c.a), c.equivalent);
    }
}

TEST(TCValue, NumbersReadAsEachOtherAndLargeUnsignedIntegersStayExact)
{
    // The largest unsigned 64-bit integer has the same bits as -1, so equality and hash must take
    // signedness into account. Read as signed, it stops at the signed maximum instead of turning
    // into -1.
    const TCValue big(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(big.isUnsignedInteger());
    EXPECT_EQ(big.unsignedIntegerValue(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(big.integerValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(big == TCValue(-1));
    EXPECT_NE(big.hash(), TCValue(-1).hash());
    // An unsigned source that fits the signed range is stored as an ordinary integer; otherwise 5
    // would have two unequal forms depending on the C++ type it came from.
    EXPECT_FALSE(TCValue(std::uint64_t(5)).isUnsignedInteger());
    EXPECT_TRUE(TCValue(std::uint64_t(5)) == TCValue(5));

    // Reals are cut towards zero, so -2.9 gives -2 and not -3, and a real beyond the range gives
    // the nearest limit. Text is not parsed as a number: "12" reads as 0.
    EXPECT_EQ(TCValue(2.9).integerValue(), 2);
    EXPECT_EQ(TCValue(-2.9).integerValue(), -2);
    EXPECT_EQ(TCValue(1e300).integerValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TCValue(true).realValue(), 1.0);
    EXPECT_TRUE(TCValue(0.5).boolValue());
    EXPECT_EQ(TCValue("12").integerValue(), 0);
}

TEST(TCValue, EqualValuesHashEqually)
{
    // Each pair is equal by == but may differ inside: the zeros and the NaNs differ in their sign
    // bit, and the dictionaries in insertion order. A hash made from raw bits or from the order of
    // entries would break the hashed containers.
    const TCValue pairs[][2] = {
        {0.0, -0.0},
        {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()},
        {TCDictionary{{"a", 1}, {"b", "x"}}, TCDictionary{{"b", "x"}, {"a", 1}}},
        {TCArray{TCDictionary{{"k", TCArray{1}}}}, TCArray{TCDictionary{{"k", TCArray{1}}}}},
        {QString("text"), "text"},
    };
    for (const auto &pair : pairs) {
        EXPECT_TRUE(pair[0] == pair[1]) << pair[0].debugDescription().toStdString();
        EXPECT_EQ(pair[0].hash(), pair[1].hash()) << pair[0].debugDescription().toStdString();
        // Qt's and the standard library's hash entry points must agree, here even across the two
        // sides of a pair.
        EXPECT_EQ(qHash(pair[0]), std::hash<TCValue>()(pair[1]));
    }
    // Four values that look like 1 stay four entries, because the set goes by strict equality and
    // not by equivalence.
    std::unordered_set<TCValue> set{TCValue(1), TCValue(1.0), TCValue(true), TCValue("1")};
    EXPECT_EQ(set.size(), 4u);
}

TEST(TCValue, CopiesAreSnapshotsAndMutableAccessEditsTheStoredContainer)
{
    TCDictionary document;
    document.insert("offsetKeys", TCArray{"start", "volume"});
    document.insert("nested", TCDictionary{{"depth", 1}});

    const TCDictionary snapshot = document; // O(1): shares everything
    EXPECT_TRUE(snapshot.sharesStorageWith(document));

    // Asking for the stored array by reference edits it where it lives.
    document.findMutable("offsetKeys")->mutableArray().append("pitch");
    // The subscript gives a reference into the dictionary, so the insert reaches the stored child.
    // The same insert on a copied child would leave document unchanged.
    document["nested"].mutableDictionary().insert("depth", 2);
    EXPECT_EQ(document.value("offsetKeys").array().size(), 3);
    EXPECT_EQ(document.value("nested").value("depth"), TCValue(2));

    // The snapshot taken before is unchanged.
    EXPECT_EQ(snapshot.value("offsetKeys").array().size(), 2);
    // The edit was made two levels down, so the snapshot keeps depth 1 only if the inner
    // dictionary was detached as well as the outer one.
    EXPECT_EQ(snapshot.value("nested").value("depth"), TCValue(1));

    // A copy of a value shares until it is written; untouched siblings stay shared.
    TCValue wrapped(document);
    TCValue copy = wrapped;
    copy.mutableDictionary().insert("name", "copy");
    EXPECT_FALSE(wrapped.dictionary().contains("name"));
    // Adding "name" separates the outer dictionary alone; the array under "offsetKeys" was not
    // touched and is still the same storage in both values.
    EXPECT_TRUE(copy.dictionary()
                    .value("offsetKeys")
                    .array()
                    .sharesStorageWith(wrapped.dictionary().value("offsetKeys").array()));

    // A deep copy shares no container.
    const TCValue deep = wrapped.deepCopy();
    EXPECT_TRUE(deep == wrapped);
    EXPECT_FALSE(deep.dictionary().sharesStorageWith(wrapped.dictionary()));
    EXPECT_FALSE(deep.dictionary()
                     .value("offsetKeys")
                     .array()
                     .sharesStorageWith(wrapped.dictionary().value("offsetKeys").array()));

    // Asking a value of another kind for a container turns it into an empty one.
    TCValue scalar(5);
    // The former content is dropped, not wrapped: 5 followed by an append of 1 gives an array
    // holding 1, not 5 and 1.
    scalar.mutableArray().append(1);
    EXPECT_EQ(scalar, TCValue(TCArray{1}));
}

TEST(TCValue, SnapshotsCanBeReadOnOtherThreadsWhileTheOriginalChanges)
{
    // One writer and four readers work without a lock. What makes this possible is that a write to
    // shared storage detaches first, so a reader's snapshot is never changed under it.
    TCDictionary live;
    for (int i = 0; i < 100; ++i)
        live.insert(QStringLiteral("key%1").arg(i), TCArray{i, QString::number(i)});
    std::vector<std::thread> readers;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        const TCDictionary snapshot = live;
        // The snapshot is captured by value, so the thread keeps its own handle after the loop
        // variable is gone. The counter is captured by reference and has to outlive the threads.
        readers.emplace_back([snapshot, t, &mismatches] {
            for (int round = 0; round < 200; ++round) {
                TCDictionary copy = snapshot;
                for (int i = 0; i < 100; ++i) {
                    // Snapshot t holds what the previous pass wrote. Pass 0 sees the original i;
                    // pass 3 sees the -2 written by pass 2, which is 1 - 3.
                    const TCValue expected = t == 0 ? TCValue(i) : TCValue(1 - t);
                    if (copy.value(QStringLiteral("key%1").arg(i)).array().value(0) != expected)
                        ++mismatches;
                }
            }
        });
        // Runs while the reader just started may still be reading, and changes the first element
        // of the arrays that its snapshot shares.
        for (int i = 0; i < 100; ++i)
            live.findMutable(QStringLiteral("key%1").arg(i))->mutableArray()[0] = TCValue(-t);
    }
    // Joining comes before the count is read, so no reader can still add a mismatch.
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(TCDictionary, KeepsInsertionOrderAcrossTheHashedIndexThreshold)
{
    // The sizes lie below, at and above the threshold, so the same expectations hold with and
    // without the hashed index and during the change from one to the other.
    for (const int count :
        {3, int(TCDictionary::HashedIndexThreshold), int(TCDictionary::HashedIndexThreshold) + 1, 128, 129, 500}) {
        TCDictionary dictionary;
        // Keys go in from highest to lowest, so insertion order differs from numeric order. With
        // count 3 the order is k2, k1, k0, which puts k0 at position 2, or count - 1.
        for (int i = count - 1; i >= 0; --i)
            dictionary.insert(QStringLiteral("k%1").arg(i), i);
        ASSERT_EQ(dictionary.size(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(dictionary.keyAt(count - 1 - i).string(), QStringLiteral("k%1").arg(i));
            EXPECT_EQ(dictionary.value(QStringLiteral("k%1").arg(i)), TCValue(i)) << count;
        }
        // Replacing keeps the position; removing closes the gap; lookups by any string kind.
        dictionary.insert("k0", "zero");
        EXPECT_EQ(dictionary.indexOf(u"k0"), count - 1);
        EXPECT_EQ(dictionary.value("k0"), TCValue("zero"));
        EXPECT_TRUE(dictionary.remove(QLatin1StringView("k1")) || count < 2);
        EXPECT_FALSE(dictionary.contains("k1"));
        EXPECT_EQ(dictionary.size(), count - (count >= 2 ? 1 : 0));
        // Removing k1 moved k0 one place forward. Finding it again shows that the index follows
        // shifted positions and does not point at the old one.
        EXPECT_EQ(dictionary.value("k0"), TCValue("zero"));
        if (count > 2) {
            EXPECT_EQ(dictionary.take("k2"), TCValue(2));
        }
        EXPECT_FALSE(dictionary.contains("missing"));
        EXPECT_TRUE(dictionary.value("missing").isNull());
        // By key object: an interned key by identity, any other by its text; absent is null.
        dictionary.insert(TCKey::intern(u"start"), 1.5);
        ASSERT_NE(dictionary.findKey(TCKey::intern(u"start")), nullptr);
        EXPECT_EQ(*dictionary.findKey(TCKey::intern(u"start")), TCValue(1.5));
        const TCValue *byText = dictionary.findKey(TCKey(QStringLiteral("k0")));
        ASSERT_NE(byText, nullptr);
        EXPECT_EQ(*byText, TCValue("zero"));
        EXPECT_EQ(dictionary.findKey(TCKey("missing")), nullptr);
        // "duration" is an interned key but was not inserted here; being interned must not be
        // mistaken for being present.
        EXPECT_EQ(dictionary.findKey(TCKey::intern(u"duration")), nullptr);
    }
}

TEST(TCValue, TextsKeepTheirCharactersWhereverTheStringKeptThem)
{
    // Strings whose characters do not start their storage, literals, shared and moved strings,
    // and the empty and null texts.
    QString trimmedFront = QStringLiteral("xxgrüße 𝄞");
    trimmedFront.remove(0, 2);
    QString prepended = QStringLiteral("bcd");
    prepended.prepend(u'a');
    QString shared = QStringLiteral("shared ") + QString::number(7);
    QString moved = QStringLiteral("moved ") + QString::number(8);
    // The values are made before the source strings are edited below. That order matters: it lets
    // the loop detect a value that still looks into its source.
    const struct
    {
        TCValue value;
        QString expected;
    } cases[] = {
        {TCValue(trimmedFront), QStringLiteral("grüße 𝄞")},
        {TCValue(QString(prepended)), QStringLiteral("abcd")},
        {TCValue(QStringLiteral("literal")), QStringLiteral("literal")},
        {TCValue(shared), QStringLiteral("shared 7")},
        {TCValue(std::move(moved)), QStringLiteral("moved 8")},
        {TCValue(QStringView(u"view")), QStringLiteral("view")},
        {TCValue(""), QString()},
    };
    // Later edits of the source strings never reach the values.
    trimmedFront[0] = u'G';
    shared.append(u'!');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_TRUE(c.value.isText());
        EXPECT_EQ(c.value.text(), c.expected);
        EXPECT_EQ(c.value.textView(), c.expected);
        // Sizes count UTF-16 units, so the musical symbol outside the basic plane counts as two
        // and the first text has size 8.
        EXPECT_EQ(c.value.textView().size(), c.expected.size());
        const TCValue copy = c.value;
        EXPECT_EQ(copy, c.value);
        // The right side is built afresh from the expected text, so the hash may not depend on how
        // the string was stored or handed over.
        EXPECT_EQ(copy.hash(), TCValue(QString(c.expected)).hash());
        QString out = copy.text();
        out.append(u'+'); // a write to an answered string detaches it
        EXPECT_EQ(copy.text(), c.expected);
    }
    // Null and empty texts come back as they went in, yet compare equal. Code that must tell them
    // apart has to ask the returned string, not ==.
    EXPECT_TRUE(TCValue(QString()).text().isNull());
    EXPECT_FALSE(TCValue(QString(u""_qs)).text().isNull());
    EXPECT_TRUE(TCValue(QString()).textView().isEmpty());
    EXPECT_EQ(TCValue(QString()), TCValue(""));
}

TEST(TCValue, DataKeepsItsBytesWhereverTheArrayKeptThem)
{
    // Arrays whose bytes do not start their storage, raw bytes owned elsewhere, shared, moved and
    // edited arrays, and the empty and null data.
    QByteArray trimmedFront("xx\x00\x01\xff tail", 9);
    trimmedFront.remove(0, 2);
    char buffer[] = "raw bytes";
    // fromRawData does not copy: the array points into buffer. The later write to buffer therefore
    // changes raw itself, and the value passes only if it took its own copy of the bytes.
    const QByteArray raw = QByteArray::fromRawData(buffer, 9);
    QByteArray shared = QByteArray("shared ") + QByteArray::number(7);
    QByteArray moved = QByteArray("moved ") + QByteArray::number(8);
    const std::pair<TCValue, QByteArray> cases[] = {
        {TCValue(trimmedFront), QByteArray("\x00\x01\xff tail", 7)},
        {TCValue(raw), QByteArray("raw bytes")},
        {TCValue(shared), QByteArray("shared 7")},
        {TCValue(std::move(moved)), QByteArray("moved 8")},
        {TCValue(QByteArray(5000, 'z')), QByteArray(5000, 'z')},
        {TCValue(QByteArray("")), QByteArray()},
    };
    // Later edits of the sources never reach the values.
    trimmedFront[0] = 'G';
    buffer[0] = 'R';
    shared.append('!');
    for (const auto &[value, expected] : cases) {
        // Shortens the trace text, since one case is 5000 bytes long.
        SCOPED_TRACE(expected.left(16).toStdString());
        EXPECT_TRUE(value.isData());
        EXPECT_EQ(value.data(), expected);
        const TCValue copy = value;
        EXPECT_EQ(copy, value);
        EXPECT_EQ(copy, TCValue(QByteArray(expected)));
        EXPECT_EQ(copy.hash(), TCValue(QByteArray(expected)).hash());
        // One extra byte at the end must break equality, so a comparison over the shorter length
        // is not enough.
        EXPECT_NE(copy, TCValue(QByteArray(expected) + 'x'));
        QByteArray out = copy.data();
        out.append('+'); // a write to an answered array detaches it
        EXPECT_EQ(copy.data(), expected);
        EXPECT_EQ(TCValue::fromVariant(copy.toVariant()), copy);
    }
    EXPECT_NE(TCValue(QByteArray("ab")), TCValue(QByteArray("ac")));
    // As with text, null and empty data stay distinguishable when read back but are equal as
    // values, and null data is still of the data kind, not a null value.
    EXPECT_TRUE(TCValue(QByteArray()).data().isNull());
    EXPECT_FALSE(TCValue(QByteArray("")).data().isNull());
    EXPECT_EQ(TCValue(QByteArray()), TCValue(QByteArray("")));
    EXPECT_TRUE(TCValue(QByteArray()).isData());
}

TEST(TCDictionary, NonAsciiKeysAreFoundFromEveryStringKind)
{
    TCDictionary dictionary;
    for (int i = 0; i < 40; ++i)
        dictionary.insert(QStringLiteral("größe%1").arg(i), i);
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("größe%1").arg(i);
        EXPECT_EQ(dictionary.value(key), TCValue(i));
        // In UTF-8 the two non-ASCII letters take two bytes each, so "größe0" has 8 bytes but 6
        // characters; the lookup cannot compare lengths or bytes directly. The temporary array
        // lives until the end of the statement, long enough for the pointer.
        EXPECT_EQ(dictionary.value(key.toUtf8().constData()), TCValue(i));
        // These letters exist in Latin-1 with one byte each, so the conversion loses nothing and
        // the key must be found in this form too.
        EXPECT_EQ(dictionary.value(QLatin1StringView(key.toLatin1())), TCValue(i));
    }
}

TEST(TCKey, CommonKeysAreInternedAndInterningIsThreadSafe)
{
    EXPECT_TRUE(TCKey("duration").isInterned());
    EXPECT_TRUE(TCKey(QStringLiteral("subObjects")).sharesTextWith(TCKey(u"subObjects")));
    // Making a key from an unknown text does not intern it, and the lookup that follows confirms
    // that nothing was added on the way.
    EXPECT_FALSE(TCKey("someParameter").isInterned());
    EXPECT_FALSE(TCKey::findInterned("someParameter").has_value());

    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates under them, and since each
    // thread writes its own slot no lock is needed.
    std::vector<TCKey> made(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &made] {
            for (int i = 0; i < 200; ++i)
                TCKey::intern(QStringLiteral("internedByTest%1").arg(i));
            // This thread has already interned the name in its loop, so an ordinary construction
            // must now pick up the interned text.
            made[size_t(t)] = TCKey("internedByTest7");
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const TCKey &key : made) {
        EXPECT_TRUE(key.isInterned());
        // Eight threads raced to intern the same 200 names; sharing one text shows that the race
        // left a single entry for this name.
        EXPECT_TRUE(key.sharesTextWith(made[0]));
    }
}

TEST(TCValue, ContainersReadWholeGrowShrinkAndDetachLikeBuiltOnes)
{
    // Read containers hold their elements in the storage's own allocation, filled to the brim:
    // every edit that outgrows or reshapes it must give what the same edit of a built one gives.
    const TCValue built(TCDictionary{{"list", TCArray{"a", 2, 3.5}}, {"x", 1}, {"y", "two"}});
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const QByteArray bytes = binary ? TCPropertyList::writeBinary(built) : TCPropertyList::writeXML(built);
        const TCValue read = TCPropertyList::read(bytes);
        ASSERT_EQ(read, built);

        // The deep copy keeps the reference edits away from built, which is compared with read
        // again afterwards. The edited value is a plain copy, so its first write must also detach
        // it from read.
        TCValue expected = built.deepCopy();
        TCValue edited = read;
        const auto edit = [](TCValue &value) {
            TCArray &list = value.mutableDictionary().findMutable("list")->mutableArray();
            list.append(list.at(0)); // an element of the array itself, while the array grows
            list.insert(0, TCValue("first"));
            list.removeAt(2);
            for (int i = 0; i < 40; ++i)
                list.append(i);
            TCDictionary &dictionary = value.mutableDictionary();
            // Twice the threshold guarantees that the dictionary grows past it, whatever its
            // value.
            for (int i = 0; i < 2 * int(TCDictionary::HashedIndexThreshold); ++i)
                dictionary.insert(TCKey(QStringLiteral("k%1").arg(i)), i);
            dictionary.remove("x");
            dictionary.insert("y", dictionary.value("k3"));
        };
        edit(expected);
        edit(edited);
        EXPECT_EQ(edited, expected);
        EXPECT_EQ(read, built) << "the snapshot taken before the edits changed";
        // Equality ignores the order of dictionary entries, so the key lists are compared
        // separately to check that order survived the edits.
        EXPECT_EQ(edited.dictionary().keys(), expected.dictionary().keys());
        // Needs a threshold of at least 11, because the edit inserts keys up to 2 * threshold - 1.
        EXPECT_EQ(edited.dictionary().value("k20"), TCValue(20));
        // Three elements, plus the appended "a" and the inserted "first", less the removed 2, make
        // 4; the loop adds 40.
        EXPECT_EQ(edited.dictionary().value("list").array().size(), 44);
        EXPECT_EQ(edited.deepCopy(), expected);
    }
}

TEST(TCValue, AssigningAPartOfAValueToTheValueItselfIsSafe)
{
    TCValue value(TCArray{TCArray{"inner"}, 2});
    // The source lives inside the array that the assignment releases. The element has to be taken
    // over before the old content goes, or it would be read after its destruction.
    value = std::move(value.mutableArray()[0]);
    EXPECT_EQ(value, TCValue(TCArray{"inner"}));
    // Same situation with a copy: at(0) refers into the array that value is about to give up.
    value = value.array().at(0);
    EXPECT_EQ(value, TCValue("inner"));

    TCDictionary dictionary{{"child", TCDictionary{{"leaf", 1}}}};
    dictionary = std::move(dictionary.findMutable("child")->mutableDictionary());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(dictionary, (TCDictionary{{"leaf", 1}}));
    TCArray array{TCArray{1}};
    array = std::move(array[0].mutableArray());
    EXPECT_EQ(array, TCArray{1});
}

TEST(TCValue, DeeplyNestedValuesAreDestroyedWithoutExhaustingTheStack)
{
    TCValue value(TCArray{});
    // Every pass wraps the previous value in a new one-element array, giving a chain a million
    // levels deep.
    for (int i = 0; i < 1'000'000; ++i)
        value = TCValue(TCArray{std::move(value)});
    value = TCValue(); // recursion here would overflow the stack
    SUCCEED();
}

TEST(TCValue, WideNestedValuesAreDestroyedCompletely)
{
    // More parked containers than the graveyard keeps inline, each holding more containers.
    TCArray wide;
    for (int i = 0; i < 5000; ++i)
        wide.append(TCValue(TCArray{TCValue(TCDictionary{{"leaf", TCValue(TCArray{i})}})}));
    // Moved and not copied, so that the next assignment releases the storage itself instead of
    // giving up one of two shares.
    TCValue value(std::move(wide));
    value = TCValue();
    // The graveyard is usable again afterwards.
    TCValue again(TCArray{TCValue(TCArray{1})});
    again = TCValue();
    SUCCEED();
}

// GoogleTest runs suites whose names end in DeathTest before the others, so in a full run the
// tests above have not yet released values on this thread.
TEST(TCValueDeathTest, ValuesReleasedByStaticDestructorsAtExitAreSafe)
{
    // A static constructed before this thread first releases a nested value is destroyed after
    // the thread's thread-local objects at exit; releasing it must not touch destroyed state.
    const auto wideNested = [](int width) {
        TCArray wide;
        for (int i = 0; i < width; ++i)
            wide.append(TCValue(TCArray{TCValue(TCDictionary{{"leaf", TCValue(TCArray{i})}})}));
        return TCValue(std::move(wide));
    };
    // The block runs in a child process. It leaves through std::exit because that runs the static
    // destructors, and exit code 0 shows that releasing heldUntilExit there did not crash.
    EXPECT_EXIT(
        {
            static TCValue heldUntilExit = wideNested(20000);
            TCValue releasedNow = wideNested(20000);
            releasedNow = TCValue();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TCValue, ConvertsToAndFromVariant)
{
    const QDateTime moment = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09.250Z"), Qt::ISODateWithMs);
    const TCValue value(TCDictionary{
        {"bool", true},
        {"int", -3},
        {"big", std::numeric_limits<std::uint64_t>::max()},
        {"real", 2.5},
        {"text", "t"},
        {"date", TCValue(moment)},
        {"data", QByteArray("\x00\x01", 2)},
        {"list", TCArray{1, "a"}},
    });
    const QVariant variant = value.toVariant();
    EXPECT_EQ(variant.toMap().value(QStringLiteral("int")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(variant.toMap().value(QStringLiteral("date")).toDateTime(), moment);
    // The round trip must bring back the exact kinds, including the unsigned integer beyond the
    // signed range and the boolean that could pass for a 1.
    EXPECT_TRUE(TCValue::fromVariant(variant) == value);

    EXPECT_TRUE(TCValue::fromVariant(QVariant(QStringList{"a", "b"})) == TCValue(TCArray{"a", "b"}));
    EXPECT_TRUE(TCValue::fromVariant(QVariant(7u)) == TCValue(7));
    EXPECT_TRUE(TCValue::fromVariant(QVariant(1.5f)) == TCValue(1.5));
    // A variant that already carries a TCValue gives back that value.
    EXPECT_TRUE(TCValue::fromVariant(QVariant::fromValue(value)) == value);
    EXPECT_TRUE(TCValue::fromVariant(QVariant()).isNull());
}

TEST(TCValue, DescribesItselfInTheOldTextStyle)
{
    const TCValue value(TCDictionary{
        {"a", 1},
        {"b", 1.5},
        {"c", true},
        {"d", "q\"\n"},
        {"e", QByteArray("\x0a\x0b")},
        {"f", TCArray{1, TCArray{}}},
        {"g", TCDate{0.5}},
    });
    // Array elements are separated by commas, while a semicolon follows each dictionary entry, the
    // last one included. Quotes and line breaks are escaped, and data is shown as hexadecimal.
    EXPECT_EQ(value.debugDescription(),
        QStringLiteral("{a = 1; b = 1.5; c = true; d = \"q\\\"\\n\"; e = <0a0b>; f = (1, ()); "
                       "g = 2001-01-01 00:00:00.5 +0000; }"));
}

TEST(TCDate, ConvertsToDateTimeInUtc)
{
    // One day of 86400 seconds plus a quarter second after the start of 2001. A quarter is exact
    // in binary, which is why the way back can be compared without a tolerance.
    const TCDate date{86400.25};
    EXPECT_EQ(date.toDateTime(), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 250), QTimeZone::utc()));
    EXPECT_EQ(TCDate::fromDateTime(date.toDateTime()).secondsSinceReferenceDate, 86400.25);
    // An invalid date-time gives the reference date itself, so the result cannot be told from a
    // real 0.
    EXPECT_EQ(TCDate::fromDateTime(QDateTime()).secondsSinceReferenceDate, 0.0);
    // The Unix clock counts from 1970, so the offset is subtracted to reach the 2001 reference.
    // Five seconds of tolerance cover the time between the two clock readings.
    EXPECT_NEAR(TCDate::now().secondsSinceReferenceDate,
        double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - TCDate::unixEpochOffset, 5.0);
}
