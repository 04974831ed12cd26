#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace soundtouch
{
class SoundTouch;
}

namespace kalvo::engine
{

/** Changes the speed of audio without changing its pitch, and converts it from
    its own sample rate to the output's on the way (SoundTouch, a time-domain
    overlap-add stretcher). Stereo in, stereo out, interleaved.

    prepare runs on the message thread and primes every internal buffer for the
    widest speed range, so that the audio thread's calls never allocate.
*/
class TimeStretcher
{
public:
    /** The clip settings: 0 plays without stretching (resampled, the pitch moves
        with the speed); every other mode is the engine's default stretcher. */
    enum class Mode : int
    {
        disabled = 0,
        defaultMode = 4
    };

    /** The mode a stored value plays as. */
    static Mode checkModeAvailable (int storedMode) noexcept;

    /** Speeds outside this range are played at its edges. */
    static constexpr double minSpeed = 1.0 / 16.0, maxSpeed = 16.0;
    static constexpr int numChannels = 2;

    TimeStretcher();
    ~TimeStretcher();

    /** Message thread. */
    void prepare (double sourceSampleRate, double outputSampleRate, int maxBlockSize);
    bool isPrepared() const noexcept { return stretcher != nullptr; }

    //==============================================================================
    // Audio thread
    /** Drops everything in the pipeline (after a jump in the source). */
    void reset() noexcept;
    /** Source seconds played per output second. */
    void setSpeed (double speed) noexcept;
    /** Feeds interleaved source frames. */
    void putSamples (const float* interleaved, int numFrames) noexcept;
    /** Output frames ready to be taken. */
    int getNumFramesAvailable() const noexcept;
    /** Takes up to numFrames interleaved output frames; the number taken. */
    int receiveSamples (float* interleaved, int numFrames) noexcept;

private:
    std::unique_ptr<soundtouch::SoundTouch> stretcher;
    double currentSpeed = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeStretcher)
};

} // namespace kalvo::engine
