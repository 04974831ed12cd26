/*
 * Saves a recorded buffer as a WAV file in stages: check the input, write to a hidden partial
 * file, reopen it to compare its layout and length, then rename it. Failures go through one local
 * helper that logs the reason and returns it in the result, and the stages after the file is
 * opened delete the partial file first.
 */
#include "audio/AudioTakeWriter.h"

#include "base/Logger.h"

namespace kalvo
{

namespace
{
constexpr int streamBufferBytes = 16384;

/** The take's name for now, one millisecond later while that file exists. */
juce::File chooseTakeFile (const juce::File& folder)
{
    // Starts from the current time and counts upwards, so two takes within one millisecond get
    // different names.
    for (auto ms = juce::Time::currentTimeMillis();; ++ms)
    {
        auto file = folder.getChildFile (AudioTakeWriter::filePrefix + juce::String (ms) + ".wav");

        if (! file.exists())
            return file;
    }
}

bool readsBackWithLength (const juce::File& file, int numChannels, int numFrames)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    // The length is in frames per channel, so it compares directly with the frame count whatever
    // the number of channels.
    return reader != nullptr && (int) reader->numChannels == numChannels && reader->lengthInSamples == numFrames;
}
}

juce::File AudioTakeWriter::getDefaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_waves");
}

AudioTakeWriter::Result AudioTakeWriter::write (const juce::AudioBuffer<float>& audio, int numFrames, double sampleRate,
                                                const juce::File& folder)
{
    Result result;
    // Asking for 500 frames of a 400-frame buffer writes 400, and the read-back check then expects
    // 400 as well.
    numFrames = juce::jmin (numFrames, audio.getNumSamples());

    const auto fail = [&result] (const juce::String& why)
    {
        result.error = why;
        KALVO_LOG_ERROR ("Could not write the recorded take: %s", why.toRawUTF8());
        return result;
    };

    if (numFrames <= 0 || audio.getNumChannels() <= 0)
        return fail ("no audio was captured");

    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (! (sampleRate > 0.0))
        return fail ("the take has no sample rate");

    if (! folder.createDirectory())
        return fail ("cannot create the folder " + folder.getFullPathName());

    const auto target = chooseTakeFile (folder);
    // Being in the same folder as the target, the partial file can be renamed into place without
    // copying its data.
    const auto partial = target.getSiblingFile ("." + target.getFileName() + ".part");
    // The output stream appends to an existing file, so a leftover must go before it is opened.
    partial.deleteFile();

    {
        auto stream = std::make_unique<juce::FileOutputStream> (partial, streamBufferBytes);

        if (! stream->openedOk())
            return fail ("cannot open " + partial.getFullPathName());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

        if (writer == nullptr)
        {
            // Without a writer the stream is still owned here; it is closed before its file is
            // deleted.
            stream.reset();
            partial.deleteFile();
            return fail ("the WAV format does not take this take's layout");
        }

        stream.release(); // the writer owns it now
        const auto written = writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
        writer.reset(); // writes the header and closes the file

        if (! written)
        {
            partial.deleteFile();
            return fail ("writing " + partial.getFullPathName() + " failed");
        }
    }

    // A full disk shows as a file that is short of the take.
    if (! readsBackWithLength (partial, audio.getNumChannels(), numFrames))
    {
        partial.deleteFile();
        return fail ("the file written is incomplete (disk full?)");
    }

    if (! partial.moveFileTo (target))
    {
        partial.deleteFile();
        return fail ("cannot rename the take to " + target.getFullPathName());
    }

    // Set only after the rename, so a failed result carries no file.
    result.file = target;
    KALVO_LOG_INFO ("Recorded take written: %s (%d frames, %d channels)", target.getFullPathName().toRawUTF8(),
                    numFrames, audio.getNumChannels());
    return result;
}

} // namespace kalvo
