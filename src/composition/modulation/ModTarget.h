#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace kalvo
{

/** A value that modulation moves: a range, an unmodulated base value and the
    sum of the routes' contributions, handed to whatever the target stands for
    (a node parameter, a plug-in parameter, the tempo, a source's parameter)
    through its apply callback.

    The offset itself is not clamped, so several routes may push it past the
    range and a counter-acting route brings it back; the value handed on is
    always base + offset clamped to the range.

    Threads: the matrix changes targets under its lock on the clock thread
    (ticks) and on the message thread (edits); apply runs on the thread that
    changed the target, so owners install callbacks that are safe on both.
    The values are atomics, so a reader on another thread never sees a torn one.
*/
class ModTarget
{
public:
    ModTarget (juce::String targetId, juce::String targetDisplayName, float minimumValue, float maximumValue,
               float defaultVal);
    virtual ~ModTarget();

    //==============================================================================
    virtual float getMinimum() const noexcept;
    virtual float getMaximum() const noexcept;
    /** How far an amount of modulation (-1..1 at depth 1) moves the target: (maximum - minimum) x amount. */
    virtual float scaleModulation (float amount) const noexcept;

    /** Called by the owner before each tick: takes the base from the value the
        target stands for, without applying. Plain targets keep their base. */
    virtual void refreshBaseValue() noexcept {}

    //==============================================================================
    /** Base + offset, clamped to getMinimum()..getMaximum(). */
    float getModulatedValue() const noexcept;
    /** Hands getModulatedValue() to apply, when one is set. */
    void applyValue();
    /** Adds to the offset, then applies. */
    void addModulation (float amount);
    /** Offset 0, then applies. */
    void clearModulation();
    /** Stores the value clamped to the range, then applies. */
    void setBaseValue (float value);

    float getBaseValue() const noexcept { return baseValue.load (std::memory_order_relaxed); }
    float getModulationOffset() const noexcept { return modulationOffset.load (std::memory_order_relaxed); }
    bool isBound() const noexcept { return bound.load (std::memory_order_relaxed); }

    //==============================================================================
    const juce::String id; // the registry key
    const juce::String displayName; // owner, ":", label
    const float minimum, maximum, defaultValue;

    /** Receives the modulated value; empty by default. */
    std::function<void (float)> apply;

protected:
    /** Stores a base clamped to the range without applying it. */
    void storeBaseValue (float value) noexcept;

private:
    friend class ModulationMatrix;
    void setModulationOffsetWithoutApplying (float offset) noexcept;
    void setBound (bool isBoundNow) noexcept { bound.store (isBoundNow, std::memory_order_relaxed); }

    std::atomic<float> baseValue;
    std::atomic<float> modulationOffset { 0.0f };
    std::atomic<bool> bound { false }; // true while at least one active route feeds it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModTarget)
};

} // namespace kalvo
