#pragma once

#include "song/parameters/SongParameterSpec.h"

#include <atomic>
#include <functional>
#include <memory>

namespace kalvo::song
{

/** A registered value: its spec and the callbacks that read and set the live
    target, installed by the registering code (the parameter bridge) on the
    binding that SongParameterRegistry::registerBinding returns.

    Always held by shared pointer: the registry, runtime plans and callers
    share it. When the registry replaces or clears it, `alive` goes false and
    setValue applies nothing more, so a plan still holding it is harmless.

    Threads: spec and the callbacks are set on the message thread before the
    binding is handed on, and not changed while a plan holds it. The audio
    thread calls setValue (through applyValue) from the song automation
    plug-in; alive, cachedValue and lastAppliedValue are atomics for that
    reason. The conversions and getText are safe on any thread.
*/
struct ParameterBinding
{
    explicit ParameterBinding (SongParameterSpec);

    const SongParameterSpec spec;

    std::atomic<bool> alive { true };
    /** The last value read through getValue by SongParameterRegistry::refreshCachedValues. */
    std::atomic<float> cachedValue;
    /** The last value passed to applyValue by setValue. */
    std::atomic<float> lastAppliedValue;

    /** Sets the target to a plain value (song automation playback); audio thread. */
    std::function<void (float)> applyValue;
    /** Native plug-in parameters only: sets the parameter itself (message thread). */
    std::function<void (float)> applyNativeValue;
    /** The target's value in the model. */
    std::function<float()> getValue;
    /** The value the running engine plays now; NaN when unknown. */
    std::function<float()> getLiveValue;

    /** A plain value (NaN and infinities: the default) as 0..1. */
    float convertTo0to1 (float plainValue) const noexcept;
    /** The legal plain value of a normalised one: snapped to the choices, whole
        numbers or the interval, inside the range. */
    float convertFrom0to1 (float normalisedValue) const noexcept;
    /** The display text of the legal value nearest to a plain one. */
    juce::String getText (float plainValue) const;

    /** Applies a plain value; false when not alive, without applyValue or for a
        value that is not finite. Audio thread (or any thread applyValue allows). */
    bool setValue (float plainValue) noexcept;

    JUCE_DECLARE_NON_COPYABLE (ParameterBinding)
};

using ParameterBindingPtr = std::shared_ptr<ParameterBinding>;

} // namespace kalvo::song
