#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

namespace kalvo
{

/** Where a transition starts: the pitch classes before a note (oldest first),
    the melodic step and the duration class that lead into it. */
struct TransitionKey
{
    std::vector<int> context;
    int interval = 0;
    int durationClass = 0;

    /** Context element by element (a prefix sorts first), then interval, then duration class. */
    bool operator<(const TransitionKey& other) const noexcept
    {
        if (context != other.context)
            return context < other.context;
        if (interval != other.interval)
            return interval < other.interval;
        return durationClass < other.durationClass;
    }

    bool operator== (const TransitionKey& other) const noexcept = default;
};

/** One observed continuation of a TransitionKey. */
struct TransitionEntry
{
    int pitchClass = 0;
    int interval = 0; // unclamped step into the note, semitones
    int durationClass = 0;
    float velocity = 0.8f; // mean velocity of the merged observations
    int count = 1;
};

using TransitionTable = std::map<TransitionKey, std::vector<TransitionEntry>>;

/** The habits of a piece of music: key, range, intervals, rhythm, dynamics,
    contour, phrase length and note-to-note transitions. A default-made profile
    is the "fresh" profile that every analysis starts from. */
struct StyleProfile
{
    static constexpr int numDurationClasses = 5;
    static constexpr int maxIntervalStep = 12;

    std::array<float, 12> pitchClassHistogram {};
    int rootPitchClass = 0;
    juce::String scaleName { "Major" };
    float scaleConfidence = 0.0f;
    std::vector<float> degreeWeights;
    int lowestPitch = 60;
    int highestPitch = 72;
    int baseOctave = 4;
    std::array<float, 2 * maxIntervalStep + 1> intervalHistogram {}; // index step + 12
    float stepwiseRatio = 0.5f;
    float meanInterval = 2.0f;
    float noteDensity = 2.0f; // notes per beat
    std::array<float, numDurationClasses> durationHistogram {};
    std::vector<double> rhythmDurations; // beats, most frequent class first
    std::vector<float> rhythmWeights;
    float noteProbability = 0.8f;
    float restProbability = 0.2f;
    float meanVelocity = 0.8f;
    float velocitySpread = 0.1f;
    float minVelocity = 0.5f;
    float maxVelocity = 1.0f;
    float accentRatio = 0.1f;
    float accentStrength = 0.2f;
    int contourShape = 0;
    float contourStrength = 0.0f;
    double phraseLengthBeats = 4.0;
    int motiveLength = 4;
    TransitionTable transitions;
};

} // namespace kalvo
