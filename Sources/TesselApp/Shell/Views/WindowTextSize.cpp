#include "TesselApp/Shell/Views/WindowTextSize.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"

#include <Text/TesselFontScope.h>

#include <QtWidgets/QWidget>

#include <algorithm>

void WindowTextSize::follow(QWidget &window)
{
    TesselPreferences *preferences = ApplicationPreferences::instance();
    if (preferences == nullptr)
        return;
    TesselFontScope *scope = TesselFontScope::install(&window);
    const auto apply = [scope, preferences] {
        // An assigned value is not clamped as a loaded one is; no window text gets near these bounds.
        scope->setAdjustment(static_cast<int>(std::clamp<qint64>(preferences->uiFontSizeAdjustment(), -1000, 1000)));
    };
    apply();
    QObject::connect(preferences, &TesselPreferences::preferenceChanged, scope, [apply](const QString &key) {
        if (key == u"pref.uiFontSizeAdjustment")
            apply();
    });
}
