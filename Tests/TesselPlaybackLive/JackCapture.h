#pragma once

// The capture client moved to the shared test support; this name stays for the suites that use it.
#include "../Support/JackCapture.h"
