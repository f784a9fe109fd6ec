#pragma once

#include <cstddef>
#include <cstdint>

/// What the MIDI player sends its bytes through: a client made at `begin`, one port opened to a
/// destination when first needed. Calls come from the main thread and the send thread, never at
/// once (the player's lock).
class MIDIOutputPort
{
public:
    virtual ~MIDIOutputPort() = default;
    virtual void createClient() = 0;
    /// Opens the port to the destination at that index of the current list.
    virtual bool open(unsigned destinationIndex) = 0;
    virtual bool isOpen() const = 0;
    virtual void send(const std::uint8_t *bytes, std::size_t size) = 0;
    /// Closes the port and disposes of the client.
    virtual void dispose() = 0;
};
