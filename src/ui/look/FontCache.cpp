/*
 * Keeps built fonts in a fixed table, one per slot, so asking again for the same height and style
 * copies a stored font. A newer key replaces an older one in its slot, and a spin lock guards the
 * entries.
 */
#include "ui/look/FontCache.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace kalvo
{

namespace
{
/** getCachedFont's fonts, let go of when JUCE shuts down so that none keeps a typeface past it. */
struct DefaultFaceFonts : public juce::DeletedAtShutdown
{
    ~DefaultFaceFonts() override { clearSingletonInstance(); }

    FontCache cache;

    JUCE_DECLARE_SINGLETON (DefaultFaceFonts, false)
};

JUCE_IMPLEMENT_SINGLETON (DefaultFaceFonts)
} // namespace

std::optional<int> FontCache::makeKey (float size, int weight) noexcept
{
    const auto quarters = std::round (size * 4.0f);

    // Only quarter steps get a key: 11.3 gives 45.2, which is too far from 45. The negated
    // comparison also turns NaN away.
    if (! (std::abs (size * 4.0f - quarters) <= 0.001f) || quarters < 0.0f || quarters > 65535.0f)
        return std::nullopt;

    // Size 13 with weight 1 gives 52 | 65536 = 65588; the 65535 limit keeps quarters out of the
    // weight bits.
    return (int) quarters | (int) ((juce::uint32) (juce::uint8) weight << 16);
}

int FontCache::slotIndex (int key) noexcept
{
    constexpr juce::uint32 goldenRatioMultiplier = 0x9E3779B1u;
    // The top seven bits remain, so the index is 0 to 127.
    return (int) (((juce::uint32) key * goldenRatioMultiplier) >> 25);
}

bool FontCache::lookup (int key, juce::Font& font) const
{
    const auto& entry = entries[(size_t) slotIndex (key)];
    const juce::SpinLock::ScopedLockType sl (lock);

    // Different keys can share a slot, so the key is compared too.
    if (! entry.valid || entry.key != key)
        return false;

    font = entry.font;
    return true;
}

void FontCache::store (int key, const juce::Font& font)
{
    auto& entry = entries[(size_t) slotIndex (key)];
    const juce::SpinLock::ScopedLockType sl (lock);
    entry.key = key;
    entry.font = font;
    entry.valid = true;
}

void FontCache::clear()
{
    const juce::SpinLock::ScopedLockType sl (lock);

    for (auto& entry : entries)
        entry = {};
}

juce::Font getCachedFont (float height, int styleFlags)
{
    const auto key = FontCache::makeKey (height, styleFlags & 0xFF);

    if (! key.has_value())
        return juce::Font (height, styleFlags);

    auto& cache = DefaultFaceFonts::getInstance()->cache;
    juce::Font font;

    if (cache.lookup (*key, font))
        return font;

    font = juce::Font (height, styleFlags);
    cache.store (*key, font);
    return font;
}

} // namespace kalvo
