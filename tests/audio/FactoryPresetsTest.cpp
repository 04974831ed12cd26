/*
 * Loads the presets, kits and defaults of the built-in plugins, renders notes through them and
 * checks that the sound is finite, audible and below full scale. Where a plugin has its own patch
 * format, the preset must also come out equal after saving it and loading it into a second
 * instance. Single values are compared as well, to catch rows or columns that got mixed up. The
 * drum sampler tests work on generated WAV files in a temporary folder, which ScopedFactoryContent
 * sets up and removes.
 */
#include "InstrumentTestHelpers.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "base/FactoryResources.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"
#include "support/ChildProcessHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;
namespace helpers = kalvo::InternalPluginHelpers;

namespace
{
struct FactoryPresetsTest : public ::testing::Test, public InstrumentFixture
{
    /** A note and then a triad, each at full velocity, with time to ring out. */
    static std::vector<TimedMessage> noteThenTriad()
    {
        // The last note ends at 1.4 s and the renders last 3.5 or 4 s, so release and effect tails
        // are part of what gets checked.
        return { noteOn (0.0, 57), noteOff (0.5, 57), noteOn (0.6, 60),  noteOn (0.6, 64),
                 noteOn (0.6, 67), noteOff (1.4, 60), noteOff (1.4, 64), noteOff (1.4, 67) };
    }

    static void expectHealthySound (const juce::AudioBuffer<float>& out, const juce::String& what)
    {
        EXPECT_TRUE (allFinite (out)) << what;
        // The peak must lie between 0.01, which is -40 dBFS, and 1.0. The label names the preset,
        // since the loops call this for many of them.
        EXPECT_GT (peakOf (out), 0.01f) << what << " is silent";
        EXPECT_LT (peakOf (out), 1.0f) << what << " clips";
    }
};

/** A content folder of its own, with the probe file and the drum sampler's kit, for one test. */
struct ScopedFactoryContent
{
    // The member initialisers have run by now, so the folder is chosen and both environment
    // variables point into it. The reset comes last, when the files are in place.
    ScopedFactoryContent()
    {
        folder.getChildFile ("marzel_drums").createDirectory();
        folder.getChildFile ("tmp").createDirectory();
        writeWav (folder.getChildFile (resources::probeFilePath), 220.0, 0.1);

        // These names have underscores where the sampler's names have spaces: "Closed_HH.wav" is
        // loaded as "Closed HH".
        for (auto* name : { "Kick", "Snare", "Closed_HH", "Open_HH", "Clap", "Low_Tom", "Crash", "Ride" })
            writeWav (folder.getChildFile ("marzel_drums").getChildFile (juce::String (name) + ".wav"), 100.0, 0.25);

        resources::resetForTesting();
    }

    ~ScopedFactoryContent()
    {
        // Both variables are still set here, because members are destroyed only after this body
        // has run.
        resources::resetForTesting();
        folder.deleteRecursively();
    }

    static void writeWav (const juce::File& file, double hz, double seconds)
    {
        file.getParentDirectory().createDirectory();
        // One channel at 44.1 kHz: 0.25 s gives 11025 frames.
        juce::AudioBuffer<float> audio (1, (int) (44100 * seconds));

        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0));

        juce::WavAudioFormat wav;
        // The writer takes over the stream and completes the file when it is destroyed at the end
        // of this function, so callers find a finished WAV.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // Must stay the first member, since the two variables below are built from its path. It is
    // only a path at this point; the constructor creates the directories.
    juce::File folder = juce::File::createTempFile ("kalvo_factory");
    ScopedEnvironmentVariable variable { "KALVO_RESOURCES_DIR", folder.getFullPathName() };
    // The kit's copies go to a temporary folder of this test's own: other test
    // processes write their kits, of other content, into the shared one.
    ScopedEnvironmentVariable temporaryFolder { "TMPDIR", folder.getChildFile ("tmp").getFullPathName() };
};
}

