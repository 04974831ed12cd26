#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

namespace kalvo
{

/** Reads one UDP payload as an OSC message, checking every byte before any of
    it becomes a JUCE string: an address pattern of printable ASCII without
    blanks and "#", a type tag string of the types JUCE's OSC module knows
    (int32, float32, string, blob, colour), arguments that fit the payload
    exactly, zero padding to four bytes, strings that are valid UTF-8.

    Bundles are recognised and left unread: the OSC service does not unpack
    them. Pure and thread-safe; the OSC service's receiving thread calls it for
    every packet.
*/
struct OscPacketReader
{
    enum class Result
    {
        message,
        bundle,
        malformed
    };

    /** The message when the result is message; why not otherwise (for the log). */
    static Result read (const void* data, size_t size, std::optional<juce::OSCMessage>& message, juce::String& whyNot);

private:
    class Cursor;
    static Result readArguments (Cursor& cursor, const juce::String& address, const unsigned char* types,
                                 size_t numTypes, std::optional<juce::OSCMessage>& message, juce::String& whyNot);
};

} // namespace kalvo
