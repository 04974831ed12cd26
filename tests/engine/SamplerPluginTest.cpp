/*
 * Plays generated sine files through SamplerPlugin and judges the result by frequency, level and
 * silence. The fixture gives each test one sound in slot 0, a 440 Hz tone with key note 69 over
 * the full key range, and the tests then edit that slot or add others. Since the tone's pitch,
 * level and length are known, the expected output follows by arithmetic. Tests that render more
 * than once call reset() where a note still sounding would disturb the next measurement.
 */
#include "engine/plugins/SamplerPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
/** Writes a 16-bit WAV, one second long, with a sine of its own frequency on each channel. */
juce::File writeSinesWav (const juce::File& file, std::initializer_list<double> channelHz, double rate,
                          float amplitude = 0.5f)
{
    // A FileOutputStream appends to a file that exists, so an old recording would stay in front of
    // the new one.
    file.deleteFile();
    juce::AudioBuffer<float> b ((int) channelHz.size(), (int) rate);
    int channel = 0;

    for (auto hz : channelHz)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
        ++channel;
    }

    juce::WavAudioFormat wav;
    // The writer takes over the stream and completes the file when it is destroyed at the end of
    // this function, so callers can open it straight after the return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) b.getNumChannels(), 16, {}, 0));
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return file;
}

juce::File writeSineWav (const juce::File& file, double hz, double rate, float amplitude = 0.5f)
{
    return writeSinesWav (file, { hz }, rate, amplitude);
}

struct SamplerPluginTest : public ::testing::Test, public StockPluginFixture
{
    juce::TemporaryFile tempWav { ".wav" }, otherWav { ".wav" };
    juce::ReferenceCountedObjectPtr<SamplerPlugin> sampler = create<SamplerPlugin>();

    void SetUp() override
    {
        // Recorded at 44.1 kHz, played at 48 kHz: the key note still sounds at 440 Hz.
        writeSineWav (tempWav.getFile(), 440.0, 44100.0);
        ASSERT_TRUE (sampler->addSound (tempWav.getFile().getFullPathName(), "Tone", 0.0, 0.0, 0.0f).isEmpty());
        sampler->setSoundParams (0, 69, 0, 127);
    }
};

// Skips the first 2400 samples, 50 ms at 48 kHz, to miss the start of the note, then measures
// 9600. The buffer must therefore hold at least 12000 samples, or 0.25 s.
double frequencyOf (const juce::AudioBuffer<float>& b, double lowHz, double highHz, int channel = 0)
{
    return audiotest::dominantFrequency (b.getReadPointer (channel, 2400), 9600, sampleRate, lowHz, highHz);
}
}

TEST_F (SamplerPluginTest, PlaysTheSampleAtItsKeyNoteAndPitchedElsewhere)
{
    struct Case
    {
        int note;
        double hz;
    };
    // Twelve semitones double or halve the 440 Hz, and seven up give about 659.3 Hz. The search
    // band of 20 percent either way leaves out the unshifted tone, though the check itself allows
    // just 0.5 Hz.
    const Case cases[] = { { 69, 440.0 }, { 81, 880.0 }, { 57, 220.0 }, { 76, 440.0 * std::pow (2.0, 7.0 / 12.0) } };

    for (const auto& c : cases)
    {
        auto out = renderPlugin (*sampler, 0.3, { noteOn (0.0, c.note) });
        EXPECT_NEAR (frequencyOf (out, c.hz * 0.8, c.hz * 1.2), c.hz, 0.5) << c.note;
        sampler->reset();
    }
}

TEST_F (SamplerPluginTest, GainPanAndKeyRangeShapeTheOutput)
{
    const float full = audiotest::rmsDb (renderPlugin (*sampler, 0.3, { noteOn (0.0, 69) }), 0, 2400, 9600);

    sampler->reset();
    sampler->setSoundGains (0, -6.0f, -1.0f);
    auto panned = renderPlugin (*sampler, 0.3, { noteOn (0.0, 69) });
    // The left side must fall by the 6 dB of gain alone, so panning hard left may not change its
    // level.
    EXPECT_NEAR (audiotest::rmsDb (panned, 0, 2400, 9600) - full, -6.0f, 0.1f);
    EXPECT_LT (audiotest::rms (panned, 1, 2400, 9600), 1.0e-6f);

    sampler->reset();
    sampler->setSoundParams (0, 69, 60, 70);
    // Note 72 lies above the key range of 60 to 70, so the output must be exactly zero.
    EXPECT_EQ (audiotest::peakAbs (renderPlugin (*sampler, 0.2, { noteOn (0.0, 72) })), 0.0f);
}

