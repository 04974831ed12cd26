/*
 * Teaches a generator's active state the style of existing material. Both methods lock the
 * generator and then the source, analyse the source's active state into a StyleProfile and copy
 * parts of it into the rules, or return early and change nothing when there is nothing to learn. A
 * Pattern also sets scale, contour and motive length; a Rhythm sets only what
 * learnRhythmAndDynamics covers.
 */
#include "composition/generators/Generator.h"

#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/style/StyleAnalysis.h"

namespace kalvo
{

namespace
{
juce::String rhythmStyleForDensity (float notesPerBeat)
{
    // Tested from dense to sparse: 3.5 notes a beat gives sixteenths, 2 gives eighths, and 1.4 or
    // 0 falls through to quarters.
    if (notesPerBeat >= 3.5f)
        return "Sixteenths";

    if (notesPerBeat >= 1.5f)
        return "Straight Eighths";

    return "Straight Quarters";
}

/** The rhythm, dynamics and phrase rules that both kinds of source teach. */
void learnRhythmAndDynamics (GeneratorState& state, const StyleProfile& profile)
{
    auto& rhythm = state.rhythm;
    rhythm.noteProbability = profile.noteProbability;
    rhythm.restProbability = profile.restProbability;

    // Durations and weights are replaced together so that they stay paired; an empty analysis
    // keeps the current lists.
    if (! profile.rhythmDurations.empty())
    {
        rhythm.durations = profile.rhythmDurations;
        rhythm.durationWeights = profile.rhythmWeights;
    }

    rhythm.patternName = rhythmStyleForDensity (profile.noteDensity);

    auto& dynamics = state.dynamics;
    dynamics.baseVelocity = profile.meanVelocity;
    dynamics.velocityRange = profile.maxVelocity - profile.minVelocity;
    dynamics.accentProbability = profile.accentRatio;
    dynamics.accentAmount = profile.accentStrength;

    state.phrase.phraseLength = profile.phraseLengthBeats;
}
}

void Generator::learnFromPattern (const Pattern& source)
{
    const ScopedGraphLock sl (*this);
    const ScopedGraphLock sourceLock (source);

    const auto profile = analyzeNotes (source.getActiveStateData().notes);

    if (profile.transitions.empty() && profile.degreeWeights.empty())
        return;

    auto& state = getActiveStateData();
    auto& scale = state.scale;
    scale.scaleName = profile.scaleName;
    scale.rootNote = profile.rootPitchClass + 60;
    // Integer division counts started octaves: pitches 48 to 71 give 23 / 12 + 1 = 2. The max
    // keeps the range at 1 or more even if the highest pitch is below the lowest.
    scale.octaveRange = std::max (1, (profile.highestPitch - profile.lowestPitch) / 12 + 1);
    scale.baseOctave = profile.baseOctave;

    if (! profile.degreeWeights.empty())
        scale.degreeWeights = profile.degreeWeights;

    learnRhythmAndDynamics (state, profile);

    // Shapes 0 to 6 are accepted; any other value leaves the current shape in place.
    if (juce::isPositiveAndNotGreaterThan (profile.contourShape, 6))
        state.contour.shape = profile.contourShape;

    state.contour.strength = profile.contourStrength;
    state.contour.stepBias = profile.stepwiseRatio;
    state.motive.motiveLength = profile.motiveLength;
}

void Generator::learnFromRhythm (const Rhythm& source)
{
    const ScopedGraphLock sl (*this);
    const ScopedGraphLock sourceLock (source);

    auto hits = rhythmHitsAsNotes (source.getActiveStateData());

    // The analysis answers no hits with its starting profile, which is not a style.
    if (hits.empty())
        return;

    const auto profile = analyzeRhythmNotes (std::move (hits));

    // Hits with a positive density are enough to learn from, even without transitions or degree
    // weights. The negated test also treats a NaN density as nothing learned.
    if (profile.transitions.empty() && profile.degreeWeights.empty() && ! (profile.noteDensity > 0.0f))
        return;

    learnRhythmAndDynamics (getActiveStateData(), profile);
}

} // namespace kalvo
