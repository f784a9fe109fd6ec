#pragma once

#include <QtCore/QLoggingCategory>

/// "de.dravolt.tessel.scripting": the socket, its commands and the scripting start-up.
Q_DECLARE_LOGGING_CATEGORY(tesselScriptingLog)
