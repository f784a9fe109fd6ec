// Every window test of this binary leaves the input as it found it (see LeftoverInput).
#include "LeftoverInput.h"

namespace {

const bool installed = TesselTest::LeftoverInput::install();

} // namespace
