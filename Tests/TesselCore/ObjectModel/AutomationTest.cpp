#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

using namespace ObjectModelTest;

namespace {

TesselObjectPtr point(double start, std::initializer_list<std::pair<const char *, TCValue>> values = {})
{
    TesselObjectPtr p = TesselObject::make();
    p->setValueForKey(TCValue(start), "start");
    for (const auto &[key, value] : values)
        p->setValueForKey(value, key);
    return p;
}

std::shared_ptr<Automation> automationWith(std::initializer_list<TesselObjectPtr> points)
{
    auto automation = TesselObject::make<Automation>();
    for (const TesselObjectPtr &p : points)
        automation->addSubObject(p, false);
    return automation;
}

TEST(Automation, Easing)
{
    struct Case
    {
        double t;
        const char *shape;
        double exponent;
        double expected;
    };
    const Case cases[] = {
        {0.25, "power", 2, 0.0625},
        {0.25, "power", 0.5, 1 - 0.75 * 0.75},
        {0.25, "sCurve", 2, 0.125},
        {0.75, "sCurve", 2, 0.875},
        {0.3, "power", 1, 0.3},
        {0.3, "sCurve", 1, 0.3},
        {0.7, "sCurve", 1, 0.7},
        {0.25, "sCurve", 0.5, (1 - std::pow(0.5, 2)) * 0.5},
        {0.75, "sCurve", 0.5, std::pow(0.5, 2) * 0.5 + 0.5},
        {0.5, "power", 0, 1 - std::pow(0.5, 1000)},
        {0.5, "power", -1, 1 - std::pow(0.5, 1000)},
        {0.5, "power", NAN, 1 - std::pow(0.5, 1000)},
        {0.25, "unknown", 2, 0.0625},
        {0.25, nullptr, 2, 0.0625},
    };
    for (const Case &c : cases) {
        const TCValue shape = c.shape ? TCValue(c.shape) : TCValue();
        EXPECT_NEAR(Automation::easedFractionAt(c.t, shape, c.exponent), c.expected, 1e-12)
            << c.shape << " " << c.exponent;
    }
    EXPECT_NEAR(Automation::easedFractionAt(0.25, TCValue(7), 2), 0.0625, 1e-12); // a shape that is no text
    EXPECT_EQ(Automation::shapeNames(), QStringList({"power", "sCurve"}));
    EXPECT_EQ(Automation::progressionKeyPrefixForValueKey("pan"), QStringLiteral("pan"));
    EXPECT_EQ(Automation::progressionKeyPrefixForValueKey("volume"), QStringLiteral("auto"));

    // "pan" falls back to the auto progression values; other keys never use the pan ones.
    TesselObjectPtr p = point(0, {{"autoShape", TCValue("sCurve")}, {"autoExp", TCValue(2)}, {"panExp", TCValue(3)}});
    EXPECT_EQ(Automation::progressionValueOn(*p, "Shape", "pan"), TCValue("sCurve"));
    EXPECT_EQ(Automation::progressionValueOn(*p, "Exp", "pan"), TCValue(3.0));
    EXPECT_EQ(Automation::progressionValueOn(*p, "Exp", "volume"), TCValue(2.0));
    EXPECT_NEAR(Automation::easedT(0.25, *p, "volume"), 0.125, 1e-12);
    EXPECT_NEAR(Automation::easedT(0.25, *point(0), "volume"), 0.25, 1e-12);
}

TEST(Automation, Evaluation)
{
    auto automation = automationWith({point(2, {{"volume", TCValue(10)}}), point(1, {{"volume", TCValue(0)}})});
    const TCArray answers = automation->values("volume", TCArray{1.5, 0.5, 3, 1, 2});
    EXPECT_EQ(answers, (TCArray{5.0, 0, 10, 0, 10}));
    EXPECT_EQ(automation->value("volume", 1.25), TCValue(2.5));
    double out[3];
    const double times[3] = {0.5, 1.5, 9};
    automation->values("volume", times, 3, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 5.0);
    EXPECT_EQ(out[2], 10.0);

    // No points: a null for every time.
    auto empty = TesselObject::make<Automation>();
    EXPECT_EQ(empty->values("volume", TCArray{0, 1}), (TCArray{TCValue(), TCValue()}));
    EXPECT_TRUE(empty->value("volume", 0).isNull());
    empty->values("volume", times, 3, out);
    EXPECT_TRUE(std::isnan(out[1]));

    // One point: its value object everywhere, or nothing when it lacks the key.
    auto single = automationWith({point(1, {{"volume", TCValue("-3")}})});
    EXPECT_EQ(single->values("volume", TCArray{0, 1, 5}), (TCArray{"-3", "-3", "-3"}));
    EXPECT_TRUE(single->value("pan", 3).isNull());

    // A point lacking the key counts 0 inside, but makes the ends answer no value.
    auto holes = automationWith({point(0), point(1, {{"pan", TCValue(1)}}), point(2), point(3, {{"pan", TCValue(1)}})});
    EXPECT_TRUE(holes->value("pan", 0).isNull());
    EXPECT_EQ(holes->value("pan", 1.5), TCValue(0.5));
    EXPECT_EQ(holes->value("pan", 2.5), TCValue(0.5));
    EXPECT_EQ(holes->value("pan", 3), TCValue(1));

    // Equal starts make a step: the later point's segment wins at that time.
    auto step = automationWith({point(0, {{"v", TCValue(0)}}), point(1, {{"v", TCValue(1)}}),
        point(1, {{"v", TCValue(5)}}), point(2, {{"v", TCValue(5)}})});
    EXPECT_EQ(step->value("v", 1), TCValue(5.0));
    EXPECT_EQ(step->value("v", 0.5), TCValue(0.5));

    // The segment takes its shape and exponent from the point it starts at; "pan" uses "autoShape".
    auto shaped
        = automationWith({point(0, {{"pan", TCValue(0)}, {"autoShape", TCValue("sCurve")}, {"autoExp", TCValue(2)}}),
            point(1, {{"pan", TCValue(1)}, {"autoExp", TCValue(5)}})});
    EXPECT_NEAR(shaped->value("pan", 0.25).realValue(), 0.125, 1e-12);
    EXPECT_TRUE(std::isnan(shaped->value("pan", NAN).realValue()) || shaped->value("pan", NAN).isNull());

    // Times are absolute: the automation's own start and its parent's count.
    auto nested = automationWith({point(0, {{"v", TCValue(0)}}), point(1, {{"v", TCValue(1)}})});
    nested->setValueForKey(TCValue(10), "start");
    TesselObjectPtr holder = makeSequence(5, {nested});
    EXPECT_EQ(nested->value("v", 15.5), TCValue(0.5));
}

TEST(Automation, ManyTimesAnswerWhatEachTimeAnswersAlone)
{
    // Straight, powered and s-curved segments, a step of equal starts and a point without the key.
    std::vector<TesselObjectPtr> points;
    for (int i = 0; i < 40; ++i) {
        const double start = i == 21 ? 20 : i * 0.5;
        TesselObjectPtr p = point(start, {{"v", TCValue(std::sin(i * 0.7) * 10)}});
        if (i % 7 == 3)
            p->setValueForKey(TCValue(2.5), "autoExp");
        if (i % 11 == 5)
            p->setValueForKey(TCValue(QStringLiteral("sCurve")), "autoShape");
        if (i == 30)
            p->dictionary().remove(u"v");
        points.push_back(p);
    }
    auto automation = TesselObject::make<Automation>();
    for (const TesselObjectPtr &p : points)
        automation->addSubObject(p, false);

    std::vector<double> ascending;
    for (int k = -5; k < 2100; ++k)
        ascending.push_back(k / 100.0);
    std::vector<double> descending(ascending.rbegin(), ascending.rend());
    std::vector<double> mixed{3.3, 0.01, 19.99, 20, 20, 5.5, 5.5, -1, NAN, 10.25, 0, 19.5, 30, 0.49, 0.5};
    for (const auto &[what, times] :
        {std::pair{"ascending", ascending}, {"descending", descending}, {"mixed", mixed}}) {
        std::vector<double> out(times.size());
        automation->values("v", times.data(), times.size(), out.data());
        for (std::size_t i = 0; i < times.size(); ++i) {
            const TCValue alone = automation->value("v", times[i]);
            if (alone.isNull())
                EXPECT_TRUE(std::isnan(out[i])) << what << " at " << times[i];
            else
                EXPECT_EQ(out[i], alone.realValue()) << what << " at " << times[i];
        }
    }
}

TEST(Automation, PreparedCurveFieldsAndStaleness)
{
    auto automation = automationWith({point(1, {{"v", TCValue(2)}, {"autoExp", TCValue(3)}}),
        point(0, {{"v", TCValue("1")}, {"autoShape", TCValue("sCurve")}})});
    TesselObjectPtr parent = makeSequence(1, {automation});
    auto curve = automation->preparedCurveForKey("v");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->count, 2u);
    EXPECT_EQ(curve->starts, (std::vector<double>{1, 2}));
    EXPECT_EQ(curve->values, (std::vector<double>{1, 2}));
    EXPECT_EQ(curve->exponents, (std::vector<double>{1, 3}));
    EXPECT_EQ(curve->shapes, (TCArray{TCValue("sCurve"), TCValue()}));
    EXPECT_EQ(curve->firstValue, TCValue("1"));
    EXPECT_EQ(curve->lastValue, TCValue(2));
    EXPECT_EQ(curve->base, 1.0);
    EXPECT_EQ(curve->revision, automation->subtreeRevision());
    EXPECT_EQ(automation->preparedCurveForKey("v"), curve); // current: the same curve

