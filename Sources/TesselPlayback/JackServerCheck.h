#pragma once

#include <chrono>

/// Whether the JACK server named by JACK_DEFAULT_SERVER answers within `within`, asked on a thread of
/// its own: the first check opens a client, which is kept, and later ones send it a request. JACK's
/// library waits for ever on a server that took the connection and never answers, holding the lock
/// that every open and close of a client takes; so a thread that must not hang asks this before it
/// opens a JACK client itself. A check under way answers for every caller meanwhile; one held past the
/// bound is a no at once until it returns. No server at all is a quick no.
bool jackServerAnswers(std::chrono::milliseconds within = std::chrono::seconds(5));
