/*
 * Checks an OSC address and copies it into a message record's fixed-size field.
 */
#include "composition/io/OscNoteMessage.h"

#include <cstring>

namespace kalvo
{

bool OscNoteMessage::isValidAddress (const juce::String& address)
{
    // Refuses at 128 bytes, so 127 plus the terminating zero just fit.
    if (! address.startsWithChar ('/') || (int) address.getNumBytesAsUTF8() >= maxAddressBytes)
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c <= ' ' || c > '~' || c == '#')
            return false;
    }

    return true;
}

bool OscNoteMessage::encodeAddress (const juce::String& address, char (&field)[maxAddressBytes])
{
    // Cleared before the check, so a refused address leaves an empty field.
    std::memset (field, 0, sizeof (field));

    if (! isValidAddress (address))
        return false;

    address.copyToUTF8 (field, sizeof (field));
    return true;
}

} // namespace kalvo
