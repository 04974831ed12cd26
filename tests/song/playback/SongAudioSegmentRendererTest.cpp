/*
 * Renders one audio segment of a song schedule into an output block and compares single samples
 * with values worked out by hand. The file content is a ramp, so a sample's value tells which file
 * position it was read from. The table-driven test keeps the file in memory and varies segment
 * place, tempo, channel count, end beat and the audio-only flag. The second test streams a longer
 * WAV file through a reader and the scratch buffer. Both run at 48 kHz with one beat in 24000
 * samples, so beats turn into sample numbers by multiplying with 24000.
 */
#include "support/EngineTestHelpers.h"

#include "engine/AudioFileManager.h"
#include "song/playback/SongAudioSegmentRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSamples = 24000; // one beat at 120 BPM

/** A file of ramp samples: sample i holds i / 100000. */
std::shared_ptr<juce::AudioBuffer<float>> rampBuffer (int channels, int samples)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, samples);

    // Every channel but the first holds the negated ramp, so a stereo file read into the wrong
    // channel would show as a wrong sign.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer->setSample (c, i, (float) i / 100000.0f * (c == 0 ? 1.0f : -1.0f));

    return buffer;
}

// One row of the table below. The beat fields are song beats, and segmentTempo is the tempo the
// audio file was made at, while the song itself plays at 120 BPM.
struct SegmentCase
{
    const char* what;
    bool audioOnly;
    // For example, start 0.5 and length 0.25 cover output samples 12000 up to, not including,
    // 18000.
    double segmentStart, segmentLength, segmentTempo, endBeat;
    int fileChannels;
    /** Output samples and what they must hold on channel 0 (-1: the track's own 1.0 left as it was). */
    std::vector<std::pair<int, float>> expected;
};

class SegmentRenderer : public ::testing::TestWithParam<SegmentCase>
{
};