TEST_F (FactoryPresetsTest, EveryTaboraPresetSoundsCleanlyAndSurvivesSaveAndLoad)
{
    ASSERT_EQ (helpers::getNumTaboraPresets(), 12);

    for (int i = 0; i < helpers::getNumTaboraPresets(); ++i)
    {
        // A new instance for each row, so that no setting of the preset before it can hide a
        // missing column.
        auto synth = create<TaboraPlugin>();
        helpers::applyTaboraPreset (*synth, i);
        expectHealthySound (renderPlugin (*synth, 3.5, noteThenTriad()), helpers::getTaboraPresetName (i));

        auto restored = create<TaboraPlugin>();
        // Saving the restored plugin again and comparing the two trees covers every saved value
        // without listing them.
        restored->fromValueTree (synth->toValueTree());
        EXPECT_TRUE (restored->toValueTree().isEquivalentTo (synth->toValueTree())) << helpers::getTaboraPresetName (i);
    }

    EXPECT_EQ (helpers::getTaboraPresetName (0), "Morphscape");
    EXPECT_EQ (helpers::getTaboraPresetName (11), "Sub Wobble");
    EXPECT_EQ (helpers::getTaboraPresetName (12), "");
}

TEST_F (FactoryPresetsTest, TaboraRowsWriteParametersAndFields)
{
    auto synth = create<TaboraPlugin>();
    helpers::applyTaboraPreset (*synth, 2); // Warm Bass
    EXPECT_EQ (synth->osc1Wavetable.load(), 5);
    EXPECT_FLOAT_EQ (synth->osc2Tune.load(), -12.0f);
    EXPECT_FLOAT_EQ (synth->getAutomatableParameterByID ("filterFreq")->getCurrentValue(), 800.0f);
    EXPECT_EQ (synth->numVoices.load(), 1);
    EXPECT_FLOAT_EQ (synth->outputTrim.load(), TaboraPlugin::defaultOutputTrim); // not a preset column

    // The expected first wavetable of each row, in table order; entry 2 is the 5 already seen for
    // Warm Bass. The same synth is used throughout, so each row also has to overwrite the one
    // before it.
    const int wavetables[] = { 0, 3, 5, 4, 7, 3, 6, 1, 6, 2, 4, 0 };

    for (int i = 0; i < 12; ++i)
    {
        helpers::applyTaboraPreset (*synth, i);
        EXPECT_EQ (synth->osc1Wavetable.load(), wavetables[i]) << i;
    }

    // Row 11 left wavetable 0, and a row that does not exist must not change that.
    helpers::applyTaboraPreset (*synth, 12); // out of the table: nothing
    EXPECT_EQ (synth->osc1Wavetable.load(), 0);
}

TEST_F (FactoryPresetsTest, RandomTaboraPresetIsOneOfTheRows)
{
    auto synth = create<TaboraPlugin>();
    helpers::loadRandomTaboraPreset (*synth);
    const auto loaded = synth->toValueTree();
    bool found = false;

    // The choice is random, so the loaded patch is compared with each row in turn; whichever row
    // was picked, exactly that patch has to turn up.
    for (int i = 0; i < helpers::getNumTaboraPresets(); ++i)
    {
        auto reference = create<TaboraPlugin>();
        helpers::applyTaboraPreset (*reference, i);
        found = found || reference->toValueTree().isEquivalentTo (loaded);
    }

    EXPECT_TRUE (found);
}

TEST_F (FactoryPresetsTest, EveryLirunePresetSingsCleanlyAndSurvivesSaveAndLoad)
{
    ASSERT_EQ (helpers::getNumLirunePresets(), 12);

    for (int i = 0; i < helpers::getNumLirunePresets(); ++i)
    {
        auto voice = create<LirunePlugin>();
        helpers::applyLirunePreset (*voice, i, 0);
        expectHealthySound (renderPlugin (*voice, 4.0, noteThenTriad()), helpers::getLirunePresetName (i));

        auto restored = create<LirunePlugin>();
        restored->fromValueTree (voice->toValueTree());
        EXPECT_TRUE (restored->toValueTree().isEquivalentTo (voice->toValueTree())) << helpers::getLirunePresetName (i);
    }
}

