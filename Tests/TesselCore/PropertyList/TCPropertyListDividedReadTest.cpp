// The binary reader reads a long list of a large input on several threads, each thread's part by a
// reader of its own: whatever the parts share or refuse, the read gives what a read on one thread
// gives (the same value, the same shape, the same refusal).
#include "PropertyListTestValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace PropertyListTest;

namespace {

constexpr int elementCount = 6000;

QByteArray marked(int kind, std::uint64_t count)
{
    if (count < 15)
        return bytes({kind << 4 | int(count)});
    QByteArray out = bytes({kind << 4 | 0x0F, 0x12});
    BinaryLayout::appendBigEndian(out, count, 4);
    return out;
}

QByteArray container(int kind, const std::vector<int> &references)
{
    QByteArray out = marked(kind, kind == 0xD ? references.size() / 2 : references.size());
    for (const int reference : references)
        BinaryLayout::appendBigEndian(out, std::uint64_t(reference), 4);
    return out;
}

QByteArray text(const QByteArray &ascii)
{
    return marked(0x5, std::uint64_t(ascii.size())) + ascii;
}

/// A list of `elementCount` dictionaries ("number", "label", one of a few key sets, and "other")
/// a quarter of a kilobyte each, alone or as the "subObjects" of the one form in a document's
/// "objects"; each element's "other" is what the case gives, or its own number.
struct LargeList
{
    BinaryLayout layout;
    int list = 0; // the list's object
    int outer = -1, form = -1; // the document's root and form, when nested
    std::vector<int> elements;
    std::vector<std::vector<int>> references; // of each element
    int sharedText = 0, sharedForm = 0;

    int add(QByteArray object)
    {
        layout.objects.push_back(std::move(object));
        return int(layout.objects.size()) - 1;
    }

    /// Nested arrays `depth` deep, the innermost empty; answers the outermost.
    int chain(int depth)
    {
        int inner = add(marked(0xA, 0));
        for (int i = 1; i < depth; ++i)
            inner = add(container(0xA, {inner}));
        return inner;
    }

    /// Makes element `i`'s "other" `object`.
    void setOther(int i, int object)
    {
        std::vector<int> &element = references[size_t(i)];
        element[element.size() / 2 + 2] = object;
        layout.objects[size_t(elements[size_t(i)])] = container(0xD, element);
    }

    explicit LargeList(bool nested)
    {
        layout.offsetSize = 4;
        layout.refSize = 4;
        if (nested) {
            outer = add({});
            form = add({});
        }
        list = add({});
        const int number = add(text("number")), label = add(text("label")), other = add(text("other"));
        const int extras[] = {add(text("pan")), add(text("lane")), add(text("opacity"))};
        sharedText = add(text("shared across the parts"));
        sharedForm = add(container(0xD, {number, add(bytes({0x10, 7}))}));
        for (int i = 0; i < elementCount; ++i) {
            const int element = add({});
            std::vector<int> keys{number, label, other};
            if (i % 3)
                keys.push_back(extras[i % 3]);
            std::vector<int> references = keys;
            references.push_back(add(bytes({0x11, (i >> 8) & 0xFF, i & 0xFF})));
            references.push_back(add(text("element " + QByteArray::number(i) + QByteArray(220, 'x'))));
            references.push_back(add(bytes({0x11, (i >> 8) & 0xFF, i & 0xFF})));
            if (i % 3)
                references.push_back(add(bytes({0x09})));
            elements.push_back(element);
            layout.objects[size_t(element)] = container(0xD, references);
            this->references.push_back(std::move(references));
        }
        layout.objects[size_t(list)] = container(0xA, elements);
        if (nested) {
            layout.objects[size_t(form)] = container(0xD, {add(text("subObjects")), list});
            layout.objects[size_t(outer)] = container(0xD, {add(text("objects")), add(container(0xA, {form}))});
        }
    }
};

struct Outcome
{
    TCValue value;
    TCPropertyListShape shape;
    int code = 0;
    std::string message;
};

Outcome readOf(const QByteArray &bytes, bool onOneThread, int maximumDepth)
{
    Outcome outcome;
    TCPropertyList::ReadOptions options;
    options.onOneThread = onOneThread;
    options.maximumDepth = maximumDepth;
    options.shape = &outcome.shape;
    TesselError error;
    outcome.value = TCPropertyList::read(bytes, &error, options);
    outcome.code = error.code();
    outcome.message = error.message().toStdString();
    return outcome;
}

/// A change to the large list, and what a read on one thread makes of it.
struct Case
{
    const char *what;
    bool nested;
    std::function<void(LargeList &)> change;
    bool refused;
    bool sharesContainers;
    int maximumDepth = 512;
    bool mayReadAgain = false; // the parts' readers may refuse it (depending on who read what)
};

} // namespace

