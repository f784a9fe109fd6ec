#pragma once

namespace TesselTest {

/// Prints every thread's stack when the process gets a fatal signal, and while a test has run past
/// TESSEL_TEST_STALL_SECONDS (150 unless set; 0: never), every that many seconds until it ends.
void installStallReport();

} // namespace TesselTest
