/*
 * Drives the recorder by calling its device callback directly, with no audio device, and then
 * follows takes to disk through the take writer. Files are read back with SoX, so format and
 * samples are judged by an independent reader. One test feeds the writer from a capture plug-in on
 * an edit instead, at another sample rate, and the last one checks what failed writes report and
 * leave behind.
 */
#include "audio/AudioRecorder.h"
#include "audio/AudioTakeWriter.h"
#include "audio/RecordingCapturePlugin.h"
#include "AudioPluginTestHelpers.h"
#include "support/SoxHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A folder of its own for the takes of one test. */
struct TakeFolder
{
    // createTempFile only picks an unused name; the folder exists once the constructor has run.
    juce::File folder = juce::File::createTempFile ("kalvo_takes");
    TakeFolder() { folder.createDirectory(); }
    ~TakeFolder() { folder.deleteRecursively(); }
};

/** Runs one device block of the given inputs through the recorder. */
void deviceBlock (AudioRecorder& recorder, juce::AudioBuffer<float>& inputs, int numOutputs = 2)
{
    juce::AudioBuffer<float> outputs (numOutputs, inputs.getNumSamples());

    // The outputs start at 0.7, not at zero, so a callback that leaves them untouched fails the
    // silence check below.
    for (int c = 0; c < numOutputs; ++c)
        juce::FloatVectorOperations::fill (outputs.getWritePointer (c), 0.7f, outputs.getNumSamples());

    recorder.audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), inputs.getNumChannels(),
                                               outputs.getArrayOfWritePointers(), numOutputs, inputs.getNumSamples(),
                                               {});
    EXPECT_EQ (outputs.getMagnitude (0, outputs.getNumSamples()), 0.0f) << "the recorder never adds sound";
}

}

//==============================================================================
TEST (AudioRecorder, RecordsTheInputsUntilItsLengthAndMissingInputsAsSilence)
{
    AudioRecorder recorder;
    recorder.arm (2, 0.002); // 88 frames at 44.1 kHz
    ASSERT_TRUE (recorder.isRecording());

    juce::AudioBuffer<float> oneInput (1, 64);

    for (int i = 0; i < 64; ++i)
        oneInput.setSample (0, i, 0.25f * (float) std::sin (i * 0.3));

    // One negative sample stands out from a tone of at most 0.25, which shows that the peak is
    // taken from magnitudes.
    oneInput.setSample (0, 10, -0.75f);
    deviceBlock (recorder, oneInput);
    EXPECT_EQ (recorder.getNumRecorded(), 64);
    EXPECT_FLOAT_EQ (recorder.getPeak(), 0.75f);
    EXPECT_EQ (recorder.getNumInputChannelsSeen(), 1);

    oneInput.clear();
    // The take has 88 - 64 = 24 frames left, so only the first 24 of this block's 64 are kept.
    deviceBlock (recorder, oneInput);
    EXPECT_EQ (recorder.getNumRecorded(), 88);
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_TRUE (recorder.hasFinished());
    EXPECT_FLOAT_EQ (recorder.getPeak(), 0.75f) << "the peak only rises";

    EXPECT_FLOAT_EQ (recorder.getRecording().getSample (0, 10), -0.75f);
    // The second channel had no input in either block and must be silent over the whole take.
    EXPECT_EQ (recorder.getRecording().getMagnitude (1, 0, 88), 0.0f);

    // Armed again, the take starts over.
    recorder.arm (2);
    EXPECT_EQ (recorder.getNumRecorded(), 0);
    EXPECT_EQ (recorder.getPeak(), 0.0f);
    EXPECT_FALSE (recorder.hasFinished());
    // With no length given, the buffer gets the longest take allowed.
    EXPECT_EQ (recorder.getRecording().getNumSamples(), (int) (AudioRecorder::maxTakeSeconds * 44100.0));
}

TEST (AudioRecorder, ATakeIsAtMostThirtySecondsAndTheDeviceStoppingEndsIt)
{
    AudioRecorder recorder;
    recorder.arm (2, 600.0);
    // The 600 seconds asked for are cut to 30, which is 1,323,000 frames.
    EXPECT_EQ (recorder.getRecording().getNumSamples(), (int) (30.0 * 44100.0));

    recorder.audioDeviceStopped();
    // A take cut short by the device is neither recording nor finished; finished means that the
    // full length was reached.
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_FALSE (recorder.hasFinished());
}

