#include "TesselTestSupport.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

// The test fixture's JACK server is what every audio and MIDI test plays into.
TEST(JackServer, ClientConnectsToTheFixtureServer)
{
    const QByteArray server = TesselTest::jackServerName().toLocal8Bit();
    jack_status_t status = {};
    jack_client_t *client = jack_client_open(
        "tessel-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, server.constData());
    ASSERT_NE(client, nullptr) << "no JACK server named " << server.constData() << " (status " << status << ")";
    EXPECT_EQ(jack_get_sample_rate(client), 48000u);
    EXPECT_EQ(jack_get_buffer_size(client), 256u);
    jack_client_close(client);
}
