/*
 * Checks a UDP payload and turns it into a JUCE OSC message, or says in words why it cannot.
 * read() sorts out bundles and odd sizes, then uses a Cursor to take the address and the type
 * tags. readArguments() goes through the tags with the same Cursor, so each field starts where the
 * one before it ended. The caller's message is filled only once the last byte is accounted for; a
 * malformed packet leaves it empty.
 */
#include "core/control/OscPacketReader.h"

#include "base/Utf8Text.h"

#include <cstring>

namespace kalvo
{

namespace
{
constexpr size_t alignment = 4;
}

/** Walks the payload; each read checks it stays inside. */
class OscPacketReader::Cursor
{
public:
    // Keeps a pointer into the caller's bytes, which must outlive the cursor and the start
    // pointers it hands out.
    Cursor (const unsigned char* d, size_t s) : data (d), size (s) {}

    bool atEnd() const noexcept { return position == size; }

    bool readInt32 (juce::uint32& value)
    {
        // position never passes size, so this subtraction cannot wrap around.
        if (size - position < 4)
            return false;

        value = juce::ByteOrder::bigEndianInt (data + position);
        position += 4;
        return true;
    }

    /** A zero-terminated field padded with zeros to four bytes; false when it
        runs past the end or its padding is not zero. */
    bool readPaddedString (const unsigned char*& start, size_t& length)
    {
        // The search covers only the bytes that are left, so a field without a terminator gives
        // null instead of running on.
        const auto* end = static_cast<const unsigned char*> (std::memchr (data + position, 0, size - position));

        if (end == nullptr)
            return false;

        start = data + position;
        length = (size_t) (end - start);
        // The terminator counts too: "/note" is 5 bytes, 6 with its zero, so 8 are skipped and the
        // last 2 must be zero.
        return skipPadded (length + 1);
    }

    bool readBlob (const unsigned char*& start, size_t& length)
    {
        juce::uint32 declared = 0;

        // The declared length is compared with what is left after its own four bytes, before
        // anything uses it.
        if (! readInt32 (declared) || declared > size - position)
            return false;

        start = data + position;
        length = declared;
        return skipPadded (length);
    }

private:
    bool skipPadded (size_t used)
    {
        // Rounds up to a multiple of four: 6 gives 9 / 4 * 4 = 8, and 8 stays 8.
        const auto padded = (used + alignment - 1) / alignment * alignment;

        if (padded > size - position)
            return false;

        for (auto i = used; i < padded; ++i)
            if (data[position + i] != 0)
                return false;

        position += padded;
        return true;
    }

    const unsigned char* data;
    size_t size;
    size_t position = 0;
};

namespace
{
// Pattern characters such as * and ? pass here; whether they form a valid pattern is left to JUCE.
bool isAddressCharacter (unsigned char c) noexcept { return c > ' ' && c <= '~' && c != '#'; }

juce::String toString (const unsigned char* start, size_t length)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
}
}

OscPacketReader::Result OscPacketReader::read (const void* data, size_t size, std::optional<juce::OSCMessage>& message,
                                               juce::String& whyNot)
{
    // Cleared first, so a caller that reuses its optional never sees an earlier message after a
    // failure.
    message.reset();
    const auto* bytes = static_cast<const unsigned char*> (data);

    // The eight bytes include the literal's terminating zero. This comes before the address check,
    // which would call a bundle malformed.
    if (size >= 8 && std::memcmp (bytes, "#bundle", 8) == 0)
        return Result::bundle;

    const auto fail = [&whyNot] (const char* reason)
    {
        whyNot = reason;
        return Result::malformed;
    };

    // An empty payload fails here as well.
    if (size < alignment || size % alignment != 0)
        return fail ("its size is not a multiple of four bytes");

    Cursor cursor (bytes, size);
    const unsigned char* address = nullptr;
    size_t addressLength = 0;

    if (! cursor.readPaddedString (address, addressLength) || addressLength == 0 || address[0] != '/')
        return fail ("it does not start with an address");

    for (size_t i = 0; i < addressLength; ++i)
        if (! isAddressCharacter (address[i]))
            return fail ("its address holds a character OSC does not allow");

    const unsigned char* types = nullptr;
    size_t numTypes = 0;

    // A packet that ends after its address is refused, while a lone comma is accepted and means no
    // arguments.
    if (cursor.atEnd() || ! cursor.readPaddedString (types, numTypes) || numTypes == 0 || types[0] != ',')
        return fail ("it has no type tags");

    // Everything is checked above; JUCE may still refuse a pattern, and that only drops the packet.
    try
    {
        return readArguments (cursor, toString (address, addressLength), types, numTypes, message, whyNot);
    }
    catch (const juce::OSCException&)
    {
        return fail ("JUCE refused its address");
    }
}

OscPacketReader::Result OscPacketReader::readArguments (Cursor& cursor, const juce::String& address,
                                                        const unsigned char* types, size_t numTypes,
                                                        std::optional<juce::OSCMessage>& message, juce::String& whyNot)
{
    const auto fail = [&whyNot] (const char* reason)
    {
        whyNot = reason;
        return Result::malformed;
    };

    juce::OSCMessage result { juce::OSCAddressPattern (address) };

    // Starts at 1 to step over the comma.
    for (size_t t = 1; t < numTypes; ++t)
    {
        juce::uint32 word = 0;
        const unsigned char* start = nullptr;
        size_t length = 0;

        switch (types[t])
        {
            case 'i':
                if (! cursor.readInt32 (word))
                    return fail ("an int32 argument is cut off");
                result.addInt32 ((juce::int32) word);
                break;

            case 'f':
            {
                if (! cursor.readInt32 (word))
                    return fail ("a float32 argument is cut off");
                float value = 0.0f;
                // The word is already in host byte order, so copying its bits gives the float:
                // 0x42F00000 becomes 120.0.
                std::memcpy (&value, &word, sizeof (value));
                result.addFloat32 (value);
                break;
            }

            case 's':
                if (! cursor.readPaddedString (start, length))
                    return fail ("a string argument is cut off or badly padded");
                // Checked on the raw bytes, before toString() hands them to JUCE as UTF-8.
                if (! isWellFormedUtf8 (start, length))
                    return fail ("a string argument is not valid UTF-8");
                result.addString (toString (start, length));
                break;

            case 'b':
                if (! cursor.readBlob (start, length))
                    return fail ("a blob argument is cut off or badly padded");
                result.addBlob (juce::MemoryBlock (start, length));
                break;

            case 'r':
                if (! cursor.readInt32 (word))
                    return fail ("a colour argument is cut off");
                result.addColour (juce::OSCColour::fromInt32 (word));
                break;

            default: return fail ("it has a type tag JUCE's OSC module does not know");
        }
    }

    // Tags and data must match exactly; a leftover word means the tags do not describe this
    // packet.
    if (! cursor.atEnd())
        return fail ("bytes are left after its arguments");

    message = std::move (result);
    return Result::message;
}

} // namespace kalvo
