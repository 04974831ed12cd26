#include "ui/editors/instruments/LiruneBounce.h"

#include "audio/lirune/LirunePlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace kalvo
{

namespace
{
constexpr int noteSpacing = 22050, noteLength = 17640, writeChunk = 32768;
}

LiruneBounce::LiruneBounce (engine::Plugin::Ptr p, int syllables, juce::File file, Done whenDone, Work work)
    : plugin (std::move (p)), job (std::make_shared<Job>())
{
    job->plugin = plugin;
    job->numSyllables = std::clamp (syllables, 1, maxSyllables);
    job->target = std::move (file);
    job->done = std::move (whenDone);
    job->work = std::move (work);

    if (! juce::Thread::launch ([worker = job] { run (worker); }))
    {
        job->plugin = nullptr;
        job->finished = true;
        job->stopped.signal();
        juce::MessageManager::callAsync (
            [failed = job]
            {
                if (! failed->abandoned && failed->done)
                    failed->done ({}, "no thread could be started for the bounce", false);
            });
    }
}

LiruneBounce::~LiruneBounce()
{
    job->abandoned = true;
    cancel();
    job->stopped.wait (maxWaitMs);

    // The owner's own reference is released after this body, here on the message thread.
    const std::lock_guard<std::mutex> lock (job->releaseLock);
    job->ownerReleased = true;
}

void LiruneBounce::cancel() noexcept { job->cancelled = true; }

bool LiruneBounce::isBouncing() const noexcept { return ! job->finished.load(); }

juce::File LiruneBounce::makeTargetFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("KalvoBounces")
        .getChildFile ("lirune_bounce_" + juce::Uuid().toString() + ".wav");
}

juce::MidiBuffer LiruneBounce::makePhraseMidi (int syllables)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < std::clamp (syllables, 1, maxSyllables); ++i)
    {
        const int note = 60 + i % 12;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), i * noteSpacing);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), i * noteSpacing + noteLength);
    }
    return midi;
}

juce::String LiruneBounce::writeWav (const juce::AudioBuffer<float>& buffer, const juce::File& file,
                                     const std::function<bool()>& shouldStop)
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made.getErrorMessage();

    const auto part = file.getSiblingFile (file.getFileName() + ".part");
    juce::String error;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (part, writeChunk);
        if (! stream->openedOk())
            return "the file " + part.getFullPathName() + " could not be created";
        stream->truncate();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 16, {}, 0));
        if (writer == nullptr)
            error = "no WAV writer could be made";
        else
            stream.release(); // the writer owns it now

        for (int start = 0; error.isEmpty() && start < buffer.getNumSamples(); start += writeChunk)
        {
            if (shouldStop())
                error = "cancelled";
            else if (! writer->writeFromAudioSampleBuffer (buffer, start,
                                                           std::min (writeChunk, buffer.getNumSamples() - start)))
                error = "the disk refused the audio";
        }

        if (writer != nullptr && error.isEmpty() && ! writer->flush())
            error = "the disk refused the audio";
    }

    if (error.isEmpty() && ! part.moveFileTo (file))
        error = "the file " + file.getFullPathName() + " could not be written";
    if (error.isNotEmpty())
        part.deleteFile();
    return error;
}

juce::String LiruneBounce::renderAndWrite (LirunePlugin& voice, int syllables, const juce::File& target,
                                           const std::function<bool()>& shouldStop)
{
    const auto audio =
        voice.renderPreview (sampleRate, phraseSeconds (syllables), makePhraseMidi (syllables), shouldStop);
    return shouldStop() ? juce::String ("cancelled") : writeWav (audio, target, shouldStop);
}

void LiruneBounce::run (const std::shared_ptr<Job>& job)
{
    juce::File written;
    juce::String error;
    const auto shouldStop = [&job] { return job->cancelled.load(); };

    if (auto* voice = kindCast<LirunePlugin> (job->plugin.get()))
    {
        error = job->work (*voice, job->numSyllables, job->target, shouldStop);
        if (error.isEmpty())
            written = job->target;
    }
    else
        error = "the node has no formant voice";

    const bool wasCancelled = job->cancelled.load() && error.isNotEmpty();

    // While the owner holds its reference, this one is not the last and goes here; once the
    // owner has let go (it stopped waiting), this one may be the last: it goes with the report.
    engine::Plugin::Ptr last;
    {
        const std::lock_guard<std::mutex> lock (job->releaseLock);

        if (job->ownerReleased)
            last = std::move (job->plugin);
        else
            job->plugin = nullptr;
    }

    juce::MessageManager::callAsync (
        [job, written, error, wasCancelled, last = std::move (last)]
        {
            if (! job->abandoned && job->done)
                job->done (written, wasCancelled ? juce::String() : error, wasCancelled);
        });
    job->finished = true;
    job->stopped.signal();
}

} // namespace kalvo
