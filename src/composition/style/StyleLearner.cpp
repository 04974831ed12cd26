/*
 * Learns a StyleProfile from incoming notes and uses it either to pull passing notes towards that
 * style or to generate new ones. Notes reach learnNoteEvent through transform, or through the
 * second input, which takes over learning as soon as it delivers a note-on. In generate mode,
 * advance turns elapsed beats into notes, whose pitches come from the transition table and the
 * recent history. profileLock guards profile and history; where the graph lock is also needed it
 * is taken first, an order that must stay the same everywhere to avoid a deadlock.
 */
#include "composition/style/StyleLearner.h"

#include "composition/transformers/MarkovChain.h"
#include "base/SavedValues.h"
#include "composition/style/StyleAnalysis.h"

#include <cmath>
#include <limits>

namespace kalvo
{

namespace
{
constexpr int fallbackPitch = 60;
constexpr double generatedNoteBeats = 0.5;
// Caps generation at 16 notes per beat and, being above zero, makes the loop in advance end.
constexpr double minGenerateIntervalBeats = 0.0625;
constexpr float minVelocity = 0.01f;
// Distances 0 to 6 in both directions reach all twelve pitch classes.
constexpr int numRestyleSteps = 7;
constexpr float maxLearnedWeight = 1.0e6f; // bound for learned weights and densities read from a file

int pitchClassOf (int pitch) noexcept { return ((pitch % 12) + 12) % 12; }
}

StyleLearner::StyleLearner() : Transformer ("Style Learner")
{
    numInputs = 2;
    temperatureParameter = addParameter ("temperature", "Temperature", 0.0f, 1.0f, 0.5f);
    similarityParameter = addParameter ("similarity", "Similarity", 0.0f, 1.0f, 0.7f);
}

//==============================================================================
void StyleLearner::setOrder (int newOrder)
{
    const ScopedGraphLock lock (*this);
    // Keys already learned keep their context length. A lookup compares whole contexts, so after a
    // change the older keys can be reached only through the random fallback in generateNextPitch.
    order = juce::jlimit (0, maxOrder, newOrder);
}

void StyleLearner::setMode (int newMode)
{
    const ScopedGraphLock lock (*this);
    mode = newMode;
}

void StyleLearner::setTemperature (float value)
{
    const ScopedGraphLock lock (*this);
    storeValue (temperatureParameter, temperature, juce::jlimit (0.0f, 1.0f, value));
}

void StyleLearner::setSimilarity (float value)
{
    const ScopedGraphLock lock (*this);
    storeValue (similarityParameter, similarity, juce::jlimit (0.0f, 1.0f, value));
}

float StyleLearner::getTemperature() const { return storedValue (temperatureParameter, temperature); }
float StyleLearner::getSimilarity() const { return storedValue (similarityParameter, similarity); }

// Only sets a flag; the next event that reaches transform does the clearing. Returns true when a
// request was already waiting.
bool StyleLearner::requestClear() { return clearRequested.exchange (true); }

void StyleLearner::learnFromNotes (const std::vector<Note>& notes)
{
    if (notes.empty())
        return;

    // The analysis runs before the lock is taken, so other users of the profile wait only for the
    // move. The new profile replaces everything learned so far, but history stays.
    auto analysed = analyzeNotes (notes);
    const ProfileLock lock (profileLock);
    profile = std::move (analysed);
}

StyleProfile StyleLearner::getProfile() const
{
    const ProfileLock lock (profileLock);
    return profile;
}

//==============================================================================
void StyleLearner::appendToHistory (const Note& note)
{
    // Callers hold profileLock. Generated notes are added here as well as learned ones, so
    // generation continues from its own output.
    history.push_back (note);
    if (history.size() > maxHistory)
        history.erase (history.begin());
}

void StyleLearner::learnNoteEvent (const NoteEvent& event)
{
    const ProfileLock lock (profileLock);
    // Learn first, append second: learnNote expects history to end with the note before this one.
    learnNote (profile, event.note, history, order);
    appendToHistory (event.note);
}

void StyleLearner::receiveSecondaryEvent (const NoteEvent& event)
{
    if (! event.isNoteOn)
        return;

    // Stays set until reset. From then on transform no longer learns from the main input, and its
    // notes are restyled in any mode once there are transitions.
    secondInputActive = true;
    countNoteOn();
    learnNoteEvent (event);
}

void StyleLearner::restyle (NoteEvent& event)
{
    const float s = effectiveValue (similarityParameter, similarity);
    const int p = event.note.pitch;
    const int octave = p / 12;
    const int pitchClass = pitchClassOf (p);

    float meanVelocity = 0.0f;
    int bestClass = pitchClass;
    {
        const ProfileLock lock (profileLock);
        // Below any score a non-negative histogram can give, so the note's own class is taken
        // first. With an empty histogram every score is 0 and the note keeps its class.
        float bestScore = -1.0f;
        const auto consider = [&] (int candidate, float weight)
        {
            const float score = weight * profile.pitchClassHistogram[(size_t) candidate];
            if (score > bestScore)
            {
                bestScore = score;
                bestClass = candidate;
            }
        };

        for (int i = 0; i < numRestyleSteps; ++i)
        {
            // Nearer classes weigh more: 1, 0.61, 0.37 and so on. For a C sharp learned once and a
            // C learned ten times, C scores about 6.1 against 1 and wins.
            const float w = std::exp (-0.5f * (float) i);
            if (i == 0)
            {
                consider (pitchClass, w);
                continue;
            }
            // Up is tried before down, and only a strictly higher score replaces the choice, so a
            // tie goes to the nearer class and then to the upper one.
            consider ((pitchClass + i) % 12, w);
            consider (pitchClassOf (pitchClass - i), w);
        }
        meanVelocity = profile.meanVelocity;
    }

    // The chosen class is placed in the note's own octave, counted from C.
    const float target = (float) (bestClass + 12 * octave);
    // Blends in semitones and then rounds: from 61 towards 60, similarity 0.7 gives 60.3 and so
    // 60, while 0.4 gives 60.6 and leaves 61.
    event.note.pitch = juce::jlimit (0, 127, (int) std::round ((float) p * (1.0f - s) + target * s));
    // Velocity moves at most halfway to the learned mean: at similarity 1, 0.4 with a mean of 0.8
    // becomes 0.6.
    event.note.velocity =
        juce::jlimit (minVelocity, 1.0f, (1.0f - s / 2.0f) * event.note.velocity + s * meanVelocity / 2.0f);
}

bool StyleLearner::transform (NoteEvent& event)
{
    // exchange reads and resets the flag in one step, so a request made meanwhile is kept for the
    // next event. This comes before the note-on test, so a note-off also triggers a waiting clear.
    if (clearRequested.exchange (false))
    {
        const ProfileLock lock (profileLock);
        profile = {};
        history.clear();
    }

    if (! event.isNoteOn)
        return true;

    // In both mode the note is learned before it is restyled, so it already counts in the
    // histogram that judges it.
    if (! secondInputActive)
    {
        if (mode == learnOnly || mode == both)
            learnNoteEvent (event);
        if (mode == learnOnly || mode == generate)
            return true;
    }

    // Starting from an empty profile with order 2, the first two notes pass unchanged, because the
    // first transition arrives with the third. The check releases the lock before restyle takes it
    // again.
    bool hasTransitions = false;
    {
        const ProfileLock lock (profileLock);
        hasTransitions = ! profile.transitions.empty();
    }

    if (hasTransitions)
        restyle (event);
    return true;
}

//==============================================================================
int StyleLearner::generateNextPitch()
{
    const ProfileLock lock (profileLock);
    if (profile.transitions.empty())
        return fallbackPitch;

    const auto contextLength = (size_t) std::max (0, order);
    const size_t available = std::min (contextLength, history.size());

    TransitionKey key;
    // A history shorter than the order is padded in front with pitch class 0, so the key has full
    // length: order 2 with only pitch 64 gives {0, 4}.
    key.context.assign (contextLength - available, 0);
    for (auto it = history.end() - (std::ptrdiff_t) available; it != history.end(); ++it)
        key.context.push_back (pitchClassOf (it->pitch));

    if (history.size() >= 2)
        key.interval = juce::jlimit (-12, 12, history.back().pitch - history[history.size() - 2].pitch);
    if (! history.empty())
        key.durationClass = durationClass (history.back().duration);

    // Tries the exact key first, then the same context, then a random key. The middle step depends
    // on keys being sorted by context before interval and duration class.
    auto found = profile.transitions.find (key);
    if (found == profile.transitions.end())
    {
        // The first key of the same context, in key order, whatever its interval and duration.
        found = profile.transitions.lower_bound (
            { key.context, std::numeric_limits<int>::min(), std::numeric_limits<int>::min() });
        // lower_bound may land on a later context or at the end, so the context is compared before
        // use. The random pick has a key to choose because an empty table returned earlier.
        if (found == profile.transitions.end() || found->first.context != key.context)
            found =
                std::next (profile.transitions.begin(), (std::ptrdiff_t) nextRandomIndex (profile.transitions.size()));
    }

    const float exponent = MarkovChain::temperatureExponent (effectiveValue (temperatureParameter, temperature));
    std::vector<int> candidates;
    std::vector<float> weights;
    // Candidates and weights are filled in step, so the index chosen from the weights is valid for
    // the pitches.
    for (const auto& entry : found->second)
    {
        // Without history there is no pitch to move from, so the class is placed in the learned
        // octave: class 7 in octave 5 gives 67.
        const int candidate =
            history.empty() ? entry.pitchClass + 12 * profile.baseOctave : history.back().pitch + entry.interval;
        candidates.push_back (juce::jlimit (0, 127, candidate));
        // The exponent sets how much frequent continuations dominate: for counts 3 and 1, an
        // exponent of 2 gives weights 9 and 1, and 0 makes them equal.
        weights.push_back (std::pow ((float) entry.count, exponent));
    }

    const int pitch = candidates.empty() ? fallbackPitch : candidates[chooseWeighted (weights)];

    // History records this note with a fixed half beat, so the next lookup uses duration class 1
    // whatever length generateNote draws.
    Note generated;
    generated.duration = generatedNoteBeats;
    generated.pitch = pitch;
    generated.velocity = profile.meanVelocity;
    appendToHistory (generated);
    return pitch;
}

float StyleLearner::drawNormal (float mean, float standardDeviation)
{
    // Marsaglia's polar method over two uniform draws per attempt.
    double u = 0.0, v = 0.0, s = 0.0;
    do
    {
        // Maps the draws to a point in the square from -1 to 1. Points outside the unit circle are
        // rejected, and so is the exact centre, where the logarithm and the division below have no
        // finite value. The number of random draws therefore varies from call to call.
        u = 2.0 * nextRandomDouble() - 1.0;
        v = 2.0 * nextRandomDouble() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);

    return mean + standardDeviation * (float) (u * std::sqrt (-2.0 * std::log (s) / s));
}

void StyleLearner::generateNote (double dueBeat)
{
    const int pitch = juce::jlimit (0, 127, generateNextPitch());

    double duration = generatedNoteBeats;
    float velocityMean = 0.8f, velocitySpread = 0.1f, accentProbability = 0.1f, accentAmount = 0.2f;
    std::vector<float> durationWeights;
    std::vector<double> durations;
    {
        // Copies what is needed and releases the lock, so drawing and emitting run without it.
        // generateNextPitch above takes the same lock itself.
        const ProfileLock lock (profileLock);
        durations = profile.rhythmDurations;
        durationWeights = profile.rhythmWeights;
        velocityMean = profile.meanVelocity;
        velocitySpread = profile.velocitySpread;
        accentProbability = profile.accentRatio;
        accentAmount = profile.accentStrength;
    }

    // Lists of different length cannot be paired, so the front duration is used; analyzeDurations
    // puts the most frequent one there. With no durations the half beat stays.
    if (! durations.empty())
        duration = durations.size() != durationWeights.size() ? durations.front()
                                                              : durations[chooseWeighted (durationWeights)];

    float velocity = drawNormal (velocityMean, velocitySpread);
    // The accent is added on top of the random velocity, and the clamp below holds the sum within
    // 0.01 to 1.
    if (accentProbability > nextRandomFloat())
        velocity += accentAmount;

    NoteEvent on;
    on.note.duration = duration;
    on.note.pitch = pitch;
    on.note.velocity = juce::jlimit (minVelocity, 1.0f, velocity);
    on.note.channel = 1;
    on.dueBeat = dueBeat;
    emitEvent (on);
    countNoteOn();
    // The note-off is made from the finished note-on, so both carry the same pitch and channel.
    scheduleEvent (makeNoteOff (on), duration);
}

void StyleLearner::advance (double beats)
{
    Transformer::advance (beats);

    if (mode != generate || ! enabled)
        return;

    float density = 0.0f;
    {
        const ProfileLock lock (profileLock);
        if (profile.transitions.empty())
            return;
        density = profile.noteDensity;
    }

    // One note every 1 / density beats: density 2 gives half a beat, and a density of 0.01 or less
    // gives one note per beat.
    const double interval = std::max (minGenerateIntervalBeats, density > 0.01f ? 1.0 / density : 1.0);
    beatAccumulator += beats;
    while (beatAccumulator >= interval)
    {
        beatAccumulator -= interval;
        // What is left in the accumulator is the distance to the end of the step. A step of 1.2
        // beats at interval 0.5, starting from 0, gives two notes, 0.7 and 0.2 beats before its
        // end.
        generateNote (dueBeatBeforeStepEnd (beatAccumulator));
    }
}

void StyleLearner::reset()
{
    Transformer::reset();
    {
        const ProfileLock lock (profileLock);
        // Only the recent notes are forgotten; the learned profile survives a reset. The main
        // input can also teach again, since secondInputActive is cleared below.
        history.clear();
    }
    beatAccumulator = 0.0;
    secondInputActive = false;
}

juce::String StyleLearner::getStatusText() const
{
    size_t numKeys = 0;
    {
        const ProfileLock lock (profileLock);
        numKeys = profile.transitions.size();
    }
    // Reads like "o2 t0.50  14 ctx": order, temperature and the number of learned keys.
    return "o" + juce::String (order) + " t" + juce::String (getTemperature(), 2) + "  " + juce::String ((int) numKeys)
           + " ctx";
}

//==============================================================================
namespace
{
template <typename Values>
juce::String joinDecimals (const Values& values, int decimals)
{
    juce::StringArray pieces;
    for (auto v : values)
        pieces.add (juce::String ((double) v, decimals));
    return pieces.joinIntoString (",");
}

juce::StringArray splitPieces (const juce::String& text)
{
    // Empty text gives no pieces, so an empty list is read back as an empty list.
    return text.isEmpty() ? juce::StringArray() : juce::StringArray::fromTokens (text, ",", "");
}
}

juce::ValueTree StyleLearner::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("order", order, nullptr);
    tree.setProperty ("mode", mode, nullptr);
    tree.setProperty ("temperature", (double) getTemperature(), nullptr);
    tree.setProperty ("similarity", (double) getSimilarity(), nullptr);

