#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

namespace kalvo
{

/** A small direct-mapped cache of fonts by size and weight, so that painting
    asks for a font with a hash, a lock and a copy instead of building one.

    A key holds the size in quarter pixels in its low 16 bits and the weight
    (0..4 for text, iconWeight for the icon font) in bits 16 to 23. Each key has
    one slot; a new font for a slot replaces the old one. Any thread: the spin
    lock is held only while one slot is read or written. */
class FontCache
{
public:
    static constexpr int numSlots = 128;
    static constexpr int iconWeight = 100;

    /** The key of a size and weight, or none when the size is not a whole
        number of quarter pixels in 0..16383.75 (such fonts are never cached). */
    static std::optional<int> makeKey (float size, int weight) noexcept;

    /** The slot of a key: the key times the 32-bit golden-ratio multiplier, top 7 bits. */
    static int slotIndex (int key) noexcept;

    /** Copies the font stored for the key; false when its slot holds another key. */
    bool lookup (int key, juce::Font& font) const;
    void store (int key, const juce::Font& font);
    /** Forgets every font (so that none keeps a typeface alive). */
    void clear();

private:
    struct Entry
    {
        int key = 0;
        juce::Font font;
        bool valid = false;
    };

    std::array<Entry, numSlots> entries;
    mutable juce::SpinLock lock;
};

/** A font of the default typeface at the height with the juce::Font style flags
    (plain, bold, italic), for code that paints often. Heights of whole quarter
    pixels up to 16383.75 come from a process-wide FontCache of their own; other
    heights are built each time. Any thread. */
juce::Font getCachedFont (float height, int styleFlags);

} // namespace kalvo
