#pragma once

#include "song/modulation/DeterministicControlStreamBuilder.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kalvo::song
{

class SongDocument;
class SongProjectAccess;

/** The preparation half of song automation: renders the control streams that
    the song's modulation needs on a worker thread of its own, numbered by
    generation, and takes the result back on the message thread.

    An unchanged modulation setup (matrix, modulation lanes, length, tempo,
    seed and whether legacy automation is left out) starts no new render. A
    newer preparation, cancel or shutdown makes a running render's result a
    no-op.

    Threads: message thread; the worker touches only its copies and the
    cancel flag, and posts its result with MessageManager::callAsync.
*/
class SongAutomationPreparation
{
public:
    /** onFinished runs on the message thread after a current result was stored. */
    SongAutomationPreparation (SongProjectAccess&, std::function<void()> onFinished);
    ~SongAutomationPreparation();

    /** Starts (or keeps) the render for the document, streaming the given
        targets (the registered mix controls). */
    void prepare (const SongDocument&, const std::vector<ParameterAddress>& targets);

    /** A running render will not count; the next prepare starts afresh. */
    void cancel();
    /** cancel, stop the worker (waiting for it) and forget the snapshot. */
    void shutdown();
    /** The next prepare renders again even when nothing changed; streams are emptied. */
    void forgetResult();

    bool isPreparing() const noexcept { return preparing; }
    const juce::String& getLastError() const noexcept { return lastError; }
    void setLastError (const juce::String& text) { lastError = text; }
    juce::uint64 getGeneration() const noexcept { return generation; }
    const ControlStreamMap& getControlStreams() const noexcept { return controlStreams; }

private:
    void finished (juce::uint64 jobGeneration, const juce::String& error, ControlStreamMap streams);

    SongProjectAccess& project;
    /** Checked before every use of the project, whose access object dies with it. */
    std::weak_ptr<int> projectToken;
    std::function<void()> onFinished;

    juce::ValueTree modulationSnapshot, modulationLanes;
    double preparedEndBeat = -1.0, preparedTempo = -1.0;
    std::uint64_t preparedSeed = 0;
    bool preparedWithoutLegacyAutomation = false;
    ControlStreamMap controlStreams;

    std::unique_ptr<juce::ThreadPool> worker;
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<int> token = std::make_shared<int> (0);
    juce::uint64 generation = 0;
    bool preparing = false;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongAutomationPreparation)
};

/** Whether a parameter id is one of the modulation values a song can automate. */
bool isModulationParameterId (const juce::String& parameterId);

} // namespace kalvo::song