    // Works on a copy, so profileLock is not held while the tree is built. Fields not written
    // below, such as the interval histogram and the contour, are at their defaults after loading.
    const auto saved = getProfile();
    tree.setProperty ("pitchHistogram", joinDecimals (saved.pitchClassHistogram, 3), nullptr);
    tree.setProperty ("detectedRoot", saved.rootPitchClass, nullptr);
    tree.setProperty ("detectedScale", saved.scaleName, nullptr);
    tree.setProperty ("velocityMean", (double) saved.meanVelocity, nullptr);
    // Several property names differ from the members they store. loadState reads the same names,
    // so renaming one here alone would make it fall back to its default.
    tree.setProperty ("velocityStdDev", (double) saved.velocitySpread, nullptr);
    tree.setProperty ("noteDensity", (double) saved.noteDensity, nullptr);
    tree.setProperty ("baseOctave", saved.baseOctave, nullptr);
    tree.setProperty ("pitchMin", saved.lowestPitch, nullptr);
    tree.setProperty ("pitchMax", saved.highestPitch, nullptr);
    tree.setProperty ("accentProbability", (double) saved.accentRatio, nullptr);
    tree.setProperty ("accentAmount", (double) saved.accentStrength, nullptr);
    tree.setProperty ("commonDurations", joinDecimals (saved.rhythmDurations, 4), nullptr);
    tree.setProperty ("durationWeights", joinDecimals (saved.rhythmWeights, 4), nullptr);

