#pragma once

#include "engine/AudioFileCache.h"
#include "engine/WaveClipPlaybackState.h"
#include "engine/dsp/TimeStretcher.h"

namespace kalvo::engine
{

class WaveAudioClip;

/** Plays one wave clip inside a playback graph: maps each block's edit time to
    the place in the file (clip start, offset, loop range and count, speed and
    direction, read from the clip's shared playback state at every block),
    resamples or stretches it to the output rate, and adds it with the clip's
    gain to a track's stereo buffer.

    Built on the message thread with the file's decoded audio; render runs on
    the audio thread and neither allocates nor locks. A jump in edit time (a
    seek, the transport's loop, a restart) or a mute finds the place again
    from the clip's settings; otherwise playback runs on from where the last
    block ended, so a change of speed is heard without a jump.
*/
class WaveClipPlayer
{
public:
    WaveClipPlayer (const WaveAudioClip&, AudioFileCache::Audio, double outputSampleRate, int maxBlockSize);
    ~WaveClipPlayer();

    /** Audio thread: adds the clip's part of the block to channels 0 and 1 of the buffer. */
    void render (juce::AudioBuffer<float>& destination, int numSamples, juce::Range<double> editTime,
                 bool isPlaying) noexcept;

    bool isStretching() const noexcept { return stretcher != nullptr; }

private:
    /** The part of the file the clip plays, in source frames, for one block's settings. */
    struct Region
    {
        bool looping = false, reversed = false;
        double begin = 0.0, size = 0.0; // frames: the loop range, or offset .. end of file
        double clipEnd = 0.0; // timeline seconds
    };

    Region makeRegion (const WaveClipPlaybackState&) const noexcept;
    /** Frames played since the region's begin at a timeline time, as if the current speed always held. */
    double phaseAt (const WaveClipPlaybackState&, const Region&, double time) const noexcept;
    double wrapPhase (const Region&, double phase) const noexcept;
    float sampleAt (const float* channel, const Region&, double framePosition) const noexcept;
    void renderResampled (juce::AudioBuffer<float>&, const Region&, int from, int to, double framesPerSample,
                          float gainFrom, float gainTo) noexcept;
    void renderStretched (juce::AudioBuffer<float>&, const Region&, int from, int to, double speed, float gainFrom,
                          float gainTo) noexcept;

    WaveClipPlaybackState::Ptr state;
    AudioFileCache::Audio audio;
    double outputRate;
    std::unique_ptr<TimeStretcher> stretcher;
    juce::HeapBlock<float> feedBuffer, outputBuffer;
    int maxBlock;

    double phase = 0.0; // frames of the region played (resampling) or fed (stretching)
    double expectedTime = 0.0;
    bool placed = false;
    float lastGain = 0.0f;

    static constexpr int feedChunkFrames = 256;
    static constexpr double sampleTimeTolerance = 1.0e-6; // of a sample

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveClipPlayer)
};

} // namespace kalvo::engine
