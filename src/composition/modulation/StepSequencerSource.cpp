/*
 * Plays a looping list of step values locked to the transport. Each tick computes the step and the
 * fraction within it directly from the beat position, so no error builds up between ticks and a
 * jump of the transport lands on the right step. The value getters only read that position,
 * blending neighbouring steps when smoothing is on. The step list is replaced under the matrix
 * lock, while single step values are atomics that change without it.
 */
#include "composition/modulation/StepSequencerSource.h"

#include "base/SavedValues.h"
#include "composition/modulation/NoteDivision.h"

#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier numStepsKey ("numSteps"), rateKey ("rate"), smoothKey ("smooth"), syncModeKey ("syncMode"),
    noteDivisionKey ("noteDivision"), stepsKey ("steps");

double positiveModulo (double x, double n) noexcept
{
    // fmod keeps the sign of x, so a negative remainder is shifted up: -1 with n = 8 becomes 7.
    const auto r = std::fmod (x, n);
    return r < 0.0 ? r + n : r;
}
}

StepSequencerSource::StepSequencerSource (int numSteps)
    : ModSource (stepSequencer, "Step Seq"), steps ((size_t) juce::jlimit (minSteps, maxSteps, numSteps))
{
    for (auto& s : steps)
        s.store (0.0f, std::memory_order_relaxed);
}

StepSequencerSource::~StepSequencerSource() = default;

float StepSequencerSource::getStep (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumSteps()) ? steps[(size_t) index].load (std::memory_order_relaxed)
                                                           : 0.0f;
}

void StepSequencerSource::setStep (int index, float value) noexcept
{
    // NaN is refused because clamping cannot bring it into range; infinities end up at -1 or 1.
    if (juce::isPositiveAndBelow (index, getNumSteps()) && ! std::isnan (value))
        steps[(size_t) index].store (juce::jlimit (-1.0f, 1.0f, value), std::memory_order_relaxed);
}

void StepSequencerSource::setNumSteps (int numSteps)
{
    const auto count = (size_t) juce::jlimit (minSteps, maxSteps, numSteps);

    // Built outside the lock; the clock only waits for the swap.
    std::vector<std::atomic<float>> resized (count);

    // Existing steps keep their values and added ones start at 0.
    for (size_t i = 0; i < count; ++i)
        resized[i].store (i < steps.size() ? steps[i].load (std::memory_order_relaxed) : 0.0f,
                          std::memory_order_relaxed);

    {
        // The list and the current step change under one lock, so a reader holding it never finds
        // the step beyond the end. The old list is freed after the lock is released.
        const ScopedMatrixLock sl (*this);
        std::swap (steps, resized);

        if (currentStep >= (int) count)
            currentStep = 0;
    }
}

float StepSequencerSource::valueBetween (int index, double fraction) const noexcept
{
    const auto n = getNumSteps();
    const auto here = getStep (index);

    if (! smooth.get() || n < 2)
        return here;

    const auto f = (float) fraction;
    // The last step blends into the first, so the loop has no jump: with 4 steps, index 3 and
    // fraction 0.25 give 0.75 of step 3 plus 0.25 of step 0.
    return (1.0f - f) * here + f * getStep ((index + 1) % n);
}

float StepSequencerSource::getValue() const { return valueBetween (currentStep, stepFraction); }

float StepSequencerSource::getValueAtRate (float rateMultiplier) const
{
    if (rateMultiplier == 1.0f)
        return getValue();

    const auto n = (double) getNumSteps();
    // Scales the position within the pattern and wraps it: step 6.5 of 8 at multiplier 2 is 13,
    // which wraps to step 5 with fraction 0.
    const auto d = positiveModulo (((double) currentStep + stepFraction) * (double) rateMultiplier, n);
    const auto j = (int) positiveModulo (std::floor (d), n);
    return valueBetween (j, d - std::floor (d));
}

float StepSequencerSource::stepsPerBeat (bool withOffset) const noexcept
{
    // Synced, one step lasts one division, so "1/16" at 0.25 beats gives 4 steps per beat. The
    // free rate, its offset and its limits play no part.
    if (syncMode.get() == 1)
        return (float) (1.0 / noteDivisionToBeats (noteDivision));

    const auto r = rate.get() + (withOffset ? rateOffset.get() : 0.0f);
    return juce::jlimit (minRate, maxRate, std::isfinite (r) ? r : 1.0f);
}

void StepSequencerSource::moveTo (double beat, float perBeat) noexcept
{
    // Beats before the start count as 0. At beat 2.6 and 4 steps per beat x is 10.4, which in an
    // 8-step pattern is step 2 with fraction 0.4.
    const auto x = (double) perBeat * std::max (0.0, beat);
    currentStep = juce::jlimit (0, getNumSteps() - 1, (int) positiveModulo (x, (double) getNumSteps()));
    stepFraction = positiveModulo (x, 1.0);
}

void StepSequencerSource::advance (double) { moveTo (beatPosition.get(), stepsPerBeat (true)); }

void StepSequencerSource::syncToTransport() { moveTo (beatPosition.get(), stepsPerBeat (true)); }

void StepSequencerSource::reset()
{
    currentStep = 0;
    stepFraction = 0.0;
}

std::vector<ModSource::SourceParamDescriptor> StepSequencerSource::getModulatableSourceParams() const
{
    return { { "rate", "Rate", minRate, maxRate, 1.0f, [this] { return rate.get(); } } };
}

void StepSequencerSource::clearParamOffsets() { rateOffset = 0.0f; }

void StepSequencerSource::addParamOffset (const juce::String& parameterId, float amount)
{
    if (parameterId == "rate")
        rateOffset = rateOffset + amount;
}

juce::ValueTree StepSequencerSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (numStepsKey, getNumSteps(), nullptr);
    tree.setProperty (rateKey, rate.get(), nullptr);
    tree.setProperty (smoothKey, smooth.get(), nullptr);
    tree.setProperty (syncModeKey, syncMode.get(), nullptr);
    tree.setProperty (noteDivisionKey, noteDivision.get(), nullptr);

    juce::StringArray values;

    for (int i = 0; i < getNumSteps(); ++i)
        values.add (juce::String (getStep (i)));

    tree.setProperty (stepsKey, values.joinIntoString (","), nullptr);
    return tree;
}

void StepSequencerSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    // Sized first, because the loop below fills exactly this many steps.
    setNumSteps (SavedValues::readInt (tree, numStepsKey, defaultSteps, minSteps, maxSteps));
    rate = readFinite (tree, rateKey, 1.0f);
    smooth = (bool) tree.getProperty (smoothKey, false);
    syncMode = SavedValues::readInt (tree, syncModeKey, 0);
    // Index 9 is "1/16".
    noteDivision = SavedValues::readInt (tree, noteDivisionKey, 9);

    const auto tokens = juce::StringArray::fromTokens (tree[stepsKey].toString(), ",", {});

    for (int i = 0; i < getNumSteps(); ++i)
    {
        auto value = 0.0f;

        if (i < tokens.size())
        {
            // Values are kept as stored; only what is not a number reads as 0.
            const auto parsed = tokens[i].trim().getDoubleValue();
            // Written without setStep(), whose clamp to -1..1 would alter stored values. The wide
            // limit only keeps the number within what a float can hold, and steps without a stored
            // entry become 0.
            value = std::isfinite (parsed) ? (float) juce::jlimit (-1.0e30, 1.0e30, parsed) : 0.0f;
        }

        steps[(size_t) i].store (value, std::memory_order_relaxed);
    }
}

} // namespace kalvo
