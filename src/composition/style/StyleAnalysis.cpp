/*
 * Turns note lists into a StyleProfile through small passes that fill one shared profile. Both
 * batch functions sort the notes first, because the passes read front, back and neighbours as
 * musical order, and both return early for an empty list, which lets the passes dereference the
 * first note. Motive length comes last, since it needs the density and phrase length found before
 * it. learnNote instead updates an existing profile one note at a time; it shares mergeTransition
 * with the batch path, so both grow the same kind of transition table.
 */
#include "composition/style/StyleAnalysis.h"

#include "composition/theory/MusicTheory.h"
#include "composition/style/StyleDetection.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
constexpr size_t maxAnalysedNotes = 256;
constexpr float accentSpreadFactor = 1.5f;
constexpr float velocityLearnRate = 0.05f;
constexpr int minMotiveLength = 2, maxMotiveLength = 8;

// The second modulo folds a negative remainder back: pitch -1 gives (-1 + 12) % 12 = 11, so the
// result can index a 12-bin histogram.
int pitchClassOf (int pitch) noexcept { return ((pitch % 12) + 12) % 12; }

int clampStep (int step) noexcept
{
    return juce::jlimit (-StyleProfile::maxIntervalStep, StyleProfile::maxIntervalStep, step);
}

void analyzePitches (StyleProfile& profile, const std::vector<Note>& notes)
{
    for (const auto& note : notes)
        profile.pitchClassHistogram[(size_t) pitchClassOf (note.pitch)] += 1.0f;

    const auto [lowIt, highIt] = std::minmax_element (notes.begin(), notes.end(),
                                                      [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
    profile.lowestPitch = lowIt->pitch;
    profile.highestPitch = highIt->pitch;
    // Dividing the sum by 24 takes the midpoint and its octave in one step: 60 and 72 give 132 /
    // 24 = 5, the octave that starts at pitch 12 * 5 = 60.
    profile.baseOctave = (profile.lowestPitch + profile.highestPitch) / 24;

    const auto key = detectKey (profile.pitchClassHistogram);
    profile.scaleName = key.scaleName;
    profile.rootPitchClass = key.root;

    float total = 0.0f;
    for (auto v : profile.pitchClassHistogram)
        total += v;
    // Each note adds one count, so a lone note gets confidence 0 and two or more get 0.7.
    profile.scaleConfidence = total > 1.0f ? 0.7f : 0.0f;

    profile.degreeWeights.clear();
    float largest = 0.0f;
    // Weights follow the order of the scale's intervals counted from the root, so they are indexed
    // by scale degree and not by pitch class.
    for (int offset : MusicTheory::findScale (profile.scaleName).intervals)
    {
        const float w = profile.pitchClassHistogram[(size_t) pitchClassOf (profile.rootPitchClass + offset)];
        profile.degreeWeights.push_back (w);
        largest = std::max (largest, w);
    }
    // Scales the strongest degree to 1: counts of 4 and 2 become 1 and 0.5. The test avoids
    // dividing by zero when no note falls on the scale.
    if (largest > 0.0f)
        for (auto& w : profile.degreeWeights)
            w /= largest;
}

void analyzeSteps (StyleProfile& profile, const std::vector<Note>& notes)
{
    // A single note has no step, and the number of steps is a divisor below; the step fields then
    // keep their defaults.
    if (notes.size() < 2)
        return;

    int stepwise = 0;
    double absoluteSum = 0.0;
    for (size_t i = 1; i < notes.size(); ++i)
    {
        const int s = notes[i].pitch - notes[i - 1].pitch;
        // Wider leaps collect in the two end bins, and the added maxIntervalStep turns a signed
        // step into an index from 0. The mean below still uses the unclamped step.
        profile.intervalHistogram[(size_t) (clampStep (s) + StyleProfile::maxIntervalStep)] += 1.0f;
        // Repeated notes count as stepwise too. Pitches 60, 62, 69 have steps 2 and 7, giving a
        // ratio of 0.5 and a mean of 4.5.
        if (std::abs (s) < 3)
            ++stepwise;
        absoluteSum += std::abs (s);
    }

    const auto steps = (float) (notes.size() - 1);
    profile.stepwiseRatio = (float) stepwise / steps;
    profile.meanInterval = (float) absoluteSum / steps;
}

void analyzeDurations (StyleProfile& profile, const std::vector<Note>& notes)
{
    const auto n = (int) notes.size();
    for (const auto& note : notes)
        profile.durationHistogram[(size_t) durationClass (note.duration)] += 1.0f;

    // The span runs to the end of the note that starts last, which need not be the note that ends
    // last.
    const double span = notes.back().start + notes.back().duration - notes.front().start;
    // Notes per beat: eight notes over 4 beats give 2. Without a positive span the count itself
    // stands in, which avoids a division by zero.
    profile.noteDensity = span > 0.0 ? (float) (n / span) : (float) n;

    std::vector<int> classes;
    for (int c = 0; c < StyleProfile::numDurationClasses; ++c)
        if (profile.durationHistogram[(size_t) c] > 0.0f)
            classes.push_back (c);
    // Most frequent class first; the stable sort leaves equally frequent classes in order of
    // length, shortest first. StyleLearner relies on this when it takes the front duration.
    std::stable_sort (classes.begin(), classes.end(),
                      [&] (int a, int b)
                      { return profile.durationHistogram[(size_t) a] > profile.durationHistogram[(size_t) b]; });

    profile.rhythmDurations.clear();
    profile.rhythmWeights.clear();
    for (int c : classes)
    {
        profile.rhythmDurations.push_back (durationClassBeats (c));
        profile.rhythmWeights.push_back (profile.durationHistogram[(size_t) c] / (float) n);
    }

    // A density of 4 notes per beat or more gives probability 1, and anything under 0.8 is held at
    // 0.2; density 2 gives 0.5.
    profile.noteProbability = juce::jlimit (0.2f, 1.0f, profile.noteDensity * 0.25f);
    profile.restProbability = 1.0f - profile.noteProbability;
}

void analyzeDynamics (StyleProfile& profile, const std::vector<Note>& notes)
{
    const auto n = (float) notes.size();
    float sum = 0.0f, low = notes.front().velocity, high = notes.front().velocity;
    for (const auto& note : notes)
    {
        sum += note.velocity;
        low = std::min (low, note.velocity);
        high = std::max (high, note.velocity);
    }
    const float mean = sum / n;

    float squares = 0.0f;
    for (const auto& note : notes)
        squares += (note.velocity - mean) * (note.velocity - mean);
    const float spread = std::sqrt (squares / n);

    int accented = 0;
    float excess = 0.0f;
    for (const auto& note : notes)
    {
        // Nine notes at 0.5 and one at 1.0 have mean 0.55 and spread 0.15, so the threshold is
        // 0.775 and one note is accented. Its excess is measured from the mean, not from the
        // threshold: 0.45.
        if (note.velocity > mean + accentSpreadFactor * spread)
        {
            ++accented;
            excess += note.velocity - mean;
        }
    }

    profile.minVelocity = low;
    profile.maxVelocity = high;
    profile.meanVelocity = mean;
    profile.velocitySpread = spread;
    profile.accentRatio = (float) accented / n;
    profile.accentStrength = accented > 0 ? excess / (float) accented : 0.0f;
}

void analyzeTransitions (StyleProfile& profile, const std::vector<Note>& notes)
{
    // Starts at the third note because a key here takes two pitches of context, so shorter lists
    // add no transition.
    for (size_t e = 2; e < notes.size(); ++e)
    {
        const auto& before = notes[e - 2];
        const auto& previous = notes[e - 1];
        const auto& note = notes[e];

        // For 60, 64, 67 the key is context {0, 4}, interval 4 and the duration class of the 64;
        // the entry under it holds pitch class 7 and interval 3. The context runs oldest first, as
        // it does in learnNote.
        TransitionKey key { { pitchClassOf (before.pitch), pitchClassOf (previous.pitch) },
                            clampStep (previous.pitch - before.pitch),
                            durationClass (previous.duration) };
        mergeTransition (profile.transitions[key], { pitchClassOf (note.pitch), note.pitch - previous.pitch,
                                                     durationClass (note.duration), note.velocity, 1 });
    }
}

std::vector<Note> sortedByStart (std::vector<Note> notes)
{
    // A stable sort keeps notes with the same start, such as a chord, in their given order, so the
    // result does not vary between runs.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    return notes;
}
}

int durationClass (double beats) noexcept
{
    // Each bound is one and a half times the value its class stands for and belongs to the shorter
    // class: 0.75 is still class 1. Zero and negative lengths fall into class 0.
    if (beats <= 0.375)
        return 0;
    if (beats <= 0.75)
        return 1;
    if (beats <= 1.5)
        return 2;
    if (beats <= 3.0)
        return 3;
    return 4;
}

double durationClassBeats (int durationClass) noexcept
{
    constexpr double beats[] { 0.25, 0.5, 1.0, 2.0, 4.0 };
    // The clamp keeps the table access in range: a code below 0 reads 0.25.
    return beats[juce::jlimit (0, StyleProfile::numDurationClasses - 1, durationClass)];
}

void mergeTransition (std::vector<TransitionEntry>& entries, const TransitionEntry& candidate)
{
    for (auto& entry : entries)
    {
        // The interval takes no part in the match, so a merged entry keeps the interval it was
        // first added with.
        if (entry.pitchClass == candidate.pitchClass && entry.durationClass == candidate.durationClass)
        {
            ++entry.count;
            // Halving gives the newest note as much weight as all earlier ones together: 0.4, then
            // 0.8, then 0.8 gives 0.6 and then 0.7.
            entry.velocity = (entry.velocity + candidate.velocity) / 2.0f;
            return;
        }
    }
    entries.push_back (candidate);
}

StyleProfile analyzeNotes (const std::vector<Note>& notes)
{
    StyleProfile profile;
    if (notes.empty())
        return profile;

    // The cut comes before the sort, so the limit applies to the list order as given, not to the
    // earliest notes.
    const auto first = notes.begin() + (std::ptrdiff_t) std::min (notes.size(), maxAnalysedNotes);
    const auto sorted = sortedByStart ({ notes.begin(), first });

    analyzePitches (profile, sorted);
    analyzeSteps (profile, sorted);
    analyzeDurations (profile, sorted);
    analyzeDynamics (profile, sorted);
    analyzeTransitions (profile, sorted);

    const auto contour = detectContour (sorted);
    profile.contourShape = contour.shape;
    profile.contourStrength = contour.strength;
    profile.phraseLengthBeats = estimatePhraseLength (sorted);
    // About half the notes of a phrase: density 2 over 4 beats gives 4. The result is held between
    // 2 and 8.
    profile.motiveLength = juce::jlimit (minMotiveLength, maxMotiveLength,
                                         (int) std::round (profile.noteDensity * profile.phraseLengthBeats * 0.5));
    return profile;
}

StyleProfile analyzeRhythmNotes (std::vector<Note> hitNotes)
{
    StyleProfile profile;
    if (hitNotes.empty())
        return profile;

    const auto sorted = sortedByStart (std::move (hitNotes));
    analyzeDurations (profile, sorted);
    analyzeDynamics (profile, sorted);
    analyzePitches (profile, sorted);
    profile.phraseLengthBeats = estimatePhraseLength (sorted);
    // The cast drops the fraction where analyzeNotes rounds: density 1.75 over 4 beats is 3.5,
    // which gives 3 here and 4 there.
    profile.motiveLength =
        juce::jlimit (minMotiveLength, maxMotiveLength, (int) (profile.noteDensity * profile.phraseLengthBeats * 0.5));
    return profile;
}

void learnNote (StyleProfile& profile, const Note& note, const std::vector<Note>& history, int order)
{
    profile.pitchClassHistogram[(size_t) pitchClassOf (note.pitch)] += 1.0f;
    // A moving average in which each note counts 5 percent: a mean of 0.8 and a note at 0.4 give
    // 0.78.
    profile.meanVelocity = (1.0f - velocityLearnRate) * profile.meanVelocity + velocityLearnRate * note.velocity;
    profile.lowestPitch = std::min (profile.lowestPitch, note.pitch);
    profile.highestPitch = std::max (profile.highestPitch, note.pitch);
    profile.durationHistogram[(size_t) durationClass (note.duration)] += 1.0f;

    // Order 0 gives an empty context, so a transition is added from the first note on. The caller
    // must append the note to history only after this call, or the note would become part of its
    // own context.
    const auto contextLength = (size_t) std::max (0, order);
    if (history.size() < contextLength)
        return;

    TransitionKey key;
    for (auto it = history.end() - (std::ptrdiff_t) contextLength; it != history.end(); ++it)
        key.context.push_back (pitchClassOf (it->pitch));

    int step = 0;
    if (! history.empty())
    {
        step = note.pitch - history.back().pitch;
        key.interval = clampStep (step);
        key.durationClass = durationClass (history.back().duration);
    }

    mergeTransition (profile.transitions[key],
                     { pitchClassOf (note.pitch), step, durationClass (note.duration), note.velocity, 1 });
}

} // namespace kalvo
