/*
 * Defines the category object that every caller of TesselPluginsLog() shares.
 */
#include "TesselPluginsLogging.h"

Q_LOGGING_CATEGORY(TesselPluginsLog, "de.dravolt.tessel.plugins")