TEST_F (FactoryPresetsTest, LirunePresetSetsItsLyricIntoTheChosenState)
{
    auto voice = create<LirunePlugin>();
    // A new plugin starts with one lyric state, so two more make index 2 valid.
    voice->addLyricState();
    voice->addLyricState();
    helpers::applyLirunePreset (*voice, 10, 2); // Vowel Drone
    EXPECT_EQ (voice->getLyricStateText (2), "ah_");
    // State 0 must keep its text, because the preset's lyric goes only into the state that was
    // passed in.
    EXPECT_EQ (voice->getLyricStateText (0), "la la la");
    EXPECT_EQ (voice->voiceType.load(), 1);

    // The second preset lands on top of the first, so its lyric and parameters have to replace
    // what was there.
    helpers::applyLirunePreset (*voice, 5, 0); // Robot
    EXPECT_EQ (voice->getLyricStateText (0), "[aa] [iy] [uw] [eh] [ao]");
    EXPECT_FLOAT_EQ (voice->getAutomatableParameterByID ("phonemeSpeed")->getCurrentValue(), 2.0f);
    EXPECT_FLOAT_EQ (voice->getAutomatableParameterByID ("masterLevel")->getCurrentValue(), 0.8f);
}

TEST_F (FactoryPresetsTest, EveryQuadrelPresetSoundsCleanly)
{
    ASSERT_EQ (helpers::getNumQuadrelPresets(), 10);

    for (int i = 0; i < helpers::getNumQuadrelPresets(); ++i)
    {
        auto synth = create<engine::FourOscPlugin>();
        helpers::applyQuadrelPreset (*synth, i);
        expectHealthySound (renderPlugin (*synth, 4.0, noteThenTriad()), helpers::getQuadrelPresetName (i));
    }

    auto pluck = create<engine::FourOscPlugin>();
    // Index 1 is the second oscillator, while parameter ids count from 1: "fineTune2" belongs to
    // the same one.
    helpers::applyQuadrelPreset (*pluck, 0);
    EXPECT_EQ (pluck->oscParams[1]->waveShapeValue.get(), 3);
    EXPECT_FLOAT_EQ (pluck->getAutomatableParameterByID ("fineTune2")->getCurrentValue(), 8.0f);
    EXPECT_FLOAT_EQ (pluck->getAutomatableParameterByID ("filterFreq")->getCurrentValue(), 85.0f);
    EXPECT_EQ (pluck->voicesValue.get(), 8);
}

TEST_F (FactoryPresetsTest, EveryDromkoKitHitsCleanlyAndSurvivesSaveAndLoad)
{
    ASSERT_EQ (helpers::getNumDromkoKits(), 8);

    for (int i = 0; i < helpers::getNumDromkoKits(); ++i)
    {
        auto drums = create<DromkoPlugin>();
        helpers::applyDromkoKitPreset (*drums, i);
        std::vector<TimedMessage> beat;

        // One hit every 0.25 s, from 0 to 1.75 s, lets each channel be heard on its own. The three
        // hits together at 2.5 s then test the sum against full scale.
        for (int c = 0; c < DromkoPlugin::numChannels; ++c)
            beat.push_back (noteOn (0.25 * c, DromkoPlugin::channelNotes[(size_t) c], 1.0f));

        beat.push_back (noteOn (2.5, 36, 1.0f)); // kick, snare and hat together
        beat.push_back (noteOn (2.5, 38, 1.0f));
        beat.push_back (noteOn (2.5, 42, 1.0f));
        expectHealthySound (renderPlugin (*drums, 5.0, beat), helpers::getDromkoKitName (i));

        auto restored = create<DromkoPlugin>();
        restored->fromValueTree (drums->toValueTree());
        EXPECT_TRUE (restored->toValueTree().isEquivalentTo (drums->toValueTree())) << helpers::getDromkoKitName (i);
    }
}