TEST_F (SamplerPluginTest, EachChannelOfAStereoSamplePlaysOnItsOwnSide)
{
    writeSinesWav (otherWav.getFile(), { 440.0, 1000.0 }, 48000.0);
    sampler->setSoundMedia (0, otherWav.getFile().getFullPathName());

    const auto out = renderPlugin (*sampler, 0.3, { noteOn (0.0, 69) });
    // The same wide band holds both tones, so swapped channels would be found at the wrong
    // frequency.
    EXPECT_NEAR (frequencyOf (out, 300.0, 1500.0, 0), 440.0, 0.5);
    EXPECT_NEAR (frequencyOf (out, 300.0, 1500.0, 1), 1000.0, 0.5);
}

TEST_F (SamplerPluginTest, NoteOffStopsUnlessOpenEnded)
{
    auto stopped = renderPlugin (*sampler, 0.5, { noteOn (0.0, 69), noteOff (0.1, 69) });
    // Looks from 0.2 to 0.3 s. The note ends at 0.1 s, so its fade must be over within 100 ms.
    EXPECT_EQ (stopped.getMagnitude (0, (int) (0.2 * sampleRate), 4800), 0.0f);
    // The stop is a short fade, not a cut.
    juce::AudioBuffer<float> aroundStop (1, 4800);
    aroundStop.copyFrom (0, 0, stopped, 0, (int) (0.09 * sampleRate), 4800);
    EXPECT_LT (audiotest::largestBend (aroundStop, 0), 0.01f);

    sampler->reset();
    sampler->setSoundOpenEnded (0, true);
    auto ringing = renderPlugin (*sampler, 0.5, { noteOn (0.0, 69), noteOff (0.1, 69) });
    // The one-second sample still has sound left here, so an open-ended note keeps close to its
    // amplitude of 0.5 despite the note-off.
    EXPECT_GT (ringing.getMagnitude (0, (int) (0.2 * sampleRate), 4800), 0.4f);
}

TEST_F (SamplerPluginTest, SoundsChangeWhileItPlays)
{
    writeSineWav (otherWav.getFile(), 1000.0, 48000.0);
    sampler->baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    auto first = renderPlugin (*sampler, 0.2, { noteOn (0.0, 69) });

    // New media for the sounding slot: the old voice fades, the next note plays the new file.
    sampler->setSoundMedia (0, otherWav.getFile().getFullPathName());
    sampler->setSoundName (0, "Other");
    auto second = renderPlugin (*sampler, 0.3, { noteOn (0.05, 69) });

    // The note starts at 0.05 s, which is sample 2400, just where the measurement begins. The band
    // leaves out the old 440 Hz tone.
    EXPECT_NEAR (frequencyOf (second, 800.0, 1200.0), 1000.0, 0.5);
    EXPECT_EQ (sampler->getSoundName (0), "Other");
    EXPECT_EQ (sampler->getSoundFile (0), otherWav.getFile());
}

TEST_F (SamplerPluginTest, UnreadableFileIsReportedAndStaysSilent)
{
    juce::TemporaryFile junk (".wav");
    junk.getFile().replaceWithText ("not audio");
    const auto error = sampler->addSound (junk.getFile().getFullPathName(), "Junk", 0.0, 0.0, 0.0f);
    EXPECT_TRUE (error.isNotEmpty());
    // A file that fails to load still takes a slot, next to the one from SetUp().
    EXPECT_EQ (sampler->getNumSounds(), 2);

    // Moves the good sound away from note 69, so only the unreadable one could answer it.
    sampler->setSoundParams (0, 69, 0, 10);
    sampler->setSoundParams (1, 69, 0, 127);
    EXPECT_EQ (audiotest::peakAbs (renderPlugin (*sampler, 0.2, { noteOn (0.0, 69) })), 0.0f);
}

