/*
 * Feeds JSON text to readNotationRequest and argument lists to TesselNotateRun, and checks the
 * parsed values, the refusal messages and the exit codes. No request here gets as far as exported
 * notation.
 */
#include "Driver/NotationDriver.h"

#include <gtest/gtest.h>

TEST(NotationDriver, ReadsRequestsAndRefusesOtherShapes)
{
    NotationRequest request;
    QString error;
    ASSERT_TRUE(readNotationRequest(R"({"settings": {"tempoBPM": 90, "beatUnit": 8, "title": "T", "isPercussion": true},
        "events": [{"onsetSeconds": 1, "durationSeconds": 0.5, "frequencyHz": 440, "text": "x"},
                   {"onsetSeconds": 2, "durationSeconds": 1, "frequencyHz": 220, "glissandoTargetFrequencyHz": 330}]})",
        request, &error))
        << error.toStdString();
    EXPECT_EQ(request.settings.tempoBPM, 90);
    EXPECT_EQ(request.settings.beatUnit, 8);
    EXPECT_EQ(request.settings.title, "T");
    EXPECT_TRUE(request.settings.isPercussion);
    ASSERT_EQ(request.events.size(), 2u);
    EXPECT_EQ(request.events[0].text(), "x");
    EXPECT_EQ(request.events[1].glissandoTargetFrequencyHz(), 330);

    // Each expected message is compared as a prefix, so the last entry can stop before the byte
    // offset, which varies with the input. The other entries name the offending key, including the
    // key that holds a wrongly nested value.
    const std::pair<const char *, const char *> refused[] = {
        {R"({"settings": {"tempo": 90}})", "unknown setting \"tempo\""},
        {R"({"settings": {"beatUnit": 4.5}})", "\"beatUnit\" must be an integer"},
        {R"({"events": [{"onsetSeconds": "1"}]})", "\"onsetSeconds\" must be a number"},
        {R"({"events": [{"text": {"deeper": []}}]})", "unexpected object at \"text\""},
        {R"({"events": [[1]]})", "unexpected array at \"events\""},
        {R"({"settings": )", "not JSON at byte"},
    };
    // A fresh request and fault string per case keep an earlier message from satisfying a later
    // check.
    for (const auto &[json, message] : refused) {
        NotationRequest other;
        QString fault;
        EXPECT_FALSE(readNotationRequest(json, other, &fault)) << json;
        EXPECT_TRUE(fault.startsWith(message)) << json << " gave " << fault.toStdString();
    }
}

TEST(NotationDriver, PrintsTheTextOrTheError)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    EXPECT_EQ(TesselNotateRun({}, outStream, errStream), 2);
    EXPECT_EQ(TesselNotateRun({"/nonexistent/request.json"}, outStream, errStream), 2);
    // QTextStream buffers its output, so err may still be empty until the stream is flushed. Both
    // runs write to the same string, which is why one check finds the usage line and the next the
    // error line.
    outStream.flush();
    errStream.flush();
    EXPECT_TRUE(err.contains("usage: tessel-notate REQUEST.json"));
    EXPECT_TRUE(err.contains("error: "));
}
