#include "ui/look/FontCache.h"

#include <cmath>

namespace kalvo
{

std::optional<int> FontCache::makeKey (float size, int weight) noexcept
{
    const auto quarters = std::round (size * 4.0f);

    if (! (std::abs (size * 4.0f - quarters) <= 0.001f) || quarters < 0.0f || quarters > 65535.0f)
        return std::nullopt;

    return (int) quarters | (int) ((juce::uint32) (juce::uint8) weight << 16);
}

int FontCache::slotIndex (int key) noexcept
{
    constexpr juce::uint32 goldenRatioMultiplier = 0x9E3779B1u;
    return (int) (((juce::uint32) key * goldenRatioMultiplier) >> 25);
}

bool FontCache::lookup (int key, juce::Font& font) const
{
    const auto& entry = entries[(size_t) slotIndex (key)];
    const juce::SpinLock::ScopedLockType sl (lock);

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

} // namespace kalvo
