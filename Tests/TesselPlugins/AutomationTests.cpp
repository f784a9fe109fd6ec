/*
 * Tests the conversions between envelopes, pitch contours, sequences and automations, and the
 * point reduction beneath them. The inputs are short curves whose right answer can be worked out
 * by hand, and results are read back as points with a start, a value, a shape and an exponent.
 * Volumes are in dB on the automation side and linear on the envelope side, so 0.1 stands against
 * -20. Failures are checked by their exact message and by the lack of an output.
 */
#include "AnalysisTestSupport.h"
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Automation/TesselAutomationFrames.h>

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TesselAnalysisTest;

namespace {

struct Point
{
    double start;
    double value;
    QString shape;
    double exponent;
};

// The key chooses which value of a point is read: "volume" by default, "pitchF" for automations
// made from a pitch contour. Points come in child order, which need not be time order.
std::vector<Point> pointsOf(const TesselObjectPtr &automation, const char *key = "volume")
{
    std::vector<Point> points;
    for (const TesselObjectPtr &point : automation->subObjects())
        points.push_back({TOReadReal(point->valueForKey("start")), TOReadReal(point->valueForKey(key)),
            point->valueForKey("autoShape").text(), TOReadReal(point->valueForKey("autoExp"))});
    return points;
}

// Takes pairs of start in seconds and volume in dB. The shape "power" with exponent 1 makes each
// segment a straight line in dB.
TesselObjectPtr automationOf(const std::vector<std::pair<double, double>> &points)
{
    const TesselObjectPtr automation = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "Automation"}});
    automation->setValueForKey(QStringLiteral("a"), TCKey("name"));
    for (const auto &[start, volume] : points) {
        const TesselObjectPtr point = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
        point->setValueForKey(TCValue(start), TCKey("start"));
        // A start that the value rules do not store reaches the point only by a direct write.
        if (!std::isfinite(start))
            point->dictionary().insert(TCKey("start"), TCValue(start));
        point->setValueForKey(TCValue(volume), TCKey("volume"));
        point->setValueForKey(QStringLiteral("power"), TCKey("autoShape"));
        point->setValueForKey(TCValue(1.0), TCKey("autoExp"));
        automation->addSubObject(point, false);
    }
    automation->update();
    return automation;
}

} // namespace

TEST(TesselPluginsAutomation, Env2AutoReductions)
{
    const double dB20 = 0.1;
    std::vector<double> step(100, 1.0);
    std::fill(step.begin() + 50, step.end(), dB20);
    std::vector<double> ramp;
    std::vector<double> easeIn;
    for (int i = 0; i < 101; ++i) {
        // Both curves climb from -40 to 0 dB over 101 frames. Halfway, the ramp is at -20 dB
        // (0.1), while the cubed one has only reached -35 dB (about 0.018).
        ramp.push_back(std::pow(10.0, (-40 + 40.0 * i / 100) / 20));
        easeIn.push_back(std::pow(10.0, (-40 + 40.0 * std::pow(i / 100.0, 3)) / 20));
    }
    struct Case
    {
        const char *label;
        std::vector<double> frames;
        double rate;
        std::vector<std::pair<double, double>> points;
        QString shape;
        double exponent;
        double tolerance = 5;
    };
    // The last point lies at the end of the last frame and not at its start: 50 frames at 100 per
    // second end at 0.5 s, and 101 frames at 1.01 s. A single frame therefore still gives two
    // points, at 0 and 0.01.
    const Case cases[] = {
        {"constant", std::vector<double>(50, 0.5), 100, {{0, 20 * std::log10(0.5)}, {0.5, 20 * std::log10(0.5)}},
            "power", 1},
        {"one frame", {1.0}, 100, {{0, 0}, {0.01, 0}}, "power", 1},
        // The step is sharpened to points 1 ms apart around the frame where it happens.
        {"step", step, 100, {{0, 0}, {0.499, 0}, {0.5, -20}, {1.0, -20}}, "power", 1},
        // Frames of 1 ms: half a frame apart instead.
        {"fast step", step, 1000, {{0, 0}, {0.0495, 0}, {0.05, -20}, {0.1, -20}}, "power", 1},
        {"ramp", ramp, 100, {{0, -40}, {1.01, 0}}, "power", 1},
        {"ease in", easeIn, 100, {{0, -40}, {1.01, 0}}, "power", 3, 50},
    };
    // The "ease in" case allows 50 dB, more than its whole 40 dB range, so only the two ends
    // remain and the bend has to come back as the exponent 3.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto input = envelope(c.frames, c.rate, 1, "e");
        const auto run = TesselRunFunction("Env2Auto", {{"tolerance", c.tolerance}}, {{"source", input}});
        ASSERT_TRUE(run.output) << run.context->errors.join("\n").toStdString();
        EXPECT_EQ(run.output->valueForKey("name").text(), "e_Auto");
        const std::vector<Point> points = pointsOf(run.output);
        // Stops the test on a different number of points, because the loop below indexes both
        // lists together.
        ASSERT_EQ(points.size(), c.points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].start, c.points[i].first, 1e-9) << i;
            EXPECT_NEAR(points[i].value, c.points[i].second, 1e-4) << i;
        }
        // Only the first segment's shape is compared, which is the whole curve for the cases with
        // two points.
        EXPECT_EQ(points[0].shape, c.shape);
        EXPECT_EQ(points[0].exponent, c.exponent);
        // Forced legato: every duration is the gap to the next point.
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            EXPECT_NEAR(TOReadReal(run.output->subObjects()[i]->valueForKey("duration")),
                points[i + 1].start - points[i].start, 1e-9);
    }
}

