/*
 * Drives the object tree with values and shapes at the edge of what it accepts: NaN and infinities
 * written to numeric keys, child chains as deep as the tree allows, and forms one or more levels
 * deeper. Chains come from chain() and are measured again by depthOf() after being saved, reopened
 * in XML or binary, or copied. The same walks then run on a thread with a small stack, started by
 * onStackOf(). The refusal of overly deep input is checked twice, once when a child is added and
 * once when a document is read.
 */
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCPropertyList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <pthread.h>

using namespace ObjectModelTest;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The loop below writes 2.0 under each of these keys and expects it back unchanged, so a key added
// here must accept 2.0 without clamping.
const char *const rangedKeys[] = {"start", "duration", "opacity", "autoExp", "panExp"};

TEST(NonFiniteValues, AreNeverStoredUnderKeysWithARangeOrATimeMeaning)
{
    for (const char *key : rangedKeys) {
        for (const double bad : {std::nan(""), inf, -inf}) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(bad));
            EXPECT_TRUE(TesselObject::constrainValueForKey(TCValue(bad), QString::fromLatin1(key)).isNull());

            // Written directly: the previous value stays.
            TesselObjectPtr object = TesselObject::make();
            // A finite value goes in first so that a refused write can be told from one that
            // clears the key: after each bad write 2.0 must still be there.
            object->setValueForKey(TCValue(2.0), TCKey(key));
            object->setValueForKey(TCValue(bad), TCKey(key));
            EXPECT_EQ(object->dictionary().value(key), TCValue(2.0));
            // Restoring is a second way into the dictionary and has to refuse the same values as
            // the ordinary setter.
            object->restoreValueForKey(TCValue(bad), TCKey(key));
            EXPECT_EQ(object->dictionary().value(key), TCValue(2.0));

            // Read from a form: the key's initial value, or none where it has none.
            const TesselObjectPtr read = TesselObject::objectFromXMLDictionary(
                TCDictionary{{"type", "TesselObject"}, {"name", "e"}, {key, TCValue(bad)}});
            // The expected value is taken from a fresh object, so the loop serves keys with and
            // without an initial value. The contains() check then tells an absent key from one
            // that is present but holds null.
            const TCValue initial = TesselObject::make()->dictionary().value(key);
            EXPECT_EQ(read->dictionary().value(key), initial);
            EXPECT_EQ(read->dictionary().contains(key), !initial.isNull());
        }
    }
    // Other keys keep what they are given: -inf dB is silence.
    TesselObjectPtr object = TesselObject::make();
    // Guards against a blanket ban on non-finite numbers, which would lose a legal volume.
    object->setValueForKey(TCValue(-inf), TCKey("volume"));
    EXPECT_EQ(object->dictionary().value("volume"), TCValue(-inf));
}

TEST(NonFiniteValues, ResizingNeverScalesChildrenByANonFiniteFactor)
{
    // The sequence's duration before and after the write, then the child's start and duration
    // expected afterwards. The child begins at start 1 and duration 0.5 in every case.
    struct Case
    {
        double current;
        double written;
        double childStart;
        double childDuration;
    };
    // The factor is written / current. For the last row 4 / 2 = 2, so start 1 becomes 2 and
    // duration 0.5 becomes 1. For 1e300 / 1e-300 the quotient would be 1e600, beyond the largest
    // double (about 1.8e308), so it turns into infinity although both lengths are finite; testing
    // the new length alone would miss it.
    const Case cases[] = {
        {2, std::nan(""), 1, 0.5}, {2, inf, 1, 0.5},
        {1e-300, 1e300, 1, 0.5}, // a finite length, but the factor overflows
        {2, 4, 2, 1}, // a finite factor still stretches
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        TesselObjectPtr sequence = TesselObject::make();
        // Inserted straight into the dictionary, so the starting length bypasses the setter and
        // whatever it would do with the value.
        sequence->dictionary().insert(TCKey("duration"), TCValue(c.current));
        sequence->setValueForKey(TCValue(true), TCKey("resizingX"));
        TesselObjectPtr child = TesselObject::make();
        // The child gets its times before it joins the sequence, so the duration write below is
        // the step whose effect on them is measured.
        child->setValueForKey(TCValue(1.0), TCKey("start"));
        child->setValueForKey(TCValue(0.5), TCKey("duration"));
        sequence->addSubObject(child, false);
        sequence->setValueForKey(TCValue(c.written), TCKey("duration"));
        EXPECT_DOUBLE_EQ(child->valueForKey(u"start").realValue(), c.childStart);
        EXPECT_DOUBLE_EQ(child->valueForKey(u"duration").realValue(), c.childDuration);
    }
}

