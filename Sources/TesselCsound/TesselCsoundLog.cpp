/*
 * Defines the logging category whose name filter rules can match.
 */
#include "TesselCsoundLog.h"

Q_LOGGING_CATEGORY(tesselCsoundLog, "de.dravolt.tessel.csound")