TEST_P (SegmentRenderer, PlacesFileTimeBySongBeats)
{
    const auto& c = GetParam();
    SongPlaybackSchedule schedule;
    schedule.audioPart = true;
    schedule.audioOnly = c.audioOnly;
    schedule.endBeat = c.endBeat;

    SongAudioSegment segment;
    segment.startBeat = c.segmentStart;
    segment.lengthBeats = c.segmentLength;
    segment.sampleRate = sampleRate;
    segment.tempo = c.segmentTempo;
    // 20000 samples are less than the 24000 of a one-beat segment, so a case can run past the end
    // of the file.
    segment.buffer = rampBuffer (c.fileChannels, 20000);
    schedule.audioSegments.push_back (segment);

    juce::AudioBuffer<float> out (2, blockSamples);

    // The output starts at 1.0 instead of silence, so a sample that was overwritten with zero can
    // be told from one left alone. The ramp stays below 0.2 here and never reaches 1.0 itself.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 1.0f, blockSamples);

    juce::AudioBuffer<float> scratch (2, SongAudioSegmentRenderer::scratchSamples);
    bool lost = false;
    // The block is output samples 0 to 24000 and spans beats 0 to 1, which makes the song tempo
    // 120 BPM.
    SongAudioSegmentRenderer::Block block { &out, 0, blockSamples, 0.0, 1.0, true };
    SongAudioSegmentRenderer::render (schedule, block, 0.0, 1.0, scratch, lost);

    EXPECT_FALSE (lost);

    for (const auto& [sample, value] : c.expected)
    {
        // A negative expected value is only a marker: it asks for the 1.0 written before the
        // render.
        EXPECT_NEAR (out.getSample (0, sample), value < 0.0f ? 1.0f : value, 1e-6f) << c.what << " at " << sample;

        // Markers are skipped, as an untouched sample says nothing about how the file's single
        // channel was spread.
        if (c.fileChannels == 1 && value >= 0.0f)
        {
            EXPECT_EQ (out.getSample (1, sample), out.getSample (0, sample)) << "a mono file on both channels";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, SegmentRenderer,
    ::testing::Values (SegmentCase { "replaces the track before and after the segment",
                                     false,
                                     0.5,
                                     0.25,
                                     120.0,
                                     8.0,
                                     2,
                                     { { 0, 0.0f },
                                       { 11999, 0.0f },
                                       { 12000, 0.0f },
                                       { 12001, 0.00001f },
                                       { 17999, 0.05999f },
                                       { 18000, 0.0f },
                                       { 23999, 0.0f } } },
                       SegmentCase { "an audio-only player leaves the rest alone",
                                     true,
                                     0.5,
                                     0.25,
                                     120.0,
                                     8.0,
                                     2,
                                     { { 0, -1.0f }, { 11999, -1.0f }, { 12001, 0.00001f }, { 18000, -1.0f } } },
                       SegmentCase { "a song twice the audio's tempo reads twice as fast",
                                     false,
                                     0.5,
                                     0.25,
                                     60.0,
                                     8.0,
                                     2,
                                     { { 12001, 0.00002f }, { 12500, 0.01f }, { 17999, 0.11998f } } },
                       SegmentCase { "a mono file sounds on both channels",
                                     false,
                                     0.0,
                                     0.5,
                                     120.0,
                                     8.0,
                                     1,
                                     { { 100, 0.001f }, { 11999, 0.11999f } } },
                       SegmentCase { "the last samples hold the file's last one",
                                     false,
                                     0.0,
                                     1.0,
                                     120.0,
                                     8.0,
                                     2,
                                     { { 19998, 0.19998f }, { 19999, 0.19999f }, { 20000, 0.0f }, { 23999, 0.0f } } },
                       SegmentCase { "nothing after the end beat",
                                     true,
                                     0.0,
                                     1.0,
                                     120.0,
                                     0.25,
                                     2,
                                     { { 5999, 0.05999f }, { 6000, -1.0f }, { 20000, -1.0f } } }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (SegmentRendererReader, ReadsAFileInChunksThroughTheScratch)
{
    auto engine = engine::test::makeTestEngine();
    const auto folder = juce::File::createTempFile ("kalvo_segment_test");
    folder.createDirectory();
    const auto file = folder.getChildFile ("ramp.wav");

    {
        // The writer lives in its own scope because its destructor completes the file, which must
        // happen before the reader opens it. The longest ramp value is 0.99999, so nothing exceeds
        // full scale.
        const auto ramp = rampBuffer (1, 100000);
        juce::WavAudioFormat wav;
        // 32 bits keep the ramp within the 1e-6 tolerance checked below; a 16-bit step of about
        // 0.00003 would not.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (*ramp, 0, ramp->getNumSamples());
    }

    SongPlaybackSchedule schedule;
    schedule.audioPart = true;
    schedule.endBeat = 8.0;
    SongAudioSegment segment;
    segment.startBeat = 0.0;
    segment.lengthBeats = 4.0;
    segment.sampleRate = sampleRate;
    segment.tempo = 120.0;
    // 0.25 s skips the first 12000 samples of the file.
    segment.sourceOffsetSeconds = 0.25;
    // release() passes ownership of the reader to the shared pointer, so it lives as long as the
    // last segment copy that refers to it.
    segment.reader = std::shared_ptr<engine::AudioFileCache::Reader> (
        engine->getAudioFileManager().cache.createReader (file).release());
    ASSERT_NE (segment.reader, nullptr);
    segment.numSamples = 100000;
    schedule.audioSegments.push_back (segment);

    juce::AudioBuffer<float> out (2, blockSamples), scratch (2, SongAudioSegmentRenderer::scratchSamples);
    bool lost = false;
    // This block starts at beat 1, inside the segment, so the first file position has to be
    // computed from the block's place and not taken from the segment's start.
    SongAudioSegmentRenderer::Block block { &out, 0, blockSamples, 1.0, 2.0, false };
    SongAudioSegmentRenderer::render (schedule, block, 1.0, 2.0, scratch, lost);

    EXPECT_FALSE (lost);

    // Beat 1 is 0.5 s into the segment, 0.25 s into the file: sample 12000 + 24000.
    for (int sample : { 0, 4093, 4094, 4095, 12345, 23999 })
    {
        // Neighbouring file samples differ by 0.00001, ten times the tolerance, so a sample
        // skipped or repeated where two chunks meet would fail here. The highest position read is
        // 36000 + 23999 = 59999, well within the file.
        EXPECT_NEAR (out.getSample (0, sample), (float) (36000 + sample) / 100000.0f, 1e-6f) << sample;
        EXPECT_EQ (out.getSample (1, sample), out.getSample (0, sample));
    }

    folder.deleteRecursively();
}

} // namespace
} // namespace kalvo::song