/// A chain of `levels` objects, each the only child of the one before; answers the top.
TesselObjectPtr chain(int levels, TesselObjectPtr *deepest = nullptr)
{
    // The top counts as one of the levels, which is why the loop starts at 1: chain(1) is a lone
    // object, and chain(n) ends in an object whose treeLevel() is n - 1.
    TesselObjectPtr top = TesselObject::make();
    TesselObjectPtr last = top;
    for (int i = 1; i < levels; ++i) {
        TesselObjectPtr child = TesselObject::make();
        // A failed add is reported with its index but does not stop the loop, so the object handed
        // out as deepest may then not hang under the top.
        EXPECT_TRUE(last->addSubObject(child, false)) << i;
        last = child;
    }
    if (deepest)
        *deepest = last;
    return top;
}

// Counts objects, not steps, following the first child at each level; a lone object gives 1. The
// top must not be null, and branches beside the first child are not looked at.
int depthOf(const TesselObjectPtr &top)
{
    int levels = 1;
    for (TesselObjectPtr at = top; !at->subObjects().empty(); at = at->subObjects().front())
        ++levels;
    return levels;
}

TEST(DeepTrees, WhatTheModelBuildsSavesReopensAndCopies)
{
    const int deepest = TesselObject::maximumTreeLevel;
    TesselObjectPtr last;
    // Levels are numbered from 0, so a chain whose last object sits at level `deepest` needs
    // deepest + 1 objects.
    const TesselObjectPtr top = chain(deepest + 1, &last);
    EXPECT_EQ(last->treeLevel(), deepest);
    EXPECT_EQ(top->subtreeHeight(), deepest);

    // One past the limit is refused when the child is added, also as a whole subtree.
    const TesselObjectPtr extra = TesselObject::make();
    // A refusal is told by the return value and must leave the child list as it was.
    EXPECT_FALSE(last->addSubObject(extra, false));
    EXPECT_TRUE(last->subObjects().empty());
    // The parent of `last` is at level deepest - 1. A pair added there would put its own top at
    // `deepest`, which fits, and its child at deepest + 1, which does not. So the check has to
    // count the height of the added subtree; the single object added next to the same parent is
    // accepted.
    const TesselObjectPtr pair = chain(2);
    EXPECT_FALSE(last->superObject()->addSubObject(pair, false));
    EXPECT_TRUE(last->superObject()->addSubObject(extra, false));

    // A free value nested deeply inside the deepest object goes along too.
    TCValue nested = TCValue(TCArray{1});
    // Wraps the value 2000 times around the first array, giving 2001 nested arrays. These belong
    // to one object's value and must not be counted as tree levels.
    for (int i = 0; i < 2000; ++i)
        nested = TCValue(TCArray{nested});
    last->setValueForKey(nested, TCKey("deep"));

    TesselDocumentModel model;
    model.objects().push_back(top);
    TesselError error;
    const QByteArray bytes = model.dataRepresentation(&error);
    ASSERT_FALSE(bytes.isEmpty()) << error.message().toStdString();
    const auto reopened = TesselDocumentModel::fromData(bytes, &error);
    ASSERT_TRUE(reopened) << error.message().toStdString();
    ASSERT_EQ(reopened->objects().size(), 1u);
    EXPECT_EQ(depthOf(reopened->objects().front()), deepest + 1);
    // The same root dictionary in binary form; fromData() is given only the bytes and has to find
    // out which form they are in.
    const QByteArray binary = TCPropertyList::writeBinary(TCValue(model.rootDictionary()), &error);
    ASSERT_FALSE(binary.isEmpty());
    const auto fromBinary = TesselDocumentModel::fromData(binary, &error);
    ASSERT_TRUE(fromBinary) << error.message().toStdString();
    EXPECT_EQ(depthOf(fromBinary->objects().front()), deepest + 1);
    EXPECT_EQ(depthOf(top->copy()), deepest + 1);
}

