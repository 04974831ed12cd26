/*
 * Implements what the modulation sources share: the saved base attributes, checked reading of
 * saved data, and locking through the matrix that adopted them. Derived kinds call toValueTree()
 * and fromValueTree() first and then handle their own attributes on the same tree. The rate and
 * offset methods here are defaults that ignore their arguments.
 */
#include "composition/modulation/ModSource.h"

#include "composition/modulation/ModSourceFactory.h"

#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier typeKey ("type"), idKey ("id"), nameKey ("name"), colourKey ("colourPaletteIndex"),
    sourceTypeKey ("sourceType");
}

ModSource::ModSource (int kindCode, juce::String defaultName) : type (kindCode), name (std::move (defaultName)) {}

ModSource::~ModSource() = default;

float ModSource::getValueAtRate (float) const { return getValue(); }

void ModSource::addParamOffset (const juce::String&, float) {}

juce::String ModSource::getSourceTypeName() const { return ModSourceFactory::getTypeName (type); }

int ModSource::getCycleColourIndex() const noexcept
{
    // C++ remainders keep the sign of the left operand, so -1 % 12 is -1; adding 12 gives 11. For
    // 13 the steps are 1, 13 and 1.
    return ((colourPaletteIndex % numColours) + numColours) % numColours;
}

juce::ValueTree ModSource::toValueTree() const
{
    juce::ValueTree tree ("ModSource");
    tree.setProperty (typeKey, type, nullptr);
    tree.setProperty (idKey, id.toString(), nullptr);
    tree.setProperty (nameKey, name, nullptr);
    tree.setProperty (colourKey, colourPaletteIndex, nullptr);
    tree.setProperty (sourceTypeKey, getSourceTypeName(), nullptr);
    return tree;
}

void ModSource::fromValueTree (const juce::ValueTree& tree)
{
    juce::Uuid parsed;
    // Malformed id text yields the null Uuid, not the id the source had before.
    id = parseUuid (tree[idKey].toString(), parsed) ? parsed : juce::Uuid::null();
    name = tree[nameKey].toString();

    const auto colour = (double) tree.getProperty (colourKey, -1);
    // Limiting comes before the cast, since converting an out-of-range double to int is undefined.
    colourPaletteIndex = std::isfinite (colour) ? (int) juce::jlimit (-1.0e6, 1.0e6, colour) : -1;
}

bool ModSource::parseUuid (const juce::String& text, juce::Uuid& result)
{
    // Dashes are dropped wherever they stand; only the 32 digits are checked. On failure the
    // result is left unchanged.
    const auto digits = text.removeCharacters ("-");

    if (digits.length() != 32 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    result = juce::Uuid (digits);
    return true;
}

float ModSource::readFinite (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const auto value = (double) tree.getProperty (key, fallback);
    // The 1e30 bound lies well inside the range of float, so the narrowing cannot overflow.
    return std::isfinite (value) && std::abs (value) <= 1.0e30 ? (float) value : fallback;
}

//==============================================================================
ModSource::ScopedMatrixLock::ScopedMatrixLock (const ModSource& source) noexcept : lock (source.matrixLock)
{
    // A source without a matrix has no lock to take. The pointer is copied at construction, so the
    // destructor releases the same lock that was entered.
    if (lock != nullptr)
        lock->enter();
}

ModSource::ScopedMatrixLock::~ScopedMatrixLock()
{
    if (lock != nullptr)
        lock->exit();
}

juce::String ModSource::readLocked (const juce::String& text) const
{
    const ScopedMatrixLock sl (*this);
    return text;
}

void ModSource::writeLocked (juce::String& text, const juce::String& value)
{
    juce::String previous;

    {
        const ScopedMatrixLock sl (*this);
        previous = std::exchange (text, value);
    }
    // The old text is released here, outside the lock.
}

} // namespace kalvo
