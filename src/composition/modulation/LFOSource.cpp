/*
 * Produces a periodic control value from a phase in cycles. Advance sets that phase, either by
 * adding frequency times elapsed seconds or directly from the transport's beat, and the getters
 * shape it into a wave without changing any state. The random wave draws a new value when a cycle
 * boundary is passed, which synced mode detects by comparing cycle numbers. Phase and held value
 * are running state and are not saved.
 */
#include "composition/modulation/LFOSource.h"

#include "base/SavedValues.h"
#include "composition/modulation/NoteDivision.h"

#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier frequencyKey ("frequency"), waveformKey ("waveform"), phaseOffsetKey ("phaseOffset"),
    unipolarKey ("unipolar"), syncModeKey ("syncMode"), noteDivisionKey ("noteDivision");

// Floor rather than truncation keeps negative input in range: -0.25 becomes 0.75.
double wrapUnit (double x) noexcept { return x - std::floor (x); }
}

LFOSource::LFOSource() : ModSource (lfo, "LFO") {}

LFOSource::~LFOSource() = default;

// Expects a position already wrapped to 0..1. An unknown waveform number gives 0, or 0.5 when
// unipolar.
float LFOSource::waveAt (double position) const noexcept
{
    const auto p = (float) position;
    float v = 0.0f;

    switch (waveform.get())
    {
        case sine: v = std::sin (juce::MathConstants<float>::twoPi * p); break;
        // Starts at 0 and rises like the sine: 1 at 0.25, 0 at 0.5, -1 at 0.75.
        case triangle: v = p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f); break;
        case square: v = p < 0.5f ? 1.0f : -1.0f; break;
        case saw: v = 2.0f * p - 1.0f; break;
        case reverseSaw: v = 1.0f - 2.0f * p; break;
        // The position plays no part here, so neither the phase offset nor a rate multiplier
        // changes this wave.
        case randomHold: v = heldValue; break;
        default: break;
    }

    return unipolar ? (v + 1.0f) * 0.5f : v;
}

float LFOSource::getValue() const { return waveAt (wrapUnit ((double) phaseOffset.get() + phase)); }

float LFOSource::getValueAtRate (float rateMultiplier) const
{
    if (rateMultiplier == 1.0f)
        return getValue();

    // Scales the phase but not the offset: at rate 2, phase 0.75 becomes 1.5 and wraps to 0.5.
    return waveAt (wrapUnit ((double) rateMultiplier * phase + (double) phaseOffset.get()));
}

double LFOSource::syncedPhaseAt (double beat) const noexcept
{
    // With a division of one beat, beat 2.5 gives phase 0.5.
    return wrapUnit (beat / noteDivisionToBeats (noteDivision));
}

void LFOSource::advance (double elapsedSeconds)
{
    if (syncMode.get() == 1)
    {
        const auto beat = beatPosition.get();
        const auto cycle = std::floor (beat / noteDivisionToBeats (noteDivision));
        phase = syncedPhaseAt (beat);

        // Only a higher cycle number draws, and a step over several cycles draws once.
        if (waveform.get() == randomHold && cycle > lastCycle)
            heldValue = generator.draw();

        lastCycle = cycle;
        return;
    }

    // The limit catches infinities, but a NaN passes through it, hence the finite test below with
    // its 1 Hz fallback.
    const auto f = juce::jlimit (minFrequencyHz, maxFrequencyHz, frequency.get() + frequencyOffset.get());
    const auto before = phase;
    const auto after = phase + (double) (std::isfinite (f) ? f : 1.0f) * std::max (0.0, elapsedSeconds);

    // Phase 0.9 at 5 Hz over 0.04 s reaches 1.1: the boundary is passed, a value is drawn, and the
    // phase wraps to 0.1. This test must come before the wrap.
    if (waveform.get() == randomHold && std::floor (after) > std::floor (before))
        heldValue = generator.draw();

    phase = wrapUnit (after);
}

// The random wave reads 0 until the next boundary; the generator keeps its place in its sequence.
void LFOSource::reset()
{
    phase = 0.0;
    lastCycle = 0.0;
    heldValue = 0.0f;
}

void LFOSource::setRandomSeed (std::uint64_t seed) { generator.setSeed (seed); }

void LFOSource::syncToTransport()
{
    // A free-running phase does not depend on the beat, so it stays as it is.
    if (syncMode.get() != 1)
        return;

    const auto beat = beatPosition.get();
    phase = syncedPhaseAt (beat);
    // After a jump back the held value changes again at the next boundary.
    lastCycle = std::floor (beat / noteDivisionToBeats (noteDivision));
}

std::vector<ModSource::SourceParamDescriptor> LFOSource::getModulatableSourceParams() const
{
    return { { "frequency", "Rate", minFrequencyHz, maxFrequencyHz, 1.0f, [this] { return frequency.get(); } } };
}

void LFOSource::clearParamOffsets() { frequencyOffset = 0.0f; }

void LFOSource::addParamOffset (const juce::String& parameterId, float amount)
{
    if (parameterId == "frequency")
        frequencyOffset = frequencyOffset + amount;
}

juce::ValueTree LFOSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (frequencyKey, frequency.get(), nullptr);
    tree.setProperty (waveformKey, waveform.get(), nullptr);
    tree.setProperty (phaseOffsetKey, phaseOffset.get(), nullptr);
    tree.setProperty (unipolarKey, unipolar.get(), nullptr);
    tree.setProperty (syncModeKey, syncMode.get(), nullptr);
    tree.setProperty (noteDivisionKey, noteDivision.get(), nullptr);
    return tree;
}

void LFOSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    // The fallbacks repeat the fields' initial values in the header; keep the two in step.
    frequency = readFinite (tree, frequencyKey, 1.0f);
    waveform = SavedValues::readInt (tree, waveformKey, 0);
    phaseOffset = readFinite (tree, phaseOffsetKey, 0.0f);
    unipolar = (bool) tree.getProperty (unipolarKey, false);
    syncMode = SavedValues::readInt (tree, syncModeKey, 0);
    noteDivision = SavedValues::readInt (tree, noteDivisionKey, 3);
}

} // namespace kalvo