TEST_F (SamplerPluginTest, StateRoundTripRestoresTheSounds)
{
    // These values differ from those of SetUp(), so a property missing from the saved state shows
    // up below.
    sampler->setSoundGains (0, 3.5f, 0.25f);
    sampler->setSoundOpenEnded (0, true);
    sampler->setSoundParams (0, 64, 60, 70);
    sampler->setSoundExcerpt (0, 0.1, 0.5);

    auto restored = restoreCopy<SamplerPlugin> (*sampler);
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->getNumSounds(), 1);
    EXPECT_EQ (restored->getSoundName (0), "Tone");
    EXPECT_EQ (restored->getKeyNote (0), 64);
    EXPECT_EQ (restored->getMinKey (0), 60);
    EXPECT_EQ (restored->getMaxKey (0), 70);
    EXPECT_FLOAT_EQ (restored->getSoundGainDb (0), 3.5f);
    EXPECT_FLOAT_EQ (restored->getSoundPan (0), 0.25f);
    EXPECT_TRUE (restored->isSoundOpenEnded (0));
    EXPECT_DOUBLE_EQ (restored->getSoundLength (0), 0.5);

    auto out = renderPlugin (*restored, 0.3, { noteOn (0.0, 64) });
    // Note 64 is now the key note, so the tone sounds at its recorded 440 Hz. The 0.3 s render
    // fits in the 0.5 s excerpt.
    EXPECT_NEAR (frequencyOf (out, 400.0, 480.0), 440.0, 0.5);
}

TEST_F (SamplerPluginTest, SetterValuesAreClamped)
{
    sampler->setSoundGains (0, 90.0f, -3.0f);
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (0), 48.0f);
    EXPECT_FLOAT_EQ (sampler->getSoundPan (0), -1.0f);

    sampler->setSoundParams (0, 200, 90, 10);
    EXPECT_EQ (sampler->getKeyNote (0), 127);
    // The limits were given as 90 and 10, so the setter has to put them in order.
    EXPECT_EQ (sampler->getMinKey (0), 10);
    EXPECT_EQ (sampler->getMaxKey (0), 90);

    // Out-of-range slots change nothing.
    sampler->setSoundGains (5, 0.0f, 0.0f);
    EXPECT_EQ (sampler->getNumSounds(), 1);
}

TEST_F (SamplerPluginTest, EditsWhileTheAudioThreadPlaysAreSafe)
{
    writeSineWav (otherWav.getFile(), 1000.0, 48000.0);
    // The thread below calls applyToBuffer() directly, so the plugin is initialised before it
    // starts.
    sampler->baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    std::atomic<bool> done { false };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            MidiMessageArray midi;
            int n = 0;

            while (! done)
            {
                midi.clear();

                // A new note every fourth block keeps voices starting while their sound is being
                // replaced.
                if (++n % 4 == 0)
                    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 69, 1.0f), 0.0);

                PluginRenderContext rc;
                rc.destBuffer = &block;
                rc.bufferNumSamples = blockSize;
                rc.bufferForMidiMessages = &midi;
                sampler->applyToBuffer (rc);
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        sampler->setSoundMedia (0, (i % 2 == 0 ? otherWav : tempWav).getFile().getFullPathName());
        sampler->setSoundGains (0, (float) (i % 12) - 6.0f, 0.0f);

        // Adds at 0, 20, 40 and removes at 10, 30, 50, so slot 1 exists at each removal and the
        // list does not grow. Slot 0 is never removed.
        if (i % 20 == 0)
            sampler->addSound (tempWav.getFile().getFullPathName(), "More", 0.0, 0.0, 0.0f);
        else if (i % 20 == 10)
            sampler->removeSound (1);
    }

    done = true;
    audio.join();
    EXPECT_GE (sampler->getNumSounds(), 1);
}

TEST_F (SamplerPluginTest, AnExcerptCutMidWaveEndsWithoutAClick)
{
    // At 440 Hz, 0.1003 s is 44.132 cycles, where the sine stands at about 0.37. A bare cut would
    // jump from there to zero.
    sampler->setSoundExcerpt (0, 0.0, 0.1003); // ends away from a zero crossing
    auto out = renderPlugin (*sampler, 0.3, { noteOn (0.0, 69) });
    juce::AudioBuffer<float> aroundEnd (1, 2400);
    aroundEnd.copyFrom (0, 0, out, 0, (int) (0.09 * sampleRate), 2400);
    EXPECT_LT (audiotest::largestBend (aroundEnd, 0), 0.01f);
    // From 0.11 s on there must be silence, which leaves the fade less than 10 ms.
    EXPECT_EQ (out.getMagnitude (0, (int) (0.11 * sampleRate), 4800), 0.0f);
}
