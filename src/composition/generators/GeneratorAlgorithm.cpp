/*
 * Turns clock steps into notes. Each advance() moves the position, sends pending note-ons and
 * note-offs that have come due, moves the phrase or its rest along, then plays the rhythm onsets
 * lying between the last position and the new one. An onset that passes its density draw goes
 * through generateNote(), which takes a degree from the current motive, bends the pitch toward
 * register and chord, and steps the motive on. Chord changes come last in the step and pull the
 * next notes toward the new chord. All choices share one random stream, so adding, dropping or
 * reordering a draw changes everything generated after it.
 */
#include "composition/generators/Generator.h"

#include "composition/nodes/RandomDraws.h"
#include "composition/generators/ConductorSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo
{

namespace
{
constexpr double chordChangeIntervalBeats = 4.0;
constexpr int defaultScaleSize = 7; // an empty scale counts as seven degrees
// Fills the places of scale degrees for which the state stores no weight.
constexpr float paddedDegreeWeight = 0.5f;
constexpr float defaultDevelopmentProbability = 0.7f;
constexpr double twoPi32 = 6.28318; // the generation's own rounding of 2 pi
constexpr int maxOctaveMagnitude = 64; // far outside MIDI, far from int overflow

/** Index of a weighted choice: the first value whose running sum of weights
        reaches U × total, or the last. Lists of different lengths give index 0
        without a draw; so does an empty list. */
template <typename Weight>
size_t weightedIndex (size_t numValues, const std::vector<Weight>& weights, std::mt19937_64& rng)
{
    if (numValues == 0 || numValues != weights.size())
        return 0;

    float total = 0.0f;

    for (auto w : weights)
        total += (float) w;

    // With weights 1, 2, 1 and a draw of 0.5, r is 2; the sums run 1, 3, so index 1 is chosen. If
    // all weights are zero, r is 0 and index 0 wins.
    const float r = RandomDraws::nextFloat (rng) * total;
    float runningSum = 0.0f;

    for (size_t i = 0; i < numValues; ++i)
    {
        runningSum += (float) weights[i];

        if (runningSum >= r)
            return i;
    }

    // Reached when no sum compares as large enough, for example when a weight is not a number.
    return numValues - 1;
}

int clampPitch (int pitch) noexcept { return juce::jlimit (0, 127, pitch); }

int roundToPitch (float value) noexcept { return clampPitch ((int) std::lround (value)); }
}

//==============================================================================
bool Generator::followsEnabledConductor() const noexcept
{
    return followConductor && conductor != nullptr && conductor->enabled.load (std::memory_order_relaxed);
}

int Generator::getChordDegree() const
{
    // The conductor's degree is clamped because it comes from outside the node; the node's own
    // degree is returned as stored.
    if (followsEnabledConductor())
        return juce::jlimit (1, 7, conductor->currentChordDegree.load (std::memory_order_relaxed));

    return getActiveStateData().harmony.currentChordDegree;
}

const MusicTheory::Scale& Generator::activeScale() const
{
    return MusicTheory::findScale (getActiveStateData().scale.scaleName);
}

int Generator::scaleSize() const
{
    const auto size = (int) activeScale().intervals.size();
    return size > 0 ? size : defaultScaleSize;
}

int Generator::chordRootPitch (int octave) const
{
    // C++'s remainder keeps the sign of a negative root, as the generation expects.
    return activeScale().degreeToPitch (getChordDegree() - 1, getActiveStateData().scale.rootNote % 12, octave);
}

std::vector<float> Generator::fittedDegreeWeights (int count) const
{
    // The stored list may be longer than a five- or six-note scale: a list of a
    // different length than the candidates would put every choice on degree 0.
    auto weights = getActiveStateData().scale.degreeWeights;
    // Seven stored weights lose their last two for a five-note scale; five stored weights gain two
    // of 0.5 for a seven-note one.
    weights.resize ((size_t) count, paddedDegreeWeight);
    return weights;
}

int Generator::randomInt (int minimum, int maximum)
{
    // Both ends are included: 1 to 3 gives a count of 3. Widening to 64 bits first keeps the
    // subtraction from overflowing int.
    const auto count = (std::uint64_t) ((std::int64_t) maximum - minimum + 1);
    return minimum + (int) nextRandomIndex (count);
}

void Generator::sendNoteEvent (const Note& note, bool isNoteOn, double dueBeat)
{
    if (! noteCallback)
        return;

    NoteEvent event;
    event.note = note;
    event.isNoteOn = isNoteOn;
    // This is the position at the end of the step. The exact moment of the event travels in
    // dueBeat, which callers work out from how far it lies behind that position.
    event.lanePosition = position;
    event.lane = 0;
    event.dueBeat = dueBeat;
    noteCallback (event);
}

//==============================================================================
void Generator::advance (double beats)
{
    const double old = position;
    position += beats;

    // With a loop of 4, going from 3.9 to 4.1 raises the count from 0 to 1 and is a wrap. A step
    // that starts at 0 is not counted as one. The length is tested first because loopsIn() divides
    // by it.
    const bool wrapped = loopLength > 0.0 && old > 0.0 && loopsIn (old) < loopsIn (position);

    if (wrapped && frozen)
    {
        // Done before the step's first draw, so that the seed and the motive from setFrozen()
        // apply to every note after the wrap.
        beginRandomCycle();
        motive = frozenMotive.motive;
        motivePosition = frozenMotive.motivePosition;
        developmentCount = frozenMotive.developmentCount;
        transposition = frozenMotive.transposition;
        motiveStartDegree = frozenMotive.motiveStartDegree;
    }

    // Old notes end before new onsets are played, so a repeated pitch gets its note-off ahead of
    // the next note-on. The phrase moves next because it decides whether this step rests and which
    // motive the onsets use.
    sendDuePendingNotes();
    advancePhrase (beats);

    const auto& harmony = getActiveStateData().harmony;
    // True when the step crosses a multiple of four beats, such as from 3.9 to 4.1. A step
    // crossing several multiples still moves the chord once.
    const bool chordStepDue =
        std::floor (position / chordChangeIntervalBeats) > std::floor (lastPosition / chordChangeIntervalBeats);

    if (inRest)
    {
        if (harmony.useChordProgression && chordStepDue)
            advanceChord();
    }
    else
    {
        // Played before any chord change below, so onsets inside this step still use the old
        // chord.
        playOnsetsInWindow (currentRhythm());

        if (followsEnabledConductor())
        {
            const int degree = getChordDegree();

            // lastConductorDegree starts at -1, outside the 1 to 7 that the conductor can give, so
            // the first step that follows it counts as a change. The next two notes are then led
            // toward the chord.
            if (degree != lastConductorDegree)
            {
                lastConductorDegree = degree;
                voiceLeadCountdown = 2;
            }
        }
        else if (harmony.useChordProgression && chordStepDue)
        {
            advanceChord();
        }
    }

    // Moved up after the onset window and the chord test, which both measure from the previous
    // value.
    lastPosition = position;
    publishDisplayValues();

    // Called at the very end, when the step's notes, chord and display values are settled.
    if (wrapped && onLoopEnd)
        onLoopEnd();
}

void Generator::sendDuePendingNotes()
{
    // Without a callback nothing is sent; finished notes are still dropped, so a
    // node advanced before it is wired does not collect notes without end.
    const bool canSend = (bool) noteCallback;

    for (auto it = pendingNotes.begin(); it != pendingNotes.end();)
    {
        if (! it->onSent)
        {
            if (position < it->onTime)
            {
                ++it;
                continue;
            }

            if (canSend)
                sendNoteEvent (it->note, true, dueBeatBeforeStepEnd (position - it->onTime));

            it->onSent = true;
        }

        // Not an else branch: a note shorter than the step can get its note-on and its note-off in
        // the same pass, in that order. At position 2.1 an off time of 2.0 is reported as 0.1
        // beats before the step's end.
        if (position >= it->offTime)
        {
            if (canSend)
                sendNoteEvent (it->note, false, dueBeatBeforeStepEnd (position - it->offTime));

            it = pendingNotes.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void Generator::advancePhrase (double beats)
{
    const auto& phrase = getActiveStateData().phrase;

    if (inRest)
    {
        // Beats by which the step overshoots the rest are dropped, and the new phrase starts at 0.
        // The fresh motive replaces the one chosen when the rest began.
        restRemaining -= beats;

        if (restRemaining <= 0.0)
        {
            inRest = false;
            phrasePosition = 0.0;
            generateMotive();
        }

        return;
    }

    phrasePosition += beats;

    // A phrase length of zero is reached at once, so each step outside a rest then counts as a
    // phrase end.
    if (phrasePosition < phrase.phraseLength)
        return;

    phrasePosition = 0.0;

    // Behaviour 1 rests, unless the rest length is zero, and 2 leads the next note toward the
    // chord. Other values go straight on. In every case the motive is developed or replaced below.
    if (phrase.phraseEndBehavior == 1)
    {
        if (phrase.restBetweenPhrases > 0.0)
        {
            inRest = true;
            restRemaining = phrase.restBetweenPhrases;
        }
    }
    else if (phrase.phraseEndBehavior == 2)
    {
        voiceLeadCountdown = 1;
    }

    developOrReplaceMotive();
}

void Generator::developOrReplaceMotive()
{
    // Drawn before the probability is looked at, so the stream moves on even at probability 0,
    // where the strict comparison always picks a new motive.
    const float draw = nextRandomFloat();

    if (getParameterValue (handles.developmentProbability, defaultDevelopmentProbability) > draw)
        developMotive (getActiveStateData().motive.developmentMode);
    else
        generateMotive();
}

//==============================================================================
const MusicTheory::RhythmPattern& Generator::currentRhythm()
{
    const auto& rule = getActiveStateData().rhythm;

    // The usual way out, as the clock asks at every step outside a rest.
    if (cachedRhythmKey.matches (rule))
        return cachedRhythm;

    auto key = rhythmKeyOf (rule);

    switch (rule.source)
    {
        case RhythmRule::fractal:
            cachedRhythm = MusicTheory::makeFractalRhythm (rule.lSystemPreset, rule.lSystemIterations, 16);
            break;
        case RhythmRule::densityCurve:
            cachedRhythm = MusicTheory::makeDensityCurveRhythm (rule.densitySteps, rule.densityCurveShape);
            break;
        case RhythmRule::nestedEuclidean:
            cachedRhythm = MusicTheory::makeNestedEuclideanRhythm (rule.outerHits, rule.outerSteps, rule.innerHits,
                                                                   rule.innerSteps);
            break;
        default:
            // An unknown source (only possible from an edited file) plays the named style.
            cachedRhythm = MusicTheory::findRhythmStyle (rule.patternName);
            break;
    }

    const auto& onsets = cachedRhythm.onsets;
    // The cursor is an index into the previous onset list. Not-a-number equals nothing, so the
    // next window has to search again.
    onsetCursorBeat = std::numeric_limits<double>::quiet_NaN();
    // The binary search needs ascending values, and a single value that is not a number would
    // break the ordering. Lists that fail the test are scanned in full instead.
    cachedRhythmOrdered = std::all_of (onsets.begin(), onsets.end(), [] (double t) { return std::isfinite (t); })
                          && std::is_sorted (onsets.begin(), onsets.end());
    cachedRhythmKey = std::move (key);
    return cachedRhythm;
}

Generator::RhythmKey Generator::rhythmKeyOf (const RhythmRule& rule)
{
    // Only the fields of the rule's own source matter: editing another source's
    // settings keeps the cached pattern.
    RhythmKey key;
    key.source = juce::isPositiveAndBelow (rule.source, 4) ? rule.source : (int) RhythmRule::namedStyle;

    switch (key.source)
    {
        case RhythmRule::fractal:
            key.lSystemPreset = rule.lSystemPreset;
            key.lSystemIterations = rule.lSystemIterations;
            break;
        case RhythmRule::densityCurve:
            key.densitySteps = rule.densitySteps;
            key.densityCurveShape = rule.densityCurveShape;
            break;
        case RhythmRule::nestedEuclidean:
            key.outerHits = rule.outerHits;
            key.outerSteps = rule.outerSteps;
            key.innerHits = rule.innerHits;
            key.innerSteps = rule.innerSteps;
            break;
        default: key.patternName = rule.patternName; break;
    }

    return key;
}

bool Generator::RhythmKey::matches (const RhythmRule& rule) const
{
    // Must map unknown sources just as rhythmKeyOf() does. Otherwise such a rule would never match
    // its own key and the pattern would be rebuilt at every step.
    const auto ruleSource = juce::isPositiveAndBelow (rule.source, 4) ? rule.source : (int) RhythmRule::namedStyle;

    if (ruleSource != source)
        return false;

    switch (source)
    {
        case RhythmRule::fractal:
            return lSystemIterations == rule.lSystemIterations && lSystemPreset == rule.lSystemPreset;
        case RhythmRule::densityCurve:
            return densitySteps == rule.densitySteps && densityCurveShape == rule.densityCurveShape;
        case RhythmRule::nestedEuclidean:
            return outerHits == rule.outerHits && outerSteps == rule.outerSteps && innerHits == rule.innerHits
                   && innerSteps == rule.innerSteps;
        default:
            // A copied name shares its text: the pointers are checked inline before a full compare.
            return patternName.getCharPointer() == rule.patternName.getCharPointer() || patternName == rule.patternName;
    }
}

void Generator::playOnsetsInWindow (const MusicTheory::RhythmPattern& rhythm)
{
    const double cycle = rhythm.length;

    // Written as a negation so that a length that is not a number is rejected along with zero and
    // negative ones.
    if (! (cycle > 0.0))
        return;

    const double a = cycleWrap.wrap (lastPosition, cycle);
    const double b = cycleWrap.wrap (position, cycle);

    // An empty window, as after a step of zero beats. Without this exit, the code below would take
    // equal ends for a window across the cycle's end and play the whole list.
    if (a == b)
        return;

    const auto& state = getActiveStateData();
    const auto& onsets = rhythm.onsets;

    const auto playOnset = [&] (size_t i)
    {
        const double t = onsets[i];
        float density = getParameterValue (handles.density, state.rhythm.noteProbability);

        // Energy 0.75 leaves the density alone (0.75 × 0.8 + 0.4 = 1), energy 0 cuts it to 0.4 of
        // its value and energy 1 raises it to 1.2 times, before densityScale and the clamp.
        if (followsEnabledConductor())
            density = juce::jlimit (0.0f, 1.0f,
                                    density * (conductor->energy.load (std::memory_order_relaxed) * 0.8f + 0.4f)
                                        * conductor->densityScale.load (std::memory_order_relaxed));

        // Every onset in the window costs this draw, whether or not it sounds. The draws for the
        // note and its delay follow only if it passes. The probability and accent lists are read
        // at the onset's index, so they must be as long as the onset list.
        const float draw = nextRandomFloat();

        if (! (rhythm.probabilities[i] * density > draw))
            return;

        auto note = generateNote (t);

        const float humanize = getParameterValue (handles.humanize, state.humanization);
        const double delay = MusicTheory::humanizeTiming (0.0, humanize, rng);

        note.velocity *= rhythm.accents[i];
        note.timingOffset = delay;

        // The onset lies this far before the current position (across the cycle's end too).
        const double lead = t <= b ? b - t : b + cycle - t;
        // A note with a positive delay waits in the list until a later step, even if its time
        // already lies inside this one; its due beat still tells the exact moment.
        const bool sendNow = delay <= 0.0;

        if (sendNow)
            sendNoteEvent (note, true, dueBeatBeforeStepEnd (lead - delay));

        PendingNote pending;
        pending.note = note;
        // Position 4.1 in a cycle of 4 gives b = 0.1. An onset at 3.95 then has a lead of 0.1 + 4
        // - 3.95 = 0.15, so it lies at beat 3.95. The off time counts from the delayed start,
        // which keeps the full duration.
        pending.onTime = position - lead + delay;
        pending.offTime = pending.onTime + note.duration;
        pending.onSent = sendNow;
        pendingNotes.push_back (pending);
    };

    // The ordering flag and the cursor describe the cached pattern, so another pattern object has
    // to take the scan below.
    if (&rhythm == &cachedRhythm && cachedRhythmOrdered && std::isfinite (a) && std::isfinite (b))
    {
        // The onsets of [a, b), or of [0, b) then [a, cycle) across the cycle's end: in list order either way.
        const auto at = [&onsets] (double beat)
        { return (size_t) (std::lower_bound (onsets.begin(), onsets.end(), beat) - onsets.begin()); };
        // The last step's end is this step's start; a window short of the next onset needs no search.
        const auto fromA = a == onsetCursorBeat ? onsetCursor : at (a);
        const auto toB = a < b && (fromA == onsets.size() || onsets[fromA] >= b) ? fromA : at (b);
        // With onsets 0, 1, 2, 3 and a window from 0.9 to 1.1, fromA is 1 and toB is 2, so onset 1
        // plays and the next step can start at index 2.
        onsetCursorBeat = b;
        onsetCursor = toB;

        if (a < b)
        {
            for (auto i = fromA; i < toB; ++i)
                playOnset (i);
        }
        else
        {
            for (size_t i = 0; i < toB; ++i)
                playOnset (i);
            for (auto i = fromA; i < onsets.size(); ++i)
                playOnset (i);
        }
        return;
    }

    // The slow path takes onsets in list order too, so both paths spend their draws alike. The
    // start of the window is included and its end is not, so an onset exactly on a step boundary
    // plays once, in the later step.
    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const double t = onsets[i];

        if (a < b ? (a <= t && t < b) : (t >= a || t < b))
            playOnset (i);
    }
}

double Generator::loopsIn (double beats) noexcept
{
    // The caller must have checked that loopLength is above zero. The kept length starts at 0, so
    // the first call always computes.
    if (loopLength == loopCountLength && beats >= loopCountFrom && beats < loopCountTo)
        return loopCount;

    loopCountLength = loopLength;
    loopCount = std::floor (beats / loopLength);

    // Within a relative 1e-12 of the count's bounds the rounded quotient could floor either way;
    // inside them it floors to this count, so no division is needed there.
    constexpr double margin = 1e-12, largestCount = 1e12;

    if (beats >= 0.0 && loopCount < largestCount)
    {
        // For a loop of 4 and beat 5 the count is 1, reused from just above 4 to just below 8.
        loopCountFrom = loopCount * loopLength * (1.0 + margin);
        loopCountTo = (loopCount + 1.0) * loopLength * (1.0 - margin);
    }
    else
    {
        // A range whose start lies above its end matches no beat, so the next call divides again.
        loopCountFrom = 1.0;
        loopCountTo = 0.0;
    }

    return loopCount;
}

//==============================================================================
Note Generator::generateNote (double onsetPosition)
{
    // The modulo by the motive's size below needs at least one element.
    if (motive.empty())
        generateMotive();

    const auto& state = getActiveStateData();
    const auto& scale = activeScale();
    // A pass may differ from the motive's length. Four elements with six phase steps play 0, 1, 2,
    // 3, 0, 1 before the motive is developed; with three steps the fourth element is not reached.
    const int passLength = state.motive.phaseSteps > 0 ? state.motive.phaseSteps : (int) motive.size();
    const auto element = motive[(size_t) motivePosition % motive.size()];
    const int n = scaleSize();

    int degree = (motiveStartDegree + transposition + element.degreeOffset) % n;

    // The remainder keeps its sign in C++: a sum of -2 in a seven-note scale becomes degree 5, and
    // a sum of 8 becomes 1. The octave is chosen separately, so wrapping does not carry into it.
    if (degree < 0)
        degree += n;

    // C++ division truncates toward zero, as the octave spread expects. The bounds
    // are taken in order and the result kept where pitch arithmetic cannot
    // overflow, whatever a saved file holds; both leave sane rules untouched.
    const auto halfRange = std::abs ((std::int64_t) (state.scale.octaveRange / 2));
    const auto lowestOctave = (std::int64_t) state.scale.baseOctave - halfRange;
    // An octave range of 3 halves to 1, so base octave 4 gives three choices, 3 to 5.
    const auto octaveCount = (std::uint64_t) (2 * halfRange + 1);
    const int octave = (int) juce::jlimit ((std::int64_t) -maxOctaveMagnitude, (std::int64_t) maxOctaveMagnitude,
                                           lowestOctave + (std::int64_t) nextRandomIndex (octaveCount));

    int p = scale.degreeToPitch (degree, state.scale.rootNote % 12, octave);
    p = applyRegisterStability (p);
    p = applyVoiceLeading (p);

    // Metric pull toward the chord on strong beats.
    const float metricAwareness = getParameterValue (handles.metricAwareness, 0.5f);

    if (metricAwareness >= 0.01f)
    {
        const float w = MusicTheory::metricWeight (onsetPosition);

        if (w > 0.5f && state.harmony.useChordProgression)
        {
            const int c = MusicTheory::chordToneNear (p, chordRootPitch (0), scale, 0, 127);
            // A blend, not a jump: with full metric weight and awareness 0.5, pitch 62 and chord
            // tone 64 give 63.
            p = roundToPitch ((1.0f - w * metricAwareness) * (float) p + w * metricAwareness * (float) c);
        }
    }

    if (state.harmony.useChordProgression && state.harmony.chordToneBias > 0.0f)
    {
        // This draw is taken only while the bias is above zero and the progression is on, so
        // switching either setting also shifts every later draw.
        const float draw = nextRandomFloat();

        if (state.harmony.chordToneBias > draw)
            p = MusicTheory::chordToneNear (p, chordRootPitch (octave), scale, 0, 127);
    }

    // Tension: up to a semitone either way, off the scale, while the arc is high.
    const auto& phrase = state.phrase;

    if (phrase.phraseLength > 0.0)
    {
        const double x = juce::jlimit (0.0, 1.0, phrasePosition / phrase.phraseLength);
        double tension = 0.0;

        switch (phrase.tensionArc)
        {
            case 1: tension = x; break;
            case 2: tension = 1.0 - x; break;
            case 3: tension = std::sin ((float) x * (float) twoPi32) * 0.5f + 0.5f; break;
            // Climbs to 1 at three quarters of the phrase, then drops four times as steeply: at
            // 0.875 it is back to 0.5, and at the end it is 0.
            case 4: tension = x < 0.75 ? x / 0.75 : 1.0 - (x - 0.75) * 4.0; break;
            default: break;
        }

        if (tension > 0.5)
        {
            const float draw = nextRandomFloat();
            // At tension 1 a draw of 0.9 gives 0.8 × 0.5 × 4 = 1.6, cut to 1. Below a tension of
            // 0.75 the product stays under 1 and the pitch does not move.
            p += (int) (((double) draw * 2.0 - 1.0) * (tension - 0.5) * 4.0);
        }
    }

    p = clampPitch (p);
    // A ring of the last eight pitches. Their order does not matter to applyRegisterStability(),
    // which averages the filled entries.
    pitchHistory[(size_t) pitchHistoryWriteIndex] = p;
    pitchHistoryWriteIndex = (pitchHistoryWriteIndex + 1) % pitchHistorySize;
    pitchHistoryCount = juce::jmin (pitchHistoryCount + 1, pitchHistorySize);

    Note note;
    note.start = position;
    note.duration = chooseDuration() * element.durationFactor;
    // The register follows its own history; the window only moves what is heard.
    note.pitch = applyPitchCenterAndRange (p);
    note.velocity = juce::jlimit (0.0f, 1.0f, computeVelocity() * element.velocityFactor);
    note.channel = 1;
    note.timingOffset = 0.0;

    const auto& dynamics = state.dynamics;
    const std::pair<float, float> ranges[] = { { dynamics.pressureMin, dynamics.pressureMax },
                                               { dynamics.slideMin, dynamics.slideMax },
                                               { dynamics.pitchBendMin, dynamics.pitchBendMax } };
    float* targets[] = { &note.pressure, &note.slide, &note.pitchBend };

    for (size_t i = 0; i < std::size (ranges); ++i)
    {
        const auto [minimum, maximum] = ranges[i];

        // An empty or reversed range takes no draw and leaves the field at the value a new Note
        // has.
        if (maximum > minimum)
            *targets[i] = minimum + nextRandomFloat() * (maximum - minimum);
    }

    // Has to be set before the motive can be replaced below, because generateMotive() starts from
    // this degree.
    currentDegree = degree;

    if (++phraseNoteCounter >= state.contour.phraseLength)
        phraseNoteCounter = 0;

    if (++motivePosition >= passLength)
    {
        motivePosition = 0;
        // Raised before developing, so the first pass of a new motive counts as 1, which is odd,
        // and a transposition then goes up.
        ++developmentCount;
        developOrReplaceMotive();
    }

    return note;
}

double Generator::chooseDuration()
{
    const auto& rule = getActiveStateData().rhythm;
    const double factor = getParameterValue (handles.duration, 1.0f);

    if (rule.durations.empty())
        return 0.0;

    // Without one weight per duration no choice can be made, so the first duration is used and no
    // draw is spent.
    if (rule.durations.size() != rule.durationWeights.size())
        return rule.durations.front() * factor;

    return rule.durations[weightedIndex (rule.durations.size(), rule.durationWeights, rng)] * factor;
}

float Generator::computeVelocity()
{
    const auto& state = getActiveStateData();
    const float base = getParameterValue (handles.velocity, state.dynamics.baseVelocity);
    const float range = state.dynamics.velocityRange;

    // The range is halved: base 0.8 with range 0.2 spreads from 0.7 to 0.9. The accent draw below
    // is taken even when the accent probability is 0.
    float v = base + (nextRandomFloat() * 2.0f * range - range) * 0.5f;

    if (state.dynamics.accentProbability > nextRandomFloat())
        v += state.dynamics.accentAmount;

    v = MusicTheory::humanizeVelocity (v, getParameterValue (handles.humanize, state.humanization), rng);
    return juce::jlimit (0.0f, 1.0f, v);
}

int Generator::applyRegisterStability (int pitch) const
{
    const float stability = getParameterValue (handles.registerStability, 0.7f);

    if (stability < 0.01f || pitchHistoryCount == 0)
        return pitch;

    int sum = 0;

    for (int i = 0; i < pitchHistoryCount; ++i)
        sum += pitchHistory[(size_t) i];

    const int mean = sum / pitchHistoryCount;

    // The same pitch class in the octave nearest the recent register (lowest on a tie).
    constexpr int maxCandidates = 11;
    // Pitch 74 with a mean of 60 finds 62, the same pitch class two away. At stability 0.7 the
    // blend is 0.3 × 74 + 0.7 × 62 = 65.6, so 66: values between 0 and 1 can leave the pitch
    // class.
    int candidate = pitch;
    int bestDistance = std::numeric_limits<int>::max();

    // Adding 12 before the second remainder brings negative pitches into 0 to 11 as well.
    for (int k = 0, c = ((pitch % 12) + 12) % 12; k < maxCandidates && c <= 127; ++k, c += 12)
    {
        if (const int distance = std::abs (c - mean); distance < bestDistance)
        {
            candidate = c;
            bestDistance = distance;
        }
    }

    return roundToPitch ((1.0f - stability) * (float) pitch + stability * (float) candidate);
}

int Generator::applyPitchCenterAndRange (int pitch) const
{
    constexpr float neutralCenter = 60.0f, neutralRange = 24.0f, neutralTolerance = 1.0e-4f;
    const int shift = (int) std::lround (getParameterValue (handles.pitchCenter, neutralCenter) - neutralCenter);
    const float spread = getParameterValue (handles.pitchRange, neutralRange) / neutralRange;
    const bool spreads = std::abs (spread - 1.0f) > neutralTolerance;

    if (shift == 0 && ! spreads)
        return pitch;

    const auto& state = getActiveStateData();
    const int root = state.scale.rootNote % 12;
    // The middle of the state's base octave, around which its octaves spread.
    const int registerCentre =
        root + 12 * juce::jlimit (-maxOctaveMagnitude, maxOctaveMagnitude, state.scale.baseOctave) + 6;
    // With root 0 and base octave 4 the centre is 54, so a spread of 2 moves pitch 60 to 66, and a
    // spread of 0 puts every note on 54. The shift is added afterwards, then the scale snap sees
    // the final position.
    int p = spreads ? registerCentre + (int) std::lround ((float) (pitch - registerCentre) * spread) : pitch;
    p += shift;

    // Whole octaves keep the scale; any other move lands on its nearest tone.
    if (spreads || shift % 12 != 0)
        p = activeScale().snapPitch (p, root);

    return clampPitch (p);
}

int Generator::applyVoiceLeading (int pitch)
{
    // The countdown is the number of notes still to be led. It is set by chord changes and phrase
    // ends, and each led note uses up one, whatever the strength.
    if (voiceLeadCountdown <= 0)
        return pitch;

    const float strength = getParameterValue (handles.voiceLeadingStrength, 0.5f);
    const int c = MusicTheory::chordToneNear (pitch, chordRootPitch (0), activeScale(), 0, 127);
    --voiceLeadCountdown;
    return roundToPitch ((float) c * strength + (1.0f - strength) * (float) pitch);
}

//==============================================================================
void Generator::generateMotive()
{
    const auto& state = getActiveStateData();
    const auto* lengthParameter = getParameter (handles.motiveLength);
    // The cast cuts the fraction, so 4.9 gives four elements. Without the parameter the motive
    // also has four.
    const int count = lengthParameter != nullptr ? juce::jlimit (2, 8, (int) lengthParameter->getEffectiveValue()) : 4;

    motive.clear();
    const int n = scaleSize();
    int d = currentDegree;
    motiveStartDegree = d;

    for (int k = 0; k < count; ++k)
    {
        // Made afresh for every element, because the contour and the leap limit scale the list in
        // place and depend on the degree just chosen.
        auto weights = fittedDegreeWeights (n);

        if (state.contour.shape != 0)
            applyContourWeights (weights, n, d);

        // Up to two degrees away costs nothing; 3 away keeps 0.75 of the weight, 4 keeps 0.5, 5
        // keeps 0.25 and anything farther 0.05. As this multiplies, a degree weighted zero stays
        // at zero.
        for (int i = 0; i < n; ++i)
            if (const int distance = std::abs (i - d); distance > 2)
                weights[(size_t) i] *= juce::jmax (0.05f, 1.0f - (float) (distance - 2) * 0.25f);

        const int chosen = (int) weightedIndex ((size_t) n, weights, rng);

        MotiveElement element;
        // Measured from the motive's first reference degree, not from the previous element, so
        // reversing or mirroring the list needs no recalculation.
        element.degreeOffset = chosen - motiveStartDegree;
        element.durationFactor = 0.75 + nextRandomDouble() * 0.5;
        // The opening element gets a fixed accent and spends no draw; the others fall between 0.85
        // and 1.05.
        element.velocityFactor = k == 0 ? 1.1f : 0.85f + nextRandomFloat() * 0.19999993f;
        motive.push_back (element);

        d = chosen;
    }

    motivePosition = 0;
    developmentCount = 0;
}

void Generator::applyContourWeights (std::vector<float>& weights, int count, int fromDegree) const
{
    if (count < 2)
        return;

    const auto& contour = getActiveStateData().contour;
    // A phrase of no notes has no position in it; read it as its start.
    const float pos = contour.phraseLength > 0 ? (float) phraseNoteCounter / (float) contour.phraseLength : 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const int diff = i - fromDegree;
        const int dist = std::abs (diff);
        float e = 0.0f;

        // Shape 1 favours rising and 2 falling; 3 rises in the first half of the phrase and then
        // falls, 4 does the opposite, 5 prefers neighbouring degrees and 6 follows a sine over the
        // phrase.
        switch (contour.shape)
        {
            case 1: e = diff > 0 ? 1.0f : (diff < 0 ? -0.5f : 0.0f); break;
            case 2: e = diff < 0 ? 1.0f : (diff > 0 ? -0.5f : 0.0f); break;
            case 3: e = (pos < 0.5f ? diff > 0 : diff < 0) ? 1.0f : -0.3f; break;
            case 4: e = (pos < 0.5f ? diff < 0 : diff > 0) ? 1.0f : -0.3f; break;
            case 5: e = dist <= 1 ? 1.0f : (dist == 2 ? 0.3f : -0.3f); break;
            case 6:
            {
                const float wave = std::sin (pos * (float) twoPi32);
                e = diff > 0 ? wave : -wave;
                break;
            }
            default: break;
        }

        if (dist > contour.maxLeap)
            e -= 1.0f;

        if (dist > 2)
            e -= (1.0f - contour.stepBias) * (float) (dist - 2) * 0.2f;

        // For shape 1 at strength 0.5, a step up multiplies the weight by 1.5 and a step down by
        // 0.75. The floor of 0.01 keeps strong penalties from making a weight zero or negative.
        weights[(size_t) i] *= juce::jmax (0.01f, e * contour.strength + 1.0f);
    }
}

void Generator::developMotive (int mode)
{
    if (motive.empty())
        return;

    const float variation = getParameterValue (handles.variationAmount, 0.3f);
    auto developed = motive;

    switch (mode)
    {
        case 1: // transpose: up after odd passes, down after even ones
        {
            int shift = randomInt (1, 3);

            if (developmentCount % 2 == 0)
                shift = -shift;

            transposition += shift;

            for (auto& e : developed)
                e.degreeOffset += shift;

            break;
        }
        case 2:
            // Mirrors the motive around its start degree: an offset of 2 becomes -2.
            for (auto& e : developed)
                e.degreeOffset = -e.degreeOffset;
            break;
        // Whole elements change places, so the accent of the opening note moves to the end.
        case 3: std::reverse (developed.begin(), developed.end()); break;
        case 4:
            for (auto& e : developed)
                e.durationFactor *= 1.5;
            break;
        case 5:
            for (auto& e : developed)
                e.durationFactor *= 0.667;
            break;
        case 6:
            for (auto& e : developed)
            {
                // Moves the degree by -2 to 2. At variation 0.3 the duration is scaled by 0.91 to
                // 1.09 and the velocity by 0.94 to 1.06. The results compound from one development
                // to the next.
                if (variation > nextRandomFloat())
                    e.degreeOffset += randomInt (0, 4) - 2;

                e.durationFactor *= (1.0 - 0.3 * variation) + nextRandomDouble() * 0.6 * variation;
                e.velocityFactor *= (1.0f - 0.2f * variation) + nextRandomFloat() * 0.4f * variation;
            }
            break;
        default: break;
    }

    motive = std::move (developed);
}

void Generator::advanceChord()
{
    auto& harmony = getActiveStateData().harmony;
    const int before = harmony.currentChordDegree;

    if (harmony.progressionMode == 1 && harmony.templateIndex >= 0)
    {
        const auto& progression = MusicTheory::getChordProgression (harmony.templateIndex);

        if (! progression.degrees.empty())
        {
            // Steps before reading, and the last step leads back to 0. Step and degree live in the
            // harmony rule itself, so setHarmonyRule() replaces them along with the settings.
            harmony.progressionStep = (harmony.progressionStep + 1) % (int) progression.degrees.size();
            harmony.currentChordDegree = progression.degrees[(size_t) harmony.progressionStep];
        }
    }
    else
    {
        // A probability of 0.3 lets about three in ten chord steps through; the rest keep the
        // chord and skip the second draw.
        if (nextRandomFloat() > harmony.chordChangeProb)
            return;

        const auto candidates = MusicTheory::chordTransitions (harmony.currentChordDegree, harmony.minorMode);

        if (candidates.empty())
            return;

        std::vector<float> weights;
        weights.reserve (candidates.size());

        for (const auto& c : candidates)
            weights.push_back (c.weight);

        harmony.currentChordDegree = candidates[weightedIndex (candidates.size(), weights, rng)].degree;
    }

    if (harmony.currentChordDegree != before)
        voiceLeadCountdown = 2;
}

//==============================================================================
void Generator::flushNotes()
{
    // Notes still waiting for their note-on are dropped silently, since a note-off without one
    // would have nothing to end.
    if (noteCallback)
        for (const auto& pending : pendingNotes)
            if (pending.onSent)
                sendNoteEvent (pending.note, false, dueBeatBeforeStepEnd (0.0));

    pendingNotes.clear();
    publishDisplayValues();
}

void Generator::restartGeneration()
{
    // Cleared before the flush, which publishes the position for display, and before
    // generateMotive(), which starts from currentDegree. The random stream is not re-seeded here,
    // so each restart brings a different motive.
    position = lastPosition = 0.0;
    currentDegree = phraseNoteCounter = 0;
    motivePosition = developmentCount = transposition = motiveStartDegree = 0;
    phrasePosition = restRemaining = 0.0;
    inRest = false;
    pitchHistoryCount = pitchHistoryWriteIndex = 0;
    voiceLeadCountdown = 0;

    flushNotes();
    generateMotive();
}

void Generator::reset() { restartGeneration(); }

void Generator::setFrozen (bool shouldBeFrozen)
{
    if (shouldBeFrozen == frozen)
        return;

    CompositionNode::setFrozen (shouldBeFrozen);

    // Read after the base class call, which updates the flag. The snapshot holds the motive as it
    // stands at this moment, even in mid-loop, and advance() goes back to it at each wrap.
    if (frozen)
        frozenMotive = { motive, motivePosition, developmentCount, transposition, motiveStartDegree };
}

} // namespace kalvo
