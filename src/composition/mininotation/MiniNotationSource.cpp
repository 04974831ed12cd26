/*
 * Plays a compiled pattern as a control signal: text is parsed into an immutable tree on one side,
 * and on the other each tick samples that tree at the transport beat and smooths the result. The
 * two sides meet only at the pattern pointer, which is swapped and copied under a spin lock, and
 * at a few atomics. Loading restores rate, smoothing and text first and compiles last.
 */
#include "composition/mininotation/MiniNotationSource.h"

#include "base/FiniteRange.h"
#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/SafeNumbers.h"

#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier patternTextId ("patternText");
const juce::Identifier rateId ("rate");
const juce::Identifier smoothingId ("smoothing");

constexpr float smoothingOffBelow = 0.001f;
constexpr size_t scratchCapacity = 256;
}

MiniNotationSource::MiniNotationSource() : ModSource (kindCode, defaultName) { scratch.reserve (scratchCapacity); }

MiniNotationSource::~MiniNotationSource() = default;

//==============================================================================
void MiniNotationSource::setPatternText (const juce::String& text)
{
    patternText = text;
    compile();
}

// patternText already holds the new text when a parse fails, so getPatternText can differ from the
// pattern still playing.
void MiniNotationSource::compile()
{
    if (patternText.isEmpty())
    {
        const juce::SpinLock::ScopedLockType sl (patternLock);
        pattern = nullptr;
        return;
    }

    // Parsing happens outside the lock, so the clock thread never waits for more than a pointer
    // change.
    auto result = mininotation::parse (patternText);

    if (! result.succeeded())
        return;

    // The old tree is released here, on the message thread, after the swap.
    {
        const juce::SpinLock::ScopedLockType sl (patternLock);
        std::swap (pattern, result.root);
    }
}

//==============================================================================
float MiniNotationSource::getEffectiveRate() const noexcept
{
    // The sum is limited, not the stored rate: rate 2 with offset 0.5 gives 2.5, and a stored rate
    // of 0 is raised to 0.1 here.
    return limitFinite (minRate, maxRate, rate.load (std::memory_order_relaxed) + rateOffset, 1.0f);
}

double MiniNotationSource::cycleLengthBeats() const noexcept
{
    const auto length = 1.0 / (double) getEffectiveRate();
    return length > 0.0 ? length : 1.0;
}

void MiniNotationSource::advance (double elapsedSeconds)
{
    const auto beat = beatPosition.get();
    position = std::isfinite (beat) ? std::max (0.0, beat) : 0.0;
    const auto cycle = cycleLengthBeats();
    // At rate 2 a cycle lasts 0.5 beats, so beat 3.2 lies at 6.4 cycles and gives index 6.
    cycleIndex = mininotation::safe::truncateToInt (std::floor (position / cycle));

    mininotation::PatternNode::Ptr current;

    {
        const juce::SpinLock::ScopedLockType sl (patternLock);
        // The copied pointer keeps this tree alive while it is evaluated without the lock.
        current = pattern;
    }

    const auto raw = current != nullptr ? current->signalValueAt (cycle, position, cycleIndex, scratch) : 0.0f;
    rawValue.store (raw, std::memory_order_relaxed);

    const auto s = smoothing.load (std::memory_order_relaxed);

    // Written as a negated test so that a NaN smoothing also takes the direct path; it also keeps
    // zero out of the division below.
    if (! (s >= smoothingOffBelow))
    {
        value.store (raw, std::memory_order_relaxed);
        return;
    }

    const auto v = value.load (std::memory_order_relaxed);
    const auto seconds = std::isfinite (elapsedSeconds) ? std::max (0.0, elapsedSeconds) : 0.0;
    // With smoothing 1 and 0.1 s elapsed the step is 1 - 1/e, about 0.63 of the remaining
    // distance. The exponential makes two ticks of 0.05 s land where one of 0.1 s would.
    const auto step = (float) (1.0 - std::exp (-seconds / ((double) s * smoothingTimeConstantSeconds)));
    value.store (v + (raw - v) * step, std::memory_order_relaxed);
}

void MiniNotationSource::syncToTransport (double beat)
{
    position = std::isfinite (beat) ? beat : 0.0;
    cycleIndex = mininotation::safe::truncateToInt (std::floor (position / cycleLengthBeats()));
}

void MiniNotationSource::reset()
{
    position = 0.0;
    cycleIndex = 0;
    value.store (0.0f, std::memory_order_relaxed);
    rawValue.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
void MiniNotationSource::addParamOffset (const juce::String& parameterId, float amount)
{
    // Offsets add up until clearParamOffsets. A NaN let in here would stay in the sum until then.
    if (parameterId == "rate" && std::isfinite (amount))
        rateOffset += amount;
}

void MiniNotationSource::clearParamOffsets() { rateOffset = 0.0f; }

std::vector<ModSource::SourceParamDescriptor> MiniNotationSource::getModulatableSourceParams() const
{
    // The lambda captures this, so a descriptor must not be used after its source is gone. It
    // reads the rate without the offsets.
    return { { "rate", "Rate", minRate, maxRate, 1.0f, [this] { return rate.load (std::memory_order_relaxed); } } };
}

juce::ValueTree MiniNotationSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    writeAttributes (tree);
    return tree;
}

void MiniNotationSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    readAttributes (tree);
}

void MiniNotationSource::writeAttributes (juce::ValueTree& tree) const
{
    tree.setProperty (patternTextId, patternText, nullptr);
    tree.setProperty (rateId, rate.load(), nullptr);
    tree.setProperty (smoothingId, smoothing.load(), nullptr);
}

void MiniNotationSource::readAttributes (const juce::ValueTree& tree)
{
    rate = limitFinite (0.0f, maxRate, (float) tree.getProperty (rateId, 1.0f), 1.0f);
    smoothing = limitFinite (0.0f, 1.0f, (float) tree.getProperty (smoothingId, 0.0f), 0.0f);
    patternText = tree.getProperty (patternTextId).toString();
    compile();
}

bool MiniNotationSource::isSourceType (const juce::String& sourceType)
{
    return sourceType == typeName || sourceType == legacyTypeName;
}

} // namespace kalvo
