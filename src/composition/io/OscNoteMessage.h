#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kalvo
{

/** One note message bound for OSC, as a plain record that can be built and
    handed over on the clock thread without allocating: an address pattern and
    a pitch, with a velocity for note-ons. */
struct OscNoteMessage
{
    /** Longer address patterns are refused as invalid. */
    static constexpr int maxAddressBytes = 128;

    char address[maxAddressBytes] {}; // zero-terminated, valid by isValidAddress
    std::int32_t pitch = 0;
    float velocity = 0.0f;
    bool hasVelocity = false; // note-on: pitch and velocity; note-off: pitch only

    /** Starts with "/", holds only printable ASCII without blanks and "#", and
        is shorter than maxAddressBytes. */
    static bool isValidAddress (const juce::String& address);

    /** Copies a valid address into the record's field; false (field emptied) otherwise. */
    static bool encodeAddress (const juce::String& address, char (&field)[maxAddressBytes]);
};

} // namespace kalvo