/// Runs `work` on a thread whose stack holds `bytes`, and waits for it.
void onStackOf(std::size_t bytes, const std::function<void()> &work)
{
    // Uses pthreads directly because std::thread offers no way to choose the stack size. The size
    // must be one the platform accepts, at least PTHREAD_STACK_MIN.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create()
    // needs, and `work` travels through the void pointer. ASSERT_EQ returns from this function on
    // failure, so a thread that never started is not joined.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *run) -> void * {
                      (*static_cast<const std::function<void()> *>(run))();
                      return nullptr;
                  },
                  const_cast<std::function<void()> *>(&work)),
        0);
    pthread_attr_destroy(&attributes);
    // `work` is passed by address, so the caller's function object must outlive the thread;
    // joining before returning ensures that.
    pthread_join(thread, nullptr);
}

TEST(DeepTrees, TheDeepestTreeSavesReopensAndCopiesOnAThreadWithASmallStack)
{
    // Whatever frames a build makes, the walks go as deep as the tree: a stack that holds a few
    // hundred of their frames is enough.
    const TesselObjectPtr top = chain(TesselObject::maximumTreeLevel + 1);
    // 320 KiB is 327,680 bytes. Over the 2048 levels named in the reader's message that is 160
    // bytes a level, so a walk that recursed with larger frames for each level would run out.
    onStackOf(std::size_t(320) * 1024, [&] {
        TesselDocumentModel model;
        model.objects().push_back(top);
        TesselError error;
        const QByteArray xml = model.dataRepresentation(&error);
        ASSERT_FALSE(xml.isEmpty()) << error.message().toStdString();
        const auto reopened = TesselDocumentModel::fromData(xml, &error);
        ASSERT_TRUE(reopened) << error.message().toStdString();
        EXPECT_TRUE(reopened->objects().front()->isStructurallyEqualTo(top.get()));
        const QByteArray binary = TCPropertyList::writeBinary(TCValue(model.rootDictionary()), &error);
        ASSERT_FALSE(binary.isEmpty());
        const auto fromBinary = TesselDocumentModel::fromData(binary, &error);
        ASSERT_TRUE(fromBinary) << error.message().toStdString();
        EXPECT_EQ(depthOf(fromBinary->objects().front()), TesselObject::maximumTreeLevel + 1);
        EXPECT_EQ(depthOf(top->copy()), TesselObject::maximumTreeLevel + 1);
    });
}

TEST(DeepTrees, AFileThatNestsPastTheLimitIsRefusedWithItsOwnCode)
{
    // Written as forms, past the model: the writer has no business refusing it, the reader does.
    // Both forms, and an empty leaf too (written as "<dict/>" in XML), whose level counts as well.
    for (const int levels : {TesselObject::maximumTreeLevel + 1, TesselObject::maximumTreeLevel + 2, 4900})
        for (const bool emptyLeaf : {false, true})
            for (const bool binary : {false, true}) {
                SCOPED_TRACE(
                    testing::Message() << levels << (emptyLeaf ? " empty leaf" : "") << (binary ? " binary" : ""));
                // The innermost form, counted as level 1. The empty variant has no type or name,
                // so a reader that counted a level only on seeing keys would come out one short.
                TCDictionary form
                    = emptyLeaf ? TCDictionary() : TCDictionary{{"type", "TesselObject"}, {"name", "leaf"}};
                // Each pass wraps the form in one more parent, so levels = 3 means two passes:
                // leaf, parent, grandparent.
                for (int i = 1; i < levels; ++i)
                    form = TCDictionary{{"type", "TesselObject"}, {"subObjects", TCValue(TCArray{TCValue(form)})}};
                const TCValue root(TCDictionary{{"objects", TCValue(TCArray{TCValue(form)})}});
                const QByteArray bytes = binary ? TCPropertyList::writeBinary(root) : TCPropertyList::writeXML(root);
                ASSERT_FALSE(bytes.isEmpty());
                TesselError error;
                const auto model = TesselDocumentModel::fromData(bytes, &error);
                // The greatest depth that still opens: levels 0 to maximumTreeLevel are
                // maximumTreeLevel + 1 objects. One more must be refused.
                if (levels == TesselObject::maximumTreeLevel + 1) {
                    EXPECT_TRUE(model) << error.message().toStdString();
                    continue;
                }
                EXPECT_FALSE(model);
                EXPECT_EQ(error.code(), TesselDocumentModel::NestsTooDeeply);
                // The number is spelled out in this text, so a change to the reported limit or its
                // wording has to be repeated here.
                EXPECT_EQ(error.message(), QStringLiteral("Objects nest deeper than 2048 levels"));
            }
}

} // namespace
