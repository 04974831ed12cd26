/*
 * Turns a list of tempo points into a map of sections and converts between beats, seconds and BPM
 * with it. The points live in the state tree, and the sorted tempos vector wraps them. After a
 * change rebuild derives a new map, which the conversions read instead of the points. Stored
 * values may be out of range, so rebuild clamps them as it reads. There is at least one point: the
 * constructor adds one if needed and removeTempo keeps the last.
 */
#include "engine/TempoSequence.h"

#include "engine/Edit.h"

#include <algorithm>
#include <cmath>

namespace kalvo::engine
{

const juce::Identifier TempoSequence::sequenceTag ("TEMPOSEQUENCE");
const juce::Identifier TempoSequence::tempoTag ("TEMPO");
const juce::Identifier TempoSequence::startBeatProperty ("startBeat");
const juce::Identifier TempoSequence::bpmProperty ("bpm");
const juce::Identifier TempoSequence::curveProperty ("curve");

namespace
{
/** Below this a ramp is read as a held tempo (BPM per beat). */
constexpr double minRampSlope = 1.0e-12;

// Curves of 0.5 and above hold the tempo, as does a value that is not finite.
bool ramps (float curve) { return std::isfinite (curve) && curve < 0.5f; }
}

// The result is at least minBpm, so the conversions can divide by it. 5 becomes 20, and NaN
// becomes 120.
static double clampBpm (double bpm)
{
    return std::isfinite (bpm) ? juce::jlimit (TempoSequence::minBpm, TempoSequence::maxBpm, bpm) : 120.0;
}

/** A stored start beat as the map uses it: a damaged (not finite) one reads as 0. */
static double clampBeat (double beat)
{
    return std::isfinite (beat) ? juce::jlimit (0.0, TempoSequence::maxBeat, beat) : 0.0;
}

// The cached values read and write the tree directly, with the given defaults for missing
// properties. Assigning one does not rebuild the map; the setters do that.
TempoSequence::TempoSetting::TempoSetting (TempoSequence& s, const juce::ValueTree& v) : sequence (s), state (v)
{
    startBeat.referTo (state, startBeatProperty, nullptr, 0.0);
    bpm.referTo (state, bpmProperty, nullptr, 120.0);
    curve.referTo (state, curveProperty, nullptr, stepCurve);
}

void TempoSequence::TempoSetting::setBpm (double newBpm)
{
    bpm = clampBpm (newBpm);
    sequence.rebuild();
}

void TempoSequence::TempoSetting::setCurve (float newCurve)
{
    curve = std::isfinite (newCurve) ? juce::jlimit (-1.0f, 1.0f, newCurve) : stepCurve;
    sequence.rebuild();
}

double TempoSequence::TempoSetting::getStartTime() const { return sequence.beatsToTime (getStartBeat()); }

TempoSequence::TempoSequence (Edit& e, const juce::ValueTree& v) : state (v), edit (e)
{
    for (auto child : state)
        if (child.hasType (tempoTag))
            tempos.push_back (std::make_unique<TempoSetting> (*this, child));

    if (tempos.empty())
    {
        juce::ValueTree first (tempoTag);
        first.setProperty (startBeatProperty, 0.0, nullptr);
        first.setProperty (bpmProperty, 120.0, nullptr);
        state.appendChild (first, nullptr);
        tempos.push_back (std::make_unique<TempoSetting> (*this, first));
    }

    rebuild (false);
}

TempoSequence::~TempoSequence() = default;

TempoSequence::TempoSetting* TempoSequence::getTempo (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) tempos.size()) ? tempos[(size_t) index].get() : nullptr;
}

// Relies on the sorted order: the last point at or before the beat wins. A beat before all points
// gets the first one.
TempoSequence::TempoSetting* TempoSequence::getTempoAtBeat (double beat) const noexcept
{
    TempoSetting* result = tempos.empty() ? nullptr : tempos.front().get();

    for (auto& t : tempos)
        if (t->getStartBeat() <= beat)
            result = t.get();

    return result;
}

TempoSequence::TempoSetting* TempoSequence::insertTempo (double beat, double bpm, float curve)
{
    beat = clampBeat (beat);

    for (auto& t : tempos)
        if (juce::approximatelyEqual (t->getStartBeat(), beat))
        {
            // Assigned directly, not through setBpm, so that the map is rebuilt once, by setCurve.
            t->bpm = clampBpm (bpm);
            t->setCurve (curve);
            return t.get();
        }

    juce::ValueTree v (tempoTag);
    v.setProperty (startBeatProperty, beat, nullptr);
    v.setProperty (bpmProperty, clampBpm (bpm), nullptr);

    if (! juce::approximatelyEqual (curve, stepCurve))
        v.setProperty (curveProperty, std::isfinite (curve) ? juce::jlimit (-1.0f, 1.0f, curve) : stepCurve, nullptr);

    state.appendChild (v, nullptr);
    tempos.push_back (std::make_unique<TempoSetting> (*this, v));
    rebuild();
    return tempos.back().get();
}