    juce::ValueTree transitionsTree ("StyleTransitions");
    // One Context child per key, with an E child for each continuation; loadState rebuilds the
    // table from this nesting.
    for (const auto& [key, entries] : saved.transitions)
    {
        juce::StringArray context;
        for (int pitchClass : key.context)
            context.add (juce::String (pitchClass));

        juce::ValueTree contextTree ("Context");
        contextTree.setProperty ("pitchClasses", context.joinIntoString (","), nullptr);
        contextTree.setProperty ("lastInterval", key.interval, nullptr);
        contextTree.setProperty ("durationBucket", key.durationClass, nullptr);
        for (const auto& entry : entries)
        {
            juce::ValueTree e ("E");
            e.setProperty ("pc", entry.pitchClass, nullptr);
            e.setProperty ("iv", entry.interval, nullptr);
            e.setProperty ("db", entry.durationClass, nullptr);
            e.setProperty ("vel", (double) entry.velocity, nullptr);
            e.setProperty ("cnt", entry.count, nullptr);
            contextTree.appendChild (e, nullptr);
        }
        transitionsTree.appendChild (contextTree, nullptr);
    }
    tree.appendChild (transitionsTree, nullptr);
    return tree;
}

void StyleLearner::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);

    // The order sizes every context; a file is not trusted to keep it sensible.
    order = SavedValues::readInt (state, "order", 2, 0, maxOrder);
    mode = SavedValues::readInt (state, "mode", (int) both);
    storeValue (temperatureParameter, temperature, SavedValues::readFloat (state, "temperature", 0.5f, 0.0f, 1.0f));
    storeValue (similarityParameter, similarity, SavedValues::readFloat (state, "similarity", 0.7f, 0.0f, 1.0f));

    // Filled apart from the live profile, which stays complete and usable until the swap at the
    // end. A missing property takes the default given to its reader.
    StyleProfile loaded;
    const auto histogram = splitPieces (state.getProperty ("pitchHistogram").toString());
    for (int i = 0; i < std::min (12, histogram.size()); ++i)
        loaded.pitchClassHistogram[(size_t) i] =
            limitFinite (0.0f, maxLearnedWeight, histogram[i].getFloatValue(), 0.0f);

    loaded.rootPitchClass = SavedValues::readInt (state, "detectedRoot", 0, 0, 11);
    loaded.scaleName = state.getProperty ("detectedScale", "Major").toString();
    loaded.meanVelocity = SavedValues::readFloat (state, "velocityMean", 0.8f, 0.0f, 1.0f);
    loaded.velocitySpread = SavedValues::readFloat (state, "velocityStdDev", 0.1f, 0.0f, 1.0f);
    loaded.noteDensity = SavedValues::readFloat (state, "noteDensity", 2.0f, 0.0f, maxLearnedWeight);
    loaded.baseOctave = SavedValues::readInt (state, "baseOctave", 4, -1, 10);
    loaded.lowestPitch = SavedValues::readInt (state, "pitchMin", 60, 0, 127);
    loaded.highestPitch = SavedValues::readInt (state, "pitchMax", 72, 0, 127);
    loaded.accentRatio = SavedValues::readFloat (state, "accentProbability", 0.1f, 0.0f, 1.0f);
    loaded.accentStrength = SavedValues::readFloat (state, "accentAmount", 0.2f, 0.0f, 1.0f);

    const auto durations = splitPieces (state.getProperty ("commonDurations").toString());
    const auto weights = splitPieces (state.getProperty ("durationWeights").toString());
    // Adds one weight per duration, 1 where the text has none, so both lists have equal length and
    // generateNote can choose by weight.
    for (int i = 0; i < durations.size(); ++i)
    {
        loaded.rhythmDurations.push_back (limitFinite (0.0, SavedValues::maxBeats, durations[i].getDoubleValue(), 0.0));
        loaded.rhythmWeights.push_back (
            i < weights.size() ? limitFinite (0.0f, maxLearnedWeight, weights[i].getFloatValue(), 0.0f) : 1.0f);
    }

    for (const auto& contextTree : state.getChildWithName ("StyleTransitions"))
    {
        TransitionKey key;
        // The context length is taken as saved and is not matched to order.
        for (const auto& piece : splitPieces (contextTree.getProperty ("pitchClasses").toString()))
            key.context.push_back (piece.getIntValue());
        key.interval = SavedValues::readInt (contextTree, "lastInterval", 0);
        key.durationClass = SavedValues::readInt (contextTree, "durationBucket", 0);

        std::vector<TransitionEntry> entries;
        for (const auto& e : contextTree)
            entries.push_back ({ SavedValues::readInt (e, "pc", 0, 0, 11), SavedValues::readInt (e, "iv", 0, -127, 127),
                                 SavedValues::readInt (e, "db", 0), SavedValues::readFloat (e, "vel", 0.8f, 0.0f, 1.0f),
                                 SavedValues::readInt (e, "cnt", 1, 0, SavedValues::maxLearnedCount) });

        // A key without continuations could only generate pitch 0: leave it out.
        if (entries.empty())
            loaded.transitions.erase (key);
        else
            loaded.transitions[key] = std::move (entries);
    }

    // Locked only for the move, so another thread sees either the old profile or the whole new
    // one.
    const ProfileLock profileGuard (profileLock);
    profile = std::move (loaded);
}

} // namespace kalvo
