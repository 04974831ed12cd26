#include "engine/TempoSequence.h"

#include "engine/Edit.h"

#include <algorithm>

namespace kalvo::engine
{

const juce::Identifier TempoSequence::sequenceTag ("TEMPOSEQUENCE");
const juce::Identifier TempoSequence::tempoTag ("TEMPO");
const juce::Identifier TempoSequence::startBeatProperty ("startBeat");
const juce::Identifier TempoSequence::bpmProperty ("bpm");

static double clampBpm (double bpm)
{
    return std::isfinite (bpm) ? juce::jlimit (TempoSequence::minBpm, TempoSequence::maxBpm, bpm) : 120.0;
}

/** A stored start beat as the map uses it: a damaged (not finite) one reads as 0. */
static double clampBeat (double beat)
{
    return std::isfinite (beat) ? juce::jlimit (0.0, TempoSequence::maxBeat, beat) : 0.0;
}

TempoSequence::TempoSetting::TempoSetting (TempoSequence& s, const juce::ValueTree& v) : sequence (s), state (v)
{
    startBeat.referTo (state, startBeatProperty, nullptr, 0.0);
    bpm.referTo (state, bpmProperty, nullptr, 120.0);
}

void TempoSequence::TempoSetting::setBpm (double newBpm)
{
    bpm = clampBpm (newBpm);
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

TempoSequence::TempoSetting* TempoSequence::getTempoAtBeat (double beat) const noexcept
{
    TempoSetting* result = tempos.empty() ? nullptr : tempos.front().get();

    for (auto& t : tempos)
        if (t->getStartBeat() <= beat)
            result = t.get();

    return result;
}

TempoSequence::TempoSetting* TempoSequence::insertTempo (double beat, double bpm)
{
    beat = clampBeat (beat);

    for (auto& t : tempos)
        if (juce::approximatelyEqual (t->getStartBeat(), beat))
        {
            t->setBpm (bpm);
            return t.get();
        }

    juce::ValueTree v (tempoTag);
    v.setProperty (startBeatProperty, beat, nullptr);
    v.setProperty (bpmProperty, clampBpm (bpm), nullptr);
    state.appendChild (v, nullptr);
    tempos.push_back (std::make_unique<TempoSetting> (*this, v));
    rebuild();
    return tempos.back().get();
}

void TempoSequence::removeTempo (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) tempos.size()) || tempos.size() <= 1)
        return;

    state.removeChild (tempos[(size_t) index]->state, nullptr);
    tempos.erase (tempos.begin() + index);
    rebuild();
}

void TempoSequence::rebuild (bool notifyEdit)
{
    std::stable_sort (tempos.begin(), tempos.end(),
                      [] (auto& a, auto& b) { return clampBeat (a->getStartBeat()) < clampBeat (b->getStartBeat()); });

    Map newMap;
    newMap.sections.clear();

    for (auto& t : tempos)
    {
        auto beat = clampBeat (t->getStartBeat());
        auto bpm = clampBpm (t->getBpm());

        if (newMap.sections.empty())
        {
            // The first tempo also holds before its own beat.
            newMap.sections.push_back ({ 0.0, 0.0, bpm });
            if (beat <= 0.0)
                continue;
        }

        auto& last = newMap.sections.back();
        auto time = last.startTime + (beat - last.startBeat) * 60.0 / last.bpm;
        newMap.sections.push_back ({ beat, time, bpm });
    }

    if (newMap.sections.empty())
        newMap.sections.push_back ({ 0.0, 0.0, 120.0 });

    map = std::move (newMap);

    if (notifyEdit)
        edit.invalidatePlaybackGraph();
}

double TempoSequence::Map::beatsToTime (double beats) const noexcept
{
    auto* s = &sections.front();

    for (auto& section : sections)
        if (section.startBeat <= beats)
            s = &section;

    return s->startTime + (beats - s->startBeat) * 60.0 / s->bpm;
}

double TempoSequence::Map::timeToBeats (double seconds) const noexcept
{
    auto* s = &sections.front();

    for (auto& section : sections)
        if (section.startTime <= seconds)
            s = &section;

    return s->startBeat + (seconds - s->startTime) * s->bpm / 60.0;
}

double TempoSequence::Map::getBpmAt (double seconds) const noexcept
{
    auto* s = &sections.front();

    for (auto& section : sections)
        if (section.startTime <= seconds)
            s = &section;

    return s->bpm;
}

} // namespace kalvo::engine