//==============================================================================
TEST (AudioTakeWriter, ARecordedTakeIsASixteenBitWavThatSoxReadsBack)
{
    TakeFolder takes;
    AudioRecorder recorder;
    // 0.05 s at 44.1 kHz is 2205 frames, exactly the five blocks of 441 fed below.
    recorder.arm (2, 0.05);

    juce::AudioBuffer<float> inputs (2, 441);

    for (int i = 0; i < 441; ++i)
    {
        inputs.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));
        // A ramp from -0.25 to 0.245 every 100 frames, unlike the sine on the left, so swapped
        // channels would show.
        inputs.setSample (1, i, (i % 100) / 200.0f - 0.25f);
    }

    for (int start = 0; start < 2205; start += 441)
        deviceBlock (recorder, inputs);

    ASSERT_TRUE (recorder.hasFinished());
    const auto result = AudioTakeWriter::write (recorder.getRecording(), recorder.getNumRecorded(),
                                                recorder.getSampleRate(), takes.folder);
    ASSERT_TRUE (result.wasOk()) << result.error;
    EXPECT_TRUE (result.file.getFileName().startsWith ("audio_rec_"));
    EXPECT_TRUE (result.file.hasFileExtension (".wav"));
    EXPECT_EQ (takes.folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);

    EXPECT_EQ (soxInfo (result.file, "-b"), "16");
    EXPECT_EQ (soxInfo (result.file, "-c"), "2");
    EXPECT_EQ (soxInfo (result.file, "-r"), "44100");

    const auto frames = readWithSox (result.file);
    ASSERT_EQ ((int) frames.size(), 2205);

    for (int i = 0; i < 2205; ++i)
    {
        ASSERT_EQ (frames[(size_t) i].size(), 2u);
        // The same block was fed five times, hence the index modulo 441. The tolerance is two
        // steps of 16-bit audio, 2/32768, which leaves room for rounding.
        EXPECT_NEAR (frames[(size_t) i][0], inputs.getSample (0, i % 441), 1.0f / 16384.0f) << i;
        EXPECT_NEAR (frames[(size_t) i][1], inputs.getSample (1, i % 441), 1.0f / 16384.0f) << i;
    }
}

TEST (AudioTakeWriter, ACapturedTrackIsWrittenAtTheCapturesRate)
{
    TakeFolder takes;
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto capture = makePlugin<RecordingCapturePlugin> (*edit);
    // Room for 30 seconds, of which only 480 frames get filled: the file's length has to come from
    // the captured count, not from the buffer's size.
    capture->prepareCapture (48000.0, 48000 * 30, 2);
    capture->startCapture();

    auto block = makeStereoTestSignal (480);
    processBlock (*capture, block);
    capture->stopCapture();

    const auto result = AudioTakeWriter::write (capture->getCaptureBuffer(), capture->getNumCaptured(),
                                                capture->getCaptureSampleRate(), takes.folder);
    ASSERT_TRUE (result.wasOk()) << result.error;
    EXPECT_EQ (soxInfo (result.file, "-r"), "48000");
    EXPECT_EQ (soxInfo (result.file, "-s"), "480");
}

TEST (AudioTakeWriter, AFailedWriteSaysWhyAndLeavesNoTakeBehind)
{
    TakeFolder takes;
    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();

    // The folder cannot be made: a file has its name.
    const auto blocked = takes.folder.getChildFile ("blocked");
    // A plain file under that name makes creating the folder fail, whatever rights the test runs
    // with.
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    const auto noFolder = AudioTakeWriter::write (audio, 100, 44100.0, blocked);
    EXPECT_FALSE (noFolder.wasOk());
    EXPECT_FALSE (noFolder.error.isEmpty());
    EXPECT_EQ (noFolder.file, juce::File());

    // The buffer holds 100 frames, but the count passed is 0, and the count decides.
    const auto empty = AudioTakeWriter::write (audio, 0, 44100.0, takes.folder);
    EXPECT_FALSE (empty.wasOk());

    const auto noRate = AudioTakeWriter::write (audio, 100, 0.0, takes.folder);
    EXPECT_FALSE (noRate.wasOk());

    EXPECT_TRUE (takes.folder.findChildFiles (juce::File::findFiles, false, "audio_rec_*").isEmpty());
    // The first pattern does not match names with a leading dot, so hidden files are looked for
    // separately. The "blocked" file matches neither pattern.
    EXPECT_TRUE (takes.folder.findChildFiles (juce::File::findFiles, false, ".audio_rec_*").isEmpty());
}
