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

LiruneBounce::LiruneBounce (engine::Plugin::Ptr p, int syllables, juce::File file, Done whenDone)
    : juce::Thread ("Lirune bounce"), plugin (std::move (p)), numSyllables (std::clamp (syllables, 1, maxSyllables)),
      target (std::move (file)), done (std::move (whenDone))
{
    startThread();
}

LiruneBounce::~LiruneBounce()
{
    *alive = false;
    cancel();
    stopThread (-1);
}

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

void LiruneBounce::run()
{
    juce::File written;
    juce::String error;

    if (auto* voice = kindCast<LirunePlugin> (plugin.get()))
    {
        const auto audio =
            voice->renderPreview (sampleRate, phraseSeconds (numSyllables), makePhraseMidi (numSyllables));
        error = writeWav (audio, target, [this] { return cancelled.load() || threadShouldExit(); });
        if (error.isEmpty())
            written = target;
    }
    else
        error = "the node has no formant voice";

    const bool wasCancelled = cancelled.load() && error.isNotEmpty();
    juce::MessageManager::callAsync (
        [flag = alive, whenDone = done, written, error, wasCancelled]
        {
            if (*flag && whenDone)
                whenDone (written, wasCancelled ? juce::String() : error, wasCancelled);
        });
}

} // namespace kalvo
