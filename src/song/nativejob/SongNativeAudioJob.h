#pragma once

#include "song/compiler/SongCompileContext.h"
#include "song/compiler/SongCompileResult.h"
#include "song/document/SongRecipe.h"

#include <atomic>
#include <memory>

namespace kalvo::engine
{
class Engine;
}

namespace kalvo::song
{

/** Turns one clip's recipe into a committed audio take without touching the
    live project: the recipe's endpoint (a hosted instrument, a Slicer, a
    Granular or a Waveform node) is rebuilt from its captured state with its
    plug-in in a private edit, driven offline in blocks of at most 64 samples
    by the compiled notes, the captured "Trigger" controls, the automation
    lanes and the endpoint's modulation, and written as a WAV file that the
    returned performance holds in the sample store.

    Threads: prepare on the message thread, render once on any worker thread;
    the last reference must be dropped on the message thread (the job owns an
    edit and plug-ins): a worker hands it back through releaseOnMessageThread.
    getProgress may be read from any thread.

    Nothing is thrown; every failure is a result kind and a message, and no
    failed or cancelled render leaves a file behind.
*/
class SongNativeAudioJob
{
public:
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int blockSize = 64;
    static constexpr juce::int64 maxNumSamples = 536870000;

    /** Never null; a job that cannot render carries its reason in getError.
        Message thread. */
    static std::shared_ptr<SongNativeAudioJob> prepare (engine::Engine&, const SongRecipe&, const SongCompileContext&,
                                                        const juce::File& assetFolder,
                                                        double sampleRate = defaultSampleRate);

    ~SongNativeAudioJob();

    /** Empty when the job is ready to render. */
    juce::String getError() const;

    /** Renders the take; blocking, for a worker thread; works once. The flag
        (may be null) is polled before every block. */
    SongCompileResult render (const std::atomic<bool>* cancelFlag);

    /** 0..1: the share of the take rendered so far (for a Waveform endpoint the
        isolated lane render is the first half). Any thread. */
    double getProgress() const noexcept;

    /** The take's length in samples (0 for a job that failed early). */
    juce::int64 getNumSamples() const noexcept;

    /** Drops the reference on the message thread: at once there, else posted. */
    static void releaseOnMessageThread (std::shared_ptr<SongNativeAudioJob>&&);

    struct Impl;

private:
    SongNativeAudioJob();

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongNativeAudioJob)
};

} // namespace kalvo::song
