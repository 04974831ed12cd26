#pragma once

#include "composition/sampling/SampleSourceNode.h"
#include "composition/sampling/WaveLane.h"

#include <array>
#include <memory>

namespace kalvo
{

/** The audio-loop source node (type 7): one audio file, copied into the waves
    folder, played by the project as four looping, tempo-following lanes. The
    node renders nothing itself; it keeps the lanes' settings and the facts of
    its file, moves a playhead per lane for display and carries out lane start
    and stop requests on the next whole beat.

    Positions are in beats of the file: `length` beats span the whole file, so
    its own tempo is length / lengthInSeconds x 60 BPM.

    advance and reset run on the clock thread under the graph lock; everything
    else on the message thread.
*/
class Waveform : public SampleSourceNode
{
    KALVO_CLASS_TAG (Waveform, SampleSourceNode)
public:
    static constexpr int numLanes = 4;

    Waveform();
    ~Waveform() override;

    bool capturesAudioInput() const override { return true; }
    void advance (double beats) override;
    void reset() override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree&) override;

    //==============================================================================
    /** Copies a user's file into the waves folder and reads its facts. False (logged, the node
        as it was) when the file is missing or holds no readable audio; error, when given, says why. */
    bool loadAudioFile (const juce::File& source, juce::String* error = nullptr);
    /** Writes bytes as name + ".wav" into the waves folder and reads them; nothing for no data. */
    void loadAudioData (const void* data, int size, const juce::String& newName) override;
    /** A node with a random library wave; a plain node for an empty library; null when the
        picked entry has neither a file nor built-in data. */
    static std::unique_ptr<Waveform> createWithRandomWave();

    /** Snaps length to the nearest of 4, 8, 16, 32 and 64 beats at that tempo. */
    void snapLengthToTempo (double bpm);
    /** Each lane's playhead as a fraction of length (0 for a disabled lane). */
    std::array<double, numLanes> getLanePlayheads() const;
    /** The position (beats) of the zero crossing of the file's first channel nearest to a position. */
    double findNearestTransient (double beats);

    /** The end of the playable loop in beats: the earlier of sampleEnd and loopEnd. */
    double getLoopEndBeats() const noexcept;
    /** The start of the playable loop in beats: the later of sampleStart and loopStart. */
    double getLoopStartBeats() const noexcept;

    //==============================================================================
    double sampleStart = 0.0, sampleEnd = -1.0; // beats; a negative end means length
    double loopStart = 0.0, loopEnd = -1.0;
    int timeStretchMode = 0; // 1: the lanes keep their pitch at any tempo
    int outputRouting = 0; // 1: one visible track per lane
    double length = 4.0; // beats
    double lengthInSeconds = 0.0;
    std::array<WaveLane, numLanes> lanes;
    double beatPosition = 0.0;

    static const double lengthCandidates[5];

private:
    /** Reads the facts of audioFile; false (facts kept) when no reader accepts it. */
    bool readFileFacts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveform)
};

} // namespace kalvo
