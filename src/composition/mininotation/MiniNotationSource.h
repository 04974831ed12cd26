#pragma once

#include "composition/mininotation/PatternEvent.h"
#include "composition/mininotation/PatternNode.h"
#include "composition/modulation/ModSource.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

namespace kalvo
{

/** The mini-notation modulation source: a control signal written as a cycle
    pattern ("sine", "0 0.5 1 0.25", "<saw tri>*2"...), sampled at the transport
    position with a cycle length of 1 / rate beats and smoothed.

    The modulation matrix owns it as a source of kind 8 ("MiniNotation"): it
    sets beatPosition and calls advance on the clock thread, adds route
    offsets to its rate and re-phases it on transport jumps.

    Threads: setPatternText and loading run on the message thread; advance,
    syncToTransport and reset on the clock thread. The pattern pointer is
    swapped and read under the pattern lock only; a pattern is never changed
    after it is built, so the clock thread evaluates the tree it took while a
    replaced one stays alive through its shared pointer. rate and smoothing are
    written by the source card at any time.
*/
class MiniNotationSource : public ModSource
{
    KALVO_CLASS_TAG (MiniNotationSource, ModSource)
public:
    static constexpr int kindCode = 8;
    static constexpr const char* typeName = "MiniNotation";
    static constexpr const char* legacyTypeName = "Pattern"; // read from older files
    static constexpr const char* defaultName = "MiniNotation";
    static constexpr float minRate = 0.1f, maxRate = 16.0f; // cycles per beat
    static constexpr float smoothingTimeConstantSeconds = 0.1f; // at smoothing 1

    MiniNotationSource();
    ~MiniNotationSource() override;

    /** Message thread: stores the text and compiles it. */
    void setPatternText (const juce::String& text);
    juce::String getPatternText() const { return patternText; }

    /** An empty text clears the pattern (the source then gives 0); a text that
        does not parse keeps the last good pattern. No error text is kept. */
    void compile();

    /** Clock thread: samples the pattern at beatPosition and smooths toward it. */
    void advance (double elapsedSeconds) override;
    /** After a transport jump to beat. */
    void syncToTransport (double beat);
    void syncToTransport() override { syncToTransport (beatPosition.get()); }
    void reset() override;

    float getValue() const noexcept override { return value.load (std::memory_order_relaxed); }
    float getRawValue() const noexcept { return rawValue.load (std::memory_order_relaxed); }
    int getCycleIndex() const noexcept { return cycleIndex; }

    /** The one modulatable parameter, "rate" ("Rate", 0.1 to 16, default 1). */
    void addParamOffset (const juce::String& parameterId, float amount) override;
    void clearParamOffsets() override;
    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    /** rate plus its route offset, within 0.1..16 (1 when not a finite number). */
    float getEffectiveRate() const noexcept;

    /** Writes "patternText", "rate" and "smoothing" (after the base attributes
        and "sourceType"); reading takes them back and compiles. */
    void writeAttributes (juce::ValueTree& tree) const;
    void readAttributes (const juce::ValueTree& tree);
    /** The saved "ModSource" element: the base attributes, then these. */
    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;
    /** Whether a saved "sourceType" names this kind. */
    static bool isSourceType (const juce::String& sourceType);

    std::atomic<float> rate { 1.0f };
    std::atomic<float> smoothing { 0.0f }; // 0 follows at once, 1 glides with a 0.1 s time constant

private:
    double cycleLengthBeats() const noexcept;

    juce::String patternText;
    juce::SpinLock patternLock;
    mininotation::PatternNode::Ptr pattern;

    float rateOffset = 0.0f;
    double position = 0.0;
    int cycleIndex = 0;
    std::atomic<float> value { 0.0f }, rawValue { 0.0f };
    std::vector<mininotation::PatternEvent> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniNotationSource)
};

} // namespace kalvo