void TempoSequence::removeTempo (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) tempos.size()) || tempos.size() <= 1)
        return;

    // Removed by node, not by index: new children are appended to the tree, so its order can
    // differ from the sorted vector.
    state.removeChild (tempos[(size_t) index]->state, nullptr);
    tempos.erase (tempos.begin() + index);
    rebuild();
}

void TempoSequence::rebuild (bool notifyEdit)
{
    // Comparing clamped beats keeps the order valid even for NaN. Points on the same beat keep
    // their relative order, and the later one takes effect because lookups pick the last match.
    std::stable_sort (tempos.begin(), tempos.end(),
                      [] (auto& a, auto& b) { return clampBeat (a->getStartBeat()) < clampBeat (b->getStartBeat()); });

    Map newMap;
    // A new Map already holds a default 120 BPM section, which must not precede the real ones.
    newMap.sections.clear();

    for (size_t i = 0; i < tempos.size(); ++i)
    {
        const auto& t = tempos[i];
        auto beat = clampBeat (t->getStartBeat());
        auto bpm = clampBpm (t->getBpm());
        auto slope = 0.0;

        // A ramp reaches the next point's tempo at its beat; the last point holds.
        if (i + 1 < tempos.size() && ramps (t->getCurve()))
        {
            const auto nextBeat = clampBeat (tempos[i + 1]->getStartBeat());

            // From 60 BPM at beat 0 to 120 at beat 4 the slope is 60 / 4 = 15 BPM per beat. Points
            // sharing a beat skip this, which avoids dividing by zero.
            if (nextBeat > beat)
                slope = (clampBpm (tempos[i + 1]->getBpm()) - bpm) / (nextBeat - beat);
        }

        if (newMap.sections.empty())
        {
            // The first tempo also holds before its own beat.
            newMap.sections.push_back ({ 0.0, 0.0, bpm, beat <= 0.0 ? slope : 0.0 });
            // The section just added already is this point. A first point at beat 4 with 120 BPM
            // instead gives two sections, starting at 0 s and 2 s.
            if (beat <= 0.0)
                continue;
        }

        const auto& last = newMap.sections.back();
        // Start times accumulate from section to section. The time is computed before push_back
        // can move the storage, after which last is no longer valid.
        newMap.sections.push_back ({ beat, Map::timeWithin (last, beat), bpm, slope });
    }

    // The lookups call front() unchecked, so a map needs at least one section.
    if (newMap.sections.empty())
        newMap.sections.push_back ({ 0.0, 0.0, 120.0 });

    map = std::move (newMap);

    if (notifyEdit)
        edit.invalidatePlaybackGraph();
}

// In a ramp the tempo is v0 + k (b - b0) at beat b, so the time from its start is
// the integral of 60 / tempo: 60 / k ln (tempo / v0), and back again.
double TempoSequence::Map::timeWithin (const Section& s, double beats) noexcept
{
    const auto beatsIn = beats - s.startBeat;

    // Before the first section (a count-in) the first tempo holds.
    if (std::abs (s.bpmPerBeat) < minRampSlope || beatsIn < 0.0)
        return s.startTime + beatsIn * 60.0 / s.bpm;

    // With 60 BPM and a slope of 15, beat 4 falls at 60 / 15 * ln (1 + 15 * 4 / 60) = 4 ln 2,
    // about 2.77 s. log1p stays accurate for small slopes.
    return s.startTime + 60.0 / s.bpmPerBeat * std::log1p (s.bpmPerBeat * beatsIn / s.bpm);
}

double TempoSequence::Map::beatsWithin (const Section& s, double seconds) noexcept
{
    const auto secondsIn = seconds - s.startTime;

    if (std::abs (s.bpmPerBeat) < minRampSlope || secondsIn < 0.0)
        return s.startBeat + secondsIn * s.bpm / 60.0;

    // The inverse of timeWithin: 2.77 s in the same ramp gives 60 / 15 * (e^0.693 - 1), about 4
    // beats.
    return s.startBeat + s.bpm / s.bpmPerBeat * std::expm1 (s.bpmPerBeat * secondsIn / 60.0);
}

// Sections are in beat order, so the last match is the one in force; negative beats fall back to
// the first section.
double TempoSequence::Map::beatsToTime (double beats) const noexcept
{
    auto* s = &sections.front();

    for (auto& section : sections)
        if (section.startBeat <= beats)
            s = &section;

    return timeWithin (*s, beats);
}

double TempoSequence::Map::timeToBeats (double seconds) const noexcept
{
    auto* s = &sections.front();

    // Tempos are positive, so start times rise with start beats and the same search works in
    // seconds.
    for (auto& section : sections)
        if (section.startTime <= seconds)
            s = &section;

    return beatsWithin (*s, seconds);
}

double TempoSequence::Map::getBpmAt (double seconds) const noexcept
{
    auto* s = &sections.front();

    for (auto& section : sections)
        if (section.startTime <= seconds)
            s = &section;

    // Two beats into the ramp from 60 BPM at slope 15 this gives 60 + 15 * 2 = 90. The lower limit
    // of 0 holds the first tempo before time zero.
    return s->bpm + s->bpmPerBeat * std::max (0.0, beatsWithin (*s, seconds) - s->startBeat);
}

} // namespace kalvo::engine