    auto none = automation->preparedCurveForKey("missing");
    EXPECT_EQ(none->count, 2u);
    EXPECT_TRUE(none->firstValue.isNull());
    auto empty = TesselObject::make<Automation>()->preparedCurveForKey("v");
    EXPECT_EQ(empty->count, 0u);
    EXPECT_EQ(empty->starts.size(), 1u);

    // Moving the automation's parent makes the curve stale, though the automation did not change.
    const auto revision = automation->subtreeRevision();
    parent->setValueForKey(TCValue(3), "start");
    EXPECT_EQ(automation->subtreeRevision(), revision);
    auto moved = automation->preparedCurveForKey("v");
    EXPECT_NE(moved, curve);
    EXPECT_EQ(moved->starts, (std::vector<double>{3, 4}));
    EXPECT_EQ(curve->starts, (std::vector<double>{1, 2})); // the old curve is unchanged
    EXPECT_EQ(automation->value("v", 3.5), TCValue(1.5));

    // An edit of a point moves the revision.
    automation->subObjects()[0]->setValueForKey(TCValue(4), "v");
    EXPECT_EQ(automation->preparedCurveForKey("v")->values, (std::vector<double>{1, 4}));
}

TEST(Automation, OtherThreadsNeverBuildAndKeepTheirCurve)
{
    auto automation = automationWith({point(0, {{"v", TCValue(0)}}), point(1, {{"v", TCValue(1)}})});
    auto onWorker = [&automation](auto &&work) { return std::async(std::launch::async, work).get(); };

    // Nothing stored yet: the worker answers no values and builds nothing.
    EXPECT_EQ(onWorker([&] { return automation->preparedCurveForKey("v"); }), nullptr);
    EXPECT_TRUE(onWorker([&] { return automation->value("v", 0.5); }).isNull());
    EXPECT_EQ(onWorker([&] { return automation->values("v", TCArray{0.5, 2}); }), (TCArray{TCValue(), TCValue()}));
    const auto stored = automation->preparedCurveForKey("v");
    ASSERT_TRUE(stored);

    // The worker takes the stored curve; the main thread edits and rebuilds; the worker's curve
    // stays exactly what it was, and until it fetches again it answers from it.
    const auto held = onWorker([&] { return automation->preparedCurveForKey("v"); });
    EXPECT_EQ(held, stored);
    automation->subObjects()[1]->setValueForKey(TCValue(100), "v");
    const auto rebuilt = automation->preparedCurveForKey("v");
    EXPECT_NE(rebuilt, held);
    EXPECT_EQ(held->values, (std::vector<double>{0, 1}));
    EXPECT_EQ(held->evaluate(0.5), TCValue(0.5));
    EXPECT_EQ(onWorker([&] { return automation->value("v", 0.5); }), TCValue(50.0));
    // Stale for the worker, yet never rebuilt there: the worker sees the last stored curve.
    automation->subObjects()[1]->setValueForKey(TCValue(10), "v");
    EXPECT_EQ(onWorker([&] { return automation->preparedCurveForKey("v"); }), rebuilt);

    // A worker that takes the tree over may build.
    auto detached = std::static_pointer_cast<Automation>(automation->copy());
    const auto built = onWorker([&] {
        detached->adoptOwningThread();
        return detached->preparedCurveForKey("v");
    });
    ASSERT_TRUE(built);
    EXPECT_EQ(built->values, (std::vector<double>{0, 10}));
    EXPECT_EQ(detached->preparedCurveForKey("v"), built); // the main thread no longer builds it
}