TEST(TesselPluginsAutomation, StepsSurviveTheMinimumDistance)
{
    // A 20 dB step two frames after a kept point, much closer than the minimum duration.
    std::vector<double> frames(80, 1.0);
    // The level falls to 0.5 (-6 dB) at 0.20 s and to 0.05 (-26.02 dB) at 0.22 s, while the
    // minimum duration asked for is 0.5 s.
    for (int i = 20; i < 22; ++i)
        frames[i] = 0.5;
    for (int i = 22; i < 80; ++i)
        frames[i] = 0.05;
    const auto run = TesselRunFunction("Env2Auto", {{"windowDuration", 0.5}}, {{"source", envelope(frames, 100, 1)}});
    ASSERT_TRUE(run.output);
    const std::vector<Point> points = pointsOf(run.output);
    bool reachesFloor = false;
    // Looks for a point at the floor before 0.3 s, so that the drop is shown to stay near its true
    // time. The last point is left out, since it lies at the floor anyway and proves nothing.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        reachesFloor = reachesFloor || (points[i].start < 0.3 && std::fabs(points[i].value + 26.02) < 0.1);
    EXPECT_TRUE(reachesFloor);
}

TEST(TesselPluginsAutomation, PiCo2AutoAndErrors)
{
    const auto contour = std::dynamic_pointer_cast<PitchContour>(
        TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "PitchContour"}}));
    // Six values over 0.6 s last 0.1 s each, so the pitch jumps at 0.3 s. Two end points alone
    // would turn the jump into a slide, hence the demand for at least three.
    contour->setPitchContour(TCArray{60.0, 60.0, 60.0, 62.0, 62.0, 62.0});
    contour->setValueForKey(TCValue(0.6), TCKey("duration"));
    contour->setValueForKey(QStringLiteral("c"), TCKey("name"));
    // The minimum duration is far below the 0.1 s of one value, so it doesn't thin out the points
    // around the jump.
    const auto run = TesselRunFunction("PiCo2Auto", {{"windowDuration", 0.01}}, {{"source", contour}});
    ASSERT_TRUE(run.output) << run.context->errors.join("\n").toStdString();
    const std::vector<Point> points = pointsOf(run.output, "pitchF");
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.front().value, 60);
    EXPECT_EQ(points.back().value, 62);
    EXPECT_NEAR(points.back().start, 0.6, 1e-9);
    EXPECT_EQ(run.output->valueForKey("name").text(), "c_Auto");
    // The first two cases pass an object of the wrong type. The next two share one message: an
    // envelope without samples, and one whose rate and window size were left unset because the
    // helper skips zeros. The last has good data and a minimum duration of 0.
    const struct
    {
        const char *function;
        TesselObjectPtr source;
        std::initializer_list<std::pair<QString, TCValue>> parameters;
        const char *error;
    } failures[] = {
        {"Env2Auto", TesselMakeSequence({}), {}, "Env2Auto: needs an Envelope"},
        {"PiCo2Auto", envelope({1}, 100, 1), {}, "PiCo2Auto: needs a PitchContour"},
        {"Env2Auto", envelope({}, 100, 1), {}, "Env2Auto: the Envelope has no sample data"},
        {"Env2Auto", envelope({1, 2}, 0, 0), {}, "Env2Auto: the Envelope has no sample data"},
        {"Env2Auto", envelope({1, 2}, 100, 1), {{"windowDuration", 0.0}},
            "Env2Auto: minimum event duration must be positive"},
    };
    for (const auto &failure : failures) {
        const auto failed = TesselRunFunction(failure.function, failure.parameters, {{"source", failure.source}});
        EXPECT_EQ(failed.context->errors, QStringList{failure.error});
        EXPECT_FALSE(failed.output);
    }
}