TEST(TCPropertyListDividedRead, ReadsWhatOneThreadReadsWhateverThePartsShareOrRefuse)
{
    const int last = elementCount - 1, middle = elementCount / 2;
    const Case cases[] = {
        {"each element its own", false, [](LargeList &) {}, false, false},
        {"a text in every part", false,
            [](LargeList &list) {
                for (int i = 0; i < elementCount; i += 7)
                    list.setOther(i, list.sharedText);
            },
            false, false},
        {"one form in the first and the last part", false,
            [&](LargeList &list) {
                list.setOther(0, list.sharedForm);
                list.setOther(last, list.sharedForm);
            },
            false, true},
        {"an element inside another part's element", false,
            [&](LargeList &list) { list.setOther(last, list.elements[1]); }, false, true},
        {"the first element inside the last", true, [&](LargeList &list) { list.setOther(last, list.elements[0]); },
            false, true},
        {"the last element contains the list", false, [&](LargeList &list) { list.setOther(last, list.list); }, true,
            false},
        {"an element contains the form around the list", true,
            [&](LargeList &list) { list.setOther(middle, list.form); }, true, false},
        {"two elements of different parts contain each other", false,
            [&](LargeList &list) {
                list.setOther(1, list.elements[size_t(last)]);
                list.setOther(last, list.elements[1]);
            },
            true, false},
        {"a null object in the last part", false,
            [&](LargeList &list) { list.setOther(last, list.add(bytes({0x00}))); }, true, false},
        {"a reference out of range in the middle", false, [&](LargeList &list) { list.setOther(middle, 0x7FFFFF); },
            true, false},
        // One reader alone meets the chain first where it is deeper than the limit allows...
        {"a chain met too deep first", false,
            [&](LargeList &list) {
                const int chain = list.chain(20);
                list.setOther(0, list.add(container(0xA, {list.add(container(0xA, {chain}))})));
                list.setOther(last, chain);
            },
            true, true, 22},
        // ...or where it fits, and then deeper down made already (where the last part's reader,
        // unless it read the first part too, makes it again and refuses it: the list is then read
        // again on one thread).
        {"a chain met deeper once made", false,
            [&](LargeList &list) {
                const int chain = list.chain(20);
                list.setOther(0, chain);
                list.setOther(last, list.add(container(0xA, {list.add(container(0xA, {chain}))})));
            },
            false, true, 22, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        LargeList list(test.nested);
        test.change(list);
        const QByteArray bytes = list.layout.bytes();
        ASSERT_GE(bytes.size(), 1 << 20);
        const Outcome divided = readOf(bytes, false, test.maximumDepth);
        const Outcome alone = readOf(bytes, true, test.maximumDepth);
        EXPECT_EQ(divided.code, alone.code);
        EXPECT_EQ(divided.message, alone.message);
        EXPECT_EQ(alone.value.isNull(), test.refused) << alone.message;
        if (test.refused)
            continue;
        EXPECT_TRUE(divided.value == alone.value);
        EXPECT_TRUE(divided.shape.readInParts || test.mayReadAgain);
        EXPECT_FALSE(alone.shape.readInParts);
        EXPECT_EQ(divided.shape.sharesContainers, test.sharesContainers);
        EXPECT_EQ(alone.shape.sharesContainers, test.sharesContainers);
        // A part's reader that makes again deeper down what another made counts that depth too.
        EXPECT_GE(divided.shape.deepestNesting, alone.shape.deepestNesting);
        // Every element in its place, whichever thread read it.
        const TCArray &elements = test.nested
            ? divided.value.dictionary().find(u"objects")->array().at(0).dictionary().find(u"subObjects")->array()
            : divided.value.array();
        ASSERT_EQ(elements.size(), elementCount);
        for (int i = 0; i < elementCount; i += 499)
            EXPECT_EQ(elements.at(i).dictionary().find(u"number")->integerValue(), i) << i;
    }
}
