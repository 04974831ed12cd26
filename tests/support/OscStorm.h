#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace kalvo::test
{

/** An OSC message as it travels, with no arguments or one float. */
inline juce::MemoryBlock oscPacket (const juce::String& address, std::optional<float> value = {})
{
    juce::MemoryBlock block;
    const auto addString = [&block] (const juce::String& text)
    {
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const char zeros[4] = {};
        block.append (zeros, 4 - (text.getNumBytesAsUTF8() % 4));
    };

    addString (address);
    addString (value.has_value() ? ",f" : ",");

    if (value.has_value())
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &*value, 4);
        bits = juce::ByteOrder::swapIfLittleEndian (bits);
        block.append (&bits, 4);
    }

    return block;
}

/** Datagrams of the kinds someone sends an OSC port to break what reads it:
    random bytes, type tags cut short, sizes that lie, addresses that are not
    UTF-8, 64 KB packets, bundles nested deep inside each other, and messages
    whose floats are not numbers or infinite. None is a command with a usable
    value, so whatever a test sees change afterwards was its own message. */
class OscStorm
{
public:
    explicit OscStorm (juce::int64 seed) : random (seed) {}

    std::vector<juce::MemoryBlock> make (int count)
    {
        std::vector<juce::MemoryBlock> packets;
        packets.reserve ((size_t) count);

        for (int i = 0; i < count; ++i)
            packets.push_back (makeOne (i % numKinds));

        return packets;
    }

private:
    static constexpr int numKinds = 7;
    static constexpr int largestDatagramBytes = 65507; // UDP over IPv4

    juce::MemoryBlock makeOne (int kind)
    {
        switch (kind)
        {
            case 0: return randomBytes (1 + random.nextInt (1500));
            case 1: return cutShortTypeTags();
            case 2: return lyingSize();
            case 3: return notUtf8Address();
            case 4: return randomBytes (largestDatagramBytes - random.nextInt (1500));
            case 5: return nestedBundles (1 + random.nextInt (3000));
            default: return nonFiniteFloats();
        }
    }

    juce::MemoryBlock randomBytes (int size)
    {
        juce::MemoryBlock block ((size_t) size);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }

    /** A string as OSC pads it: zero-terminated, to a multiple of four. */
    static void addString (juce::MemoryBlock& block, const juce::String& text)
    {
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const char zeros[4] = {};
        block.append (zeros, 4 - (text.getNumBytesAsUTF8() % 4));
    }

    static void addInt (juce::MemoryBlock& block, juce::uint32 value)
    {
        const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (value);
        block.append (&bigEndian, 4);
    }

    static void addFloat (juce::MemoryBlock& block, float value)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &value, 4);
        addInt (block, bits);
    }

    juce::MemoryBlock cutShortTypeTags()
    {
        juce::MemoryBlock block;
        addString (block, random.nextBool() ? "/transport/tempo" : "/note");
        const juce::String tags = ",ffiisb";
        const auto keep = 1 + random.nextInt (tags.length());
        block.append (tags.toRawUTF8(), (size_t) keep); // no terminator, arguments missing
        return block;
    }

    juce::MemoryBlock lyingSize()
    {
        juce::MemoryBlock block;
        addString (block, "/x");
        addString (block, random.nextBool() ? ",b" : ",sb");

        if (block.getSize() % 8 != 0)
            addString (block, "abc");

        addInt (block, random.nextBool() ? 0x7fffffffu : 0xffffffffu - (juce::uint32) random.nextInt (16));
        block.append ("data", 4);
        return block;
    }

    juce::MemoryBlock notUtf8Address()
    {
        juce::MemoryBlock block;
        const unsigned char address[] = { '/', 0xc3, 0x28, 0xff, 0xfe, '/', 0xe2, 0x82, 0, 0, 0, 0 };
        block.append (address, sizeof (address));
        addString (block, ",f");
        addFloat (block, 1.0f);
        return block;
    }

    static juce::MemoryBlock nestedBundles (int depth)
    {
        // From the innermost out, each bundle holding the next as its one element.
        juce::MemoryBlock inner;
        addString (inner, "/deep");
        addString (inner, ",f");
        addFloat (inner, std::numeric_limits<float>::quiet_NaN());

        for (int level = 0; level < depth && inner.getSize() + 20 < (size_t) largestDatagramBytes; ++level)
        {
            juce::MemoryBlock outer;
            addString (outer, "#bundle");
            addInt (outer, 0);
            addInt (outer, 1);
            addInt (outer, (juce::uint32) inner.getSize());
            outer.append (inner.getData(), inner.getSize());
            inner = outer;
        }

        return inner;
    }

    juce::MemoryBlock nonFiniteFloats()
    {
        static const char* const addresses[] = { "/transport/tempo", "/note", "/noteoff", "/mod/x" };
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };
        juce::MemoryBlock block;
        addString (block, addresses[random.nextInt (4)]);
        addString (block, ",ff");
        addFloat (block, values[random.nextInt (3)]);
        addFloat (block, values[random.nextInt (3)]);
        return block;
    }

    juce::Random random;
};

} // namespace kalvo::test