TEST_F (FactoryPresetsTest, DromkoKitRenamesChannelsButNotTheirParameters)
{
    auto drums = create<DromkoPlugin>();
    helpers::applyDromkoKitPreset (*drums, 7); // Electro
    EXPECT_EQ (drums->channels[4].name, "Zap");
    EXPECT_EQ (drums->channels[7].name, "Blip");
    // The channel shows "Zap", but the parameter is still called after "Clap": a kit changes the
    // channel's name only.
    EXPECT_EQ (drums->getAutomatableParameterByID ("ch5Level")->getParameterName(), "5 Clap Level");

    // Loaded over the Electro kit, so the names must be written back too. The master level becomes
    // 0.6, not the 0.8 of a newly created plugin.
    helpers::loadDefaultDromkoKit (*drums);
    EXPECT_EQ (drums->channels[4].name, "Clap");
    EXPECT_FLOAT_EQ (drums->getAutomatableParameterByID ("masterLevel")->getCurrentValue(), 0.6f);
    EXPECT_FLOAT_EQ (drums->getAutomatableParameterByID ("ch2Tune")->getCurrentValue(), 7.0f);
    EXPECT_FLOAT_EQ (drums->channels[6].noiseColor.load(), 12000.0f);
    EXPECT_FLOAT_EQ (drums->channels[0].drive.load(), 0.3f);
}

TEST_F (FactoryPresetsTest, EveryEffectWithItsDefaultsProcessesCleanly)
{
    struct Case
    {
        const char* type;
        const char* pluginType;
    };
    const Case cases[] = {
        { "reverb", engine::ReverbPlugin::xmlTypeName }, { "delay", engine::DelayPlugin::xmlTypeName },
        { "eq", engine::EqualiserPlugin::xmlTypeName },  { "compressor", engine::CompressorPlugin::xmlTypeName },
        { "chorus", engine::ChorusPlugin::xmlTypeName }, { "phaser", engine::PhaserPlugin::xmlTypeName },
        { "filter", engine::LowPassPlugin::xmlTypeName }
    };

    for (const auto& c : cases)
    {
        auto effect = edit->getPluginCache().createNewPlugin (c.pluginType, {});
        ASSERT_NE (effect, nullptr) << c.type;
        // Picks the settings by the id, so id and plugin class in the table must belong together.
        helpers::configureInternalEffectDefaults (effect.get(), c.type);
        auto out = renderPlugin (*effect, 1.0, {}, engine::stocktest::sineInput (440.0, 0.25f)); // -12 dBFS
        expectHealthySound (out, c.type);
    }

    auto delay = create<engine::DelayPlugin>();
    helpers::configureInternalEffectDefaults (delay.get(), "delay");
    EXPECT_EQ (delay->lengthMs.get(), 375);
    EXPECT_FLOAT_EQ (delay->feedbackValue.get(), -10.0f);

    auto filter = create<engine::LowPassPlugin>();
    // Neither the plugin's configured default nor a value set by the helper, so it shows whether a
    // call touched the filter. It must survive the mismatched "reverb" call and turn into 5000
    // once the id is right.
    filter->frequencyValue = 900.0f;
    helpers::configureInternalEffectDefaults (filter.get(), "reverb"); // another class: left alone
    // A null plugin must be accepted and do nothing.
    helpers::configureInternalEffectDefaults (nullptr, "reverb");
    EXPECT_FLOAT_EQ (filter->frequencyValue.get(), 900.0f);
    helpers::configureInternalEffectDefaults (filter.get(), "filter");
    EXPECT_FLOAT_EQ (filter->frequencyValue.get(), 5000.0f);

    // The utility starts at unity: the signal passes unchanged.
    auto utility = create<UtilityPlugin>();
    helpers::configureInternalEffectDefaults (utility.get(), "utility");
    const auto input = engine::stocktest::sineInput (440.0, 0.25f);
    auto out = renderPlugin (*utility, 0.5, {}, input);
    // The input peak of 0.25 has to come out as 0.25, which would reveal a gain other than one.
    EXPECT_NEAR (peakOf (out), 0.25f, 0.001f);
}

