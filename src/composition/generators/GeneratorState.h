#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** One complete rule set of a Generator: a plain value, copied whole when a
    state is duplicated or moved. The defaults are those of a new generator.

    Fields marked "not saved" are kept only in memory; a loaded node plays with
    what its states held before.
*/
struct GeneratorState
{
    struct ScaleRule
    {
        juce::String scaleName { "Major" }; // an unknown name plays as "Major"
        int rootNote = 60; // MIDI note; generation uses it modulo 12
        int octaveRange = 2; // spread of the random octave around baseOctave
        int baseOctave = 4; // octave 4 puts degree 0 at rootNote % 12 + 48
        std::vector<float> degreeWeights { 1.0f, 0.5f, 0.7f, 0.6f, 0.8f, 0.5f, 0.3f };

        bool operator== (const ScaleRule&) const = default;
    };

    struct RhythmRule
    {
        /** Where the onsets come from. */
        enum Source
        {
            namedStyle = 0,
            fractal = 1,
            densityCurve = 2,
            nestedEuclidean = 3
        };

        juce::String patternName { "Straight Quarters" };
        float noteProbability = 0.8f; // shadowed by the "density" parameter
        float restProbability = 0.2f; // kept and learned; generation does not read it
        std::vector<double> durations { 0.25, 0.5, 1.0, 2.0 }; // beats; not saved
        std::vector<float> durationWeights { 0.2f, 0.3f, 0.4f, 0.1f }; // not saved
        int source = namedStyle;
        juce::String lSystemPreset { "Binary" };
        int lSystemIterations = 3;
        float densityCurveShape = 0.5f;
        int densitySteps = 16;
        int outerHits = 4, outerSteps = 8;
        int innerHits = 3, innerSteps = 4;

        bool operator== (const RhythmRule&) const = default;
    };

    struct HarmonyRule
    {
        bool useChordProgression = false;
        int currentChordDegree = 1; // 1..7
        bool minorMode = false;
        float chordChangeProb = 0.25f;
        int progressionMode = 0; // 1: step through templateIndex; else a free walk
        int templateIndex = -1; // negative: none
        int progressionStep = 0; // not saved
        float chordToneBias = 0.0f;
        float voiceLeadingStrength = 0.5f; // copied into its parameter on load

        bool operator== (const HarmonyRule&) const = default;
    };

    struct DynamicsRule
    {
        float baseVelocity = 0.8f; // shadowed by the "velocity" parameter
        float velocityRange = 0.3f;
        float accentProbability = 0.1f;
        float accentAmount = 0.2f;
        float pressureMin = 0.0f, pressureMax = 0.0f;
        float slideMin = 0.0f, slideMax = 0.0f;
        float pitchBendMin = 0.0f, pitchBendMax = 0.0f;

        bool operator== (const DynamicsRule&) const = default;
    };

    struct ContourRule
    {
        /** 0 none, 1 rising, 2 falling, 3 arch, 4 bowl, 5 stepwise, 6 wave. */
        int shape = 0;
        float strength = 0.5f;
        int phraseLength = 8; // notes
        float stepBias = 0.6f; // 1 = no leap penalty
        int maxLeap = 7; // scale degrees

        bool operator== (const ContourRule&) const = default;
    };

    struct MotiveRule
    {
        int motiveLength = 4; // copied into its parameter on load
        /** 0 keep, 1 transpose, 2 invert, 3 retrograde, 4 augment, 5 diminish, 6 vary. */
        int developmentMode = 6;
        float developmentProbability = 0.7f; // copied into "developmentProb" on load
        float variationAmount = 0.3f; // copied into its parameter on load
        int phaseSteps = 0; // notes per pass; 0 or less: the motive's length

        bool operator== (const MotiveRule&) const = default;
    };

    struct PhraseRule
    {
        double phraseLength = 4.0; // beats; 0 or less switches the tension arc off
        double restBetweenPhrases = 0.0; // beats, when phraseEndBehavior is 1
        bool callAndResponse = false; // kept and saved; generation does not read it
        /** 0 none, 1 rising, 2 falling, 3 sine, 4 build and release. */
        int tensionArc = 0;
        /** 1 rest, 2 lead the next note to a chord tone, other values nothing. */
        int phraseEndBehavior = 2;

        bool operator== (const PhraseRule&) const = default;
    };

    ScaleRule scale;
    RhythmRule rhythm;
    HarmonyRule harmony;
    DynamicsRule dynamics;
    ContourRule contour;
    MotiveRule motive;
    PhraseRule phrase;
    float humanization = 0.0f; // shadowed by the "humanize" parameter

    bool operator== (const GeneratorState&) const = default;
};

} // namespace kalvo
