/*
 * Defines the logging category that the scripting code shares.
 */
#include "ScriptLogging.h"

Q_LOGGING_CATEGORY(tesselScriptingLog, "de.dravolt.tessel.scripting")
