#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo::engine
{

class Edit;

/** The edit's tempo: points at beats, each holding until the next (curve 1, the
    default) or ramping to it linearly in beats (curve 0).

    The model (message thread) is stored as "TEMPOSEQUENCE" with "TEMPO"
    children. Playback graphs take an immutable Map copy when they are built,
    so conversions on the audio thread read no shared state.
*/
class TempoSequence
{
public:
    TempoSequence (Edit&, const juce::ValueTree& state);
    ~TempoSequence();

    struct TempoSetting
    {
        TempoSetting (TempoSequence&, const juce::ValueTree&);
        double getStartBeat() const { return startBeat.get(); }
        double getBpm() const { return bpm.get(); }
        void setBpm (double newBpm);
        /** 1 holds the tempo until the next point; below 0.5 it ramps there (shapes between are not drawn). */
        float getCurve() const { return curve.get(); }
        void setCurve (float newCurve);
        double getStartTime() const;

        TempoSequence& sequence;
        juce::ValueTree state;
        juce::CachedValue<double> startBeat, bpm;
        juce::CachedValue<float> curve;
    };

    /** Sections of constant or linearly changing tempo; safe to copy and to read anywhere. */
    struct Map
    {
        struct Section
        {
            double startBeat, startTime, bpm;
            /** BPM gained per beat up to the next section; 0 holds the tempo. */
            double bpmPerBeat = 0.0;
        };
        std::vector<Section> sections { { 0.0, 0.0, 120.0 } };

        double beatsToTime (double beats) const noexcept;
        double timeToBeats (double seconds) const noexcept;
        double getBpmAt (double seconds) const noexcept;

        static double timeWithin (const Section&, double beats) noexcept;
        static double beatsWithin (const Section&, double seconds) noexcept;
    };

    int getNumTempos() const noexcept { return (int) tempos.size(); }
    TempoSetting* getTempo (int index) const noexcept;
    TempoSetting* getTempoAtBeat (double beat) const noexcept;

    /** Adds a tempo at a beat (replacing one at the same beat); BPM clamped to 20..999. */
    TempoSetting* insertTempo (double beat, double bpm, float curve = stepCurve);
    void removeTempo (int index);

    double beatsToTime (double beats) const { return map.beatsToTime (beats); }
    double timeToBeats (double seconds) const { return map.timeToBeats (seconds); }
    double getBpmAt (double seconds) const { return map.getBpmAt (seconds); }

    const Map& getMap() const noexcept { return map; }

    static constexpr double minBpm = 20.0, maxBpm = 999.0;
    static constexpr float stepCurve = 1.0f, rampCurve = 0.0f;
    /** Start beats beyond this (about 23 days at 999 BPM) are read as this. */
    static constexpr double maxBeat = 1.0e9;
    static const juce::Identifier sequenceTag, tempoTag, startBeatProperty, bpmProperty, curveProperty;

    juce::ValueTree state;

private:
    friend struct TempoSetting;
    Edit& edit;
    std::vector<std::unique_ptr<TempoSetting>> tempos;
    Map map;

    void rebuild (bool notifyEdit = true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSequence)
};

} // namespace kalvo::engine