TEST(TesselPluginsAutomation, SequencesAndAutomations)
{
    const TesselObjectPtr source = TesselMakeSequence({{0.5, 1, {{"volume", -6.0}, {"autoShape", "sCurve"}}}, {2, 1}});
    const TesselObjectPtr nested = TesselMakeSequence({{0.5, 0.5, {{"volume", -3.0}}}});
    // The nested sequence starts at 3 s and its event 0.5 s into it, which gives the 3.5 s
    // expected in the flat result.
    nested->setValueForKey(TCValue(3.0), TCKey("start"));
    source->addSubObject(nested, true);
    const auto run = TesselRunFunction("Seq2Auto", {}, {{"source", source}});
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->type(), "Automation");
    EXPECT_EQ(run.output->valueForKey("name").text(), "seq_Auto");
    std::vector<Point> points = pointsOf(run.output);
    // Sorted by start so that the checks don't depend on where the added point stands among the
    // children.
    std::stable_sort(points.begin(), points.end(), [](const Point &a, const Point &b) { return a.start < b.start; });
    // Forced legato adds a copy of the first point at 0; the nested event lands at 3.5.
    ASSERT_EQ(points.size(), 4u);
    const std::vector<double> starts{0, 0.5, 2, 3.5};
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(points[i].start, starts[i], 1e-9);
    EXPECT_EQ(points[1].shape, "sCurve") << "a shape of its own stays";
    EXPECT_EQ(points[2].shape, "power");
    EXPECT_EQ(points[2].exponent, 1);
    for (const TesselObjectPtr &point : run.output->subObjects())
        EXPECT_TRUE(point->hasValueForKey("autoExp"));
    // An empty sequence gives no output, and the log stays empty as well.
    EXPECT_FALSE(TesselRunFunction("Seq2Auto", {}, {{"source", TesselMakeSequence({})}}).output);
    EXPECT_TRUE(TesselRunFunction("Seq2Auto", {}, {{"source", TesselMakeSequence({})}}).context->log.isEmpty());

    const auto back = TesselRunFunction("Auto2Seq", {}, {{"source", run.output}});
    ASSERT_TRUE(back.output);
    EXPECT_EQ(back.output->type(), "TesselObject");
    // The way back keeps all four points, the one added at 0 included, and the name collects both
    // suffixes.
    EXPECT_EQ(back.output->subObjects().size(), 4u);
    EXPECT_EQ(back.output->valueForKey("name").text(), "seq_Auto_Seq");
    // The original sequence is not an Automation, so this direction must refuse it.
    EXPECT_FALSE(TesselRunFunction("Auto2Seq", {}, {{"source", source}}).output);
}

