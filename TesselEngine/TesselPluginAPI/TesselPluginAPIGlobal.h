#pragma once

/// Marks what libTesselPluginAPI exports. Plug-ins and the application compile against these
/// headers, so every class whose typeinfo or vtable they rely on keeps default visibility even if
/// the library is ever built with hidden visibility.
#define TESSEL_PLUGIN_API __attribute__((visibility("default")))
