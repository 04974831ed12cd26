#pragma once

#include "engine/Plugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kalvo
{

class LirunePlugin;

/** Renders the formant voice's phrase to a WAV file of its own on a thread of
    its own: one note per syllable (0.4 s each, one every 0.5 s, rising
    chromatically from middle C), at 44.1 kHz, 16 bits. The file appears only
    when it is complete: a failed or cancelled bounce leaves none.

    Made, cancelled and destroyed on the message thread; the result arrives
    there too, unless the bounce was destroyed first. Destroying it cancels the
    work, which the worker sees within one render chunk or one write, and waits
    for that at most maxWaitMs: a worker held up longer (a stalled disk) keeps
    what it shares with the owner until it ends, and its reference to the
    plug-in, the last one then, is released on the message thread. */
class LiruneBounce
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int maxSyllables = 128;
    /** The longest the destructor waits for a cancelled worker to stop. */
    static constexpr int maxWaitMs = 2000;

    /** file is the written WAV (empty unless it was written), error why it was not. */
    using Done = std::function<void (const juce::File& file, const juce::String& error, bool cancelled)>;

    /** The worker's part: the voice's phrase written to target; returns why not (empty when
        written). shouldStop says when to give up. */
    using Work = std::function<juce::String (LirunePlugin& voice, int numSyllables, const juce::File& target,
                                             const std::function<bool()>& shouldStop)>;

    /** Starts rendering numSyllables (clamped to 1..maxSyllables) of the plug-in into target. */
    LiruneBounce (engine::Plugin::Ptr plugin, int numSyllables, juce::File target, Done done,
                  Work work = renderAndWrite);
    /** Cancels, and waits for the worker at most maxWaitMs. */
    ~LiruneBounce();

    void cancel() noexcept;
    /** The worker has not finished yet. */
    bool isBouncing() const noexcept;

    /** A file name of its own in the bounce folder under the temporary folder. */
    static juce::File makeTargetFile();
    /** The phrase's notes, at sample positions of sampleRate. */
    static juce::MidiBuffer makePhraseMidi (int numSyllables);
    static double phraseSeconds (int numSyllables) { return numSyllables * 0.5 + 1.0; }
    /** Writes the buffer as a 16-bit WAV through a ".part" file renamed at the end; stops and
        removes it when shouldStop says so. Returns why it failed, or an empty text. */
    static juce::String writeWav (const juce::AudioBuffer<float>& buffer, const juce::File& target,
                                  const std::function<bool()>& shouldStop);
    /** The work of a bounce: the phrase rendered offline, then writeWav. */
    static juce::String renderAndWrite (LirunePlugin& voice, int numSyllables, const juce::File& target,
                                        const std::function<bool()>& shouldStop);

private:
    /** What the worker and the owner share; the worker holds it until it ends. */
    struct Job
    {
        engine::Plugin::Ptr plugin; // the worker's reference, dropped before it signals stopped
        int numSyllables = 1;
        juce::File target;
        Done done;
        Work work;
        std::atomic<bool> cancelled { false }, finished { false };
        juce::WaitableEvent stopped { true };
        bool abandoned = false; // the owner is gone; message thread only
        // Whether the owner's reference is gone, so that the worker's may be the last.
        std::mutex releaseLock;
        bool ownerReleased = false;
    };

    static void run (const std::shared_ptr<Job>&);

    // The owner's own reference: released here, on the message thread, whenever the worker ends.
    engine::Plugin::Ptr plugin;
    std::shared_ptr<Job> job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiruneBounce)
};

} // namespace kalvo