TEST_F (FactoryPresetsTest, InternalTypeNamesAreExactAndLowerCase)
{
    EXPECT_FALSE (helpers::isInternalEffectType ("Reverb"));
    EXPECT_TRUE (helpers::isInternalEffectType ("utility"));
    // The drum synth is a plugin type but not an effect type, whereas "filter" passes as a plugin
    // type.
    EXPECT_FALSE (helpers::isInternalEffectType ("dromko"));
    EXPECT_TRUE (helpers::isInternalPluginType ("dromko"));
    EXPECT_TRUE (helpers::isInternalPluginType ("filter"));
    EXPECT_FALSE (helpers::isInternalPluginType ("4osc"));
}

TEST_F (FactoryPresetsTest, DrumSamplerGetsTheFactoryKitOnItsNotes)
{
    // Declared before the sampler: the kit must exist when it is loaded, and the sampler is gone
    // before the files are deleted.
    ScopedFactoryContent content;
    auto sampler = create<engine::SamplerPlugin>();
    helpers::loadDefaultMarzelKit (*sampler);
    ASSERT_EQ (sampler->getNumSounds(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (sampler->getSoundName (i), helpers::getMarzelSampleName (i));
        EXPECT_EQ (sampler->getKeyNote (i), helpers::getMarzelSampleNote (i));
        // Each sound answers to a single key, so neighbouring drums do not overlap.
        EXPECT_EQ (sampler->getMinKey (i), sampler->getMaxKey (i));
        EXPECT_FLOAT_EQ (sampler->getSoundGainDb (i), -6.0f);
        EXPECT_TRUE (sampler->getSoundFile (i).existsAsFile());
        // The length writeWav gave the drum files. The tolerance of 1 ms is about 44 frames.
        EXPECT_NEAR (sampler->getSoundLength (i), 0.25, 1.0e-3);
    }

    EXPECT_EQ (sampler->getSoundFile (2).getFileName(), "Closed HH.wav");
    // Note 45 is expected to trigger the Low Tom; this proves that the key mapping leads to sound
    // and not just to matching numbers.
    auto out = renderPlugin (*sampler, 0.3, { noteOn (0.0, 45, 1.0f) });
    expectHealthySound (out, "Low Tom");
}

TEST_F (FactoryPresetsTest, KitFileIsRewrittenWhenItsContentDiffersThoughItsSizeMatches)
{
    ScopedFactoryContent content;
    const auto factoryBytes = helpers::getMarzelFactorySample (0);
    ASSERT_GT (factoryBytes.getSize(), 100u);

    const auto file = helpers::writeMarzelKitFile (0);
    // A copy filled with one byte value has the same size but other content, so comparing sizes
    // alone would take the damaged file for a good one.
    juce::MemoryBlock damaged (factoryBytes);
    damaged.fillWith (0x55);
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

    helpers::writeMarzelKitFile (0);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_TRUE (onDisk == factoryBytes);

    // The same content is kept as it is.
    const auto written = file.getLastModificationTime();
    // Moves the time 10 s back, so a rewrite would show as a clear jump even where file times are
    // coarse. The next call finds equal content and has to leave the file alone.
    file.setLastModificationTime (written - juce::RelativeTime::seconds (10));
    helpers::writeMarzelKitFile (0);
    EXPECT_EQ (file.getLastModificationTime(), written - juce::RelativeTime::seconds (10));
}

TEST_F (FactoryPresetsTest, RelinkPointsSoundsBackAtFreshFactoryCopies)
{
    ScopedFactoryContent content;
    auto sampler = create<engine::SamplerPlugin>();
    helpers::loadDefaultMarzelKit (*sampler);
    // Spoils both the name and the file of sound 1. Relinking must restore the name and point at a
    // file that exists again.
    sampler->setSoundName (1, "renamed");
    sampler->getSoundFile (1).deleteFile();

    helpers::relinkMarzelFactorySamples (*sampler);
    EXPECT_EQ (sampler->getSoundName (1), "Snare");
    EXPECT_TRUE (sampler->getSoundFile (1).existsAsFile());
}