TEST(Automation, ForcedLegato)
{
    auto automation = automationWith({point(1, {{"v", TCValue(2)}}),
        point(0.5, {{"v", TCValue(1)}, {"extra", TCValue(true)}}), point(3, {{"v", TCValue(3)}})});
    automation->setValueForKey(TCValue(7), "duration");
    NotificationRecorder recorder(automation.get());
    automation->recomputeForcedLegato();
    ASSERT_EQ(automation->subObjectsCount(), 4u);
    std::vector<double> starts;
    const TesselObjectList sorted = TOSortedByLocalStartReading(automation->subObjects(), &starts);
    EXPECT_EQ(starts, (std::vector<double>{0, 0.5, 1, 3}));
    const TesselObjectPtr first = sorted[0];
    EXPECT_EQ(first->valueForKey("start"), TCValue(0)); // integer 0
    EXPECT_EQ(first->valueForKey("v"), TCValue(1));
    EXPECT_EQ(first->valueForKey("extra"), TCValue(true));
    EXPECT_NE(first->uuid(), sorted[1]->uuid());
    std::vector<double> durations;
    for (const TesselObjectPtr &p : sorted)
        durations.push_back(realValue(*p, "duration"));
    EXPECT_EQ(durations, (std::vector<double>{0.5, 0.5, 2, 0}));
    EXPECT_EQ(realValue(*automation, "duration"), 7.0); // not updated
    EXPECT_EQ(recorder.addedChildren(), TesselObjectList({first}));

    // Running it again changes nothing.
    const auto revision = automation->subtreeRevision();
    automation->recomputeForcedLegato();
    EXPECT_EQ(automation->subObjectsCount(), 4u);
    EXPECT_EQ(automation->subtreeRevision(), revision);
    // A duration within 1e-9 of the gap stands.
    sorted[2]->dictionary().insert("duration", TCValue(2 + 5e-10));
    automation->recomputeForcedLegato();
    EXPECT_EQ(sorted[2]->valueForKey("duration"), TCValue(2 + 5e-10));

    // Already ordered: the same list comes back.
    std::vector<double> own;
    EXPECT_EQ(TOSortedByLocalStartReading(sorted, &own), sorted);
    EXPECT_TRUE(TOSortedByLocalStartReading({}, &own).empty());
}

} // namespace
