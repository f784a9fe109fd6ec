/*
 * Plays a named sound through the installed player or else through libcanberra, and beeps when
 * that reports failure.
 */
#include "TesselApp/Shell/Views/EventSounds.h"

#include <QtWidgets/QApplication>

#include <canberra.h>

namespace EventSounds {
namespace {

std::function<bool(const char *)> &installed()
{
    // A function-local static is built on first use, so it does not depend on the initialisation
    // order of other files.
    static std::function<bool(const char *)> player;
    return player;
}

bool playThroughCanberra(const char *id)
{
    // One context for the whole run: opening it connects to the sound server.
    static ca_context *context = [] {
        ca_context *made = nullptr;
        // A failure is remembered as well: the static stays null, and later calls return false
        // without another attempt to connect.
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        ca_context_change_props(
            made, CA_PROP_APPLICATION_NAME, "Tessel", CA_PROP_APPLICATION_ID, "de.dravolt.tessel", nullptr);
        return made;
    }();
    return context != nullptr
        && ca_context_play(context, 0, CA_PROP_EVENT_ID, id, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr)
        == CA_SUCCESS;
}

} // namespace

void play(const char *id)
{
    // An empty std::function tests false, which is how setPlayer() with an empty player brings
    // libcanberra back.
    const bool played = installed() ? installed()(id) : playThroughCanberra(id);
    if (!played)
        QApplication::beep();
}

void setPlayer(std::function<bool(const char *id)> player)
{
    installed() = std::move(player);
}

} // namespace EventSounds
