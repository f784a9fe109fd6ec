/*
 * Pins the feature switches at compile time and checks at run time that near misses of the
 * withheld kind, such as upper case or a trailing space, are offered.
 */
#include "Values/TesselFeatures.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

namespace {

TEST(TesselFeatures, AllAreOffAndOnlyTheExactDmxKindIsWithheld)
{
    static_assert(!TesselFeatures::pots && !TesselFeatures::dmx && !TesselFeatures::backgroundTextureSettings);
    static_assert(!TesselFeatures::offers(u"dmx"));
    for (const char16_t *kind : {u"csound", u"midi", u"osc", u"shell", u"audioFile", u"video", u"DMX", u"dmx ", u""})
        EXPECT_TRUE(TesselFeatures::offers(kind)) << QString::fromUtf16(kind).toStdString();
}

} // namespace