TEST(TesselPluginsAutomation, Auto2EnvSamplesAndItsLimit)
{
    // One second at 100 samples per second gives 101 samples, as both ends are included. Sample 50
    // is halfway at -10 dB, which is 10 to the power -0.5 or about 0.316, so the line is drawn in
    // dB and not in linear level.
    const auto run = TesselRunFunction("Auto2Env", {}, {{"source", automationOf({{0, 0}, {1, -20}})}});
    const auto made = std::dynamic_pointer_cast<Envelope>(run.output);
    ASSERT_TRUE(made) << run.context->errors.join("\n").toStdString();
    ASSERT_EQ(made->sampleCount(), 101u);
    EXPECT_FLOAT_EQ(made->sampleAtIndex(0), 1.0f);
    EXPECT_NEAR(made->sampleAtIndex(50), std::pow(10.0, -0.5), 1e-4);
    EXPECT_NEAR(made->sampleAtIndex(100), 0.1, 1e-6);
    EXPECT_EQ(made->valueForKey("sampleRate").realValue(), 100);
    EXPECT_EQ(made->valueForKey("samplesPerWindow").realValue(), 1);
    EXPECT_EQ(made->valueForKey("duration").realValue(), 1);
    EXPECT_EQ(made->valueForKey("name").text(), "a_Env");

    const QString limit = "the limit is 10,000,000 samples (about 27.7 hours at 100 per second)";
    // The sample count is the end time times 100 plus 1, so 100000 s needs 10000001 and misses the
    // limit by one. Two points that both start at 0 span no time and get a message of their own,
    // as does an end that is infinite.
    const struct
    {
        TesselObjectPtr source;
        QString error;
    } failures[] = {
        {TesselMakeSequence({}), "Auto2Env: needs an Automation with at least one point"},
        {automationOf({}), "Auto2Env: needs an Automation with at least one point"},
        {automationOf({{0, 0}, {0, -3}}), "Auto2Env: the automation has no real duration (needs at least two points)"},
        {automationOf({{0, 0}, {1e8, -3}}),
            "Auto2Env: the automation ends at 100000000 s, which would need 10000000001 samples; " + limit},
        {automationOf({{0, 0}, {100000, -3}}),
            "Auto2Env: the automation ends at 100000 s, which would need 10000001 samples; " + limit},
        {automationOf({{0, 0}, {INFINITY, -3}}), "Auto2Env: the automation's last point has no finite time; " + limit},
    };
    for (const auto &failure : failures) {
        const auto failed = TesselRunFunction("Auto2Env", {}, {{"source", failure.source}});
        EXPECT_EQ(failed.context->errors, QStringList{failure.error});
        EXPECT_FALSE(failed.output);
    }
    // Just inside the limit: 99,999.99 s needs exactly 10,000,000 samples.
    const auto longest = TesselRunFunction("Auto2Env", {}, {{"source", automationOf({{0, 0}, {99999.99, -3}})}});
    ASSERT_TRUE(longest.output) << longest.context->errors.join("\n").toStdString();
    EXPECT_EQ(std::dynamic_pointer_cast<Envelope>(longest.output)->sampleCount(), 10000000u);
}

TEST(TesselPluginsAutomation, SimplificationNeedsNoDeepStack)
{
    // A staircase that keeps every point drives the simplification a million levels deep if it
    // were recursive.
    const std::size_t n = 1000000;
    std::vector<double> times(n);
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = double(i);
        values[i] = double(i * i);
    }
    // Both ends are in the set before the call, which has to add the indices between them.
    std::set<std::size_t> keep{0, n - 1};
    // The values are squares, so each inner point lies 1 below the line between its neighbours: 4
    // against the 5 halfway between 1 and 9. That is over the tolerance of 0.5, so no point may be
    // dropped.
    TORDPSimplify(times, values, 0, n - 1, keep, 0.5);
    EXPECT_EQ(keep.size(), n);
}
