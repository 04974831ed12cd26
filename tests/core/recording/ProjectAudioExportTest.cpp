/*
 * Renders projects to audio files with ProjectAudioExport and checks the files as well as the
 * state the project is left in. Most tests build a small project, describe the target with
 * settingsFor, run the job through exportNow and read the result back with readAudio or SoX. Tests
 * that need to act in the middle of a render use the job directly: start, then renderFor for a
 * part, then cancel, run to the end or destruction. While a job is under way it holds the
 * project's playback and clock, so the tests also check that both are given back.
 */
#include "support/ProjectTestHelpers.h"
#include "support/AudioFileTestHelpers.h"
#include "support/SoxHelpers.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "base/AtomicFileWrite.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "core/host/KalvoEngine.h"
#include "core/recording/ProjectAudioExport.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

constexpr double testRate = 48000.0;
// About -40 dB. It serves both as the level for finding onsets and as the line between heard and
// not heard.
constexpr float soundThreshold = 0.01f;

/** A folder of its own for the files of one test. */
struct ExportFolder
{
    juce::File folder = juce::File::createTempFile ("kalvo_export");
    ExportFolder() { folder.createDirectory(); }
    // Removes whatever a test left behind, so a failed assertion that returns early leaves no
    // files on the disk.
    ~ExportFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    // Counts files of whatever name, so a leftover temporary file shows up as one too many.
    int countFiles() const { return folder.getNumberOfChildFiles (juce::File::findFiles); }
};

using LiveProject = test::LiveClockProject;

// The default 16 beats last 8 s at 120 BPM, which is 384000 samples at testRate.
AudioExportSettings settingsFor (const juce::File& target, AudioExportFormat format = AudioExportFormat::wav32Float,
                                 double sampleRate = testRate, double beats = 16.0)
{
    AudioExportSettings s;
    s.target = target;
    s.format = format;
    s.sampleRate = sampleRate;
    s.lengthBeats = beats;
    return s;
}

// A file that is missing or cannot be decoded gives an empty buffer and leaves sampleRate
// untouched, so callers should set it beforehand and check the sample count.
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;

    if (reader == nullptr)
        return audio;

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return audio;
}

bool exportNow (KalvoProject& project, const AudioExportSettings& settings, juce::String* error = nullptr)
{
    // The one project fills three constructor parameters. The job lives only for this call, so its
    // error text has to be copied out before returning.
    ProjectAudioExport job (project, project, project, settings);
    const auto ok = job.run();

    if (error != nullptr)
        *error = job.getError();

    return ok;
}

// Turns onset times into sample indices, so that two renders can be compared exactly. It assumes
// audio at testRate; rounding keeps a time that falls a hair below a sample, such as 11999.9999,
// from being cut to the one before.
std::vector<int> onsetSamples (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> samples;

    for (auto seconds : test::findOnsets (audio, testRate, soundThreshold))
        samples.push_back ((int) std::lround (seconds * testRate));

    return samples;
}

} // namespace

//==============================================================================
TEST (ProjectAudioExport, FourBarsAtOneTwentyAreEightSecondsInEveryFormatAndSoxReadsThem)
{
    struct Case
    {
        AudioExportFormat format;
        double sampleRate;
        const char* soxType;
        const char* soxBits;
        const char* soxEncoding;
    };

    // The rates differ between the rows as well, so a job that ignored the requested rate would
    // fail on the length or on the header.
    const Case cases[] = {
        { AudioExportFormat::wav16, 44100.0, "wav", "16", "Signed Integer PCM" },
        { AudioExportFormat::wav24, 48000.0, "wav", "24", "Signed Integer PCM" },
        { AudioExportFormat::wav32Float, 96000.0, "wav", "32", "Floating Point PCM" },
        { AudioExportFormat::flac16, 48000.0, "flac", "16", "FLAC" },
        { AudioExportFormat::flac24, 88200.0, "flac", "24", "FLAC" },
    };

    LiveProject p;
    auto& project = *p.project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    ASSERT_NE (test::addPatternVoice (project, mixer, { 0.0, 2.0 }, 60, 0), nullptr);
    ExportFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getAudioExportFormatName (c.format));
        // The format's number keeps the names apart: three cases are WAV files and two are FLAC,
        // and with a shared name they would overwrite each other and upset the file count at the
        // end.
        const auto file =
            folder.file ("song " + juce::String ((int) c.format) + getAudioExportFileExtension (c.format));
        juce::String error;
        ASSERT_TRUE (exportNow (project, settingsFor (file, c.format, c.sampleRate), &error)) << error;

        // 4 bars of 4 beats at 120 BPM, from bar 1.
        const auto expectedSamples = (juce::int64) std::llround (8.0 * c.sampleRate);
        // The length is counted in samples, so being one off fails: 8 s are 352800 samples at
        // 44100 Hz and 705600 at 88200 Hz.
        EXPECT_EQ (test::soxInfo (file, "-s"), juce::String (expectedSamples));
        EXPECT_EQ (test::soxInfo (file, "-r"), juce::String ((int) c.sampleRate));
        EXPECT_EQ (test::soxInfo (file, "-c"), "2");
        EXPECT_EQ (test::soxInfo (file, "-t"), c.soxType);
        EXPECT_EQ (test::soxInfo (file, "-b"), c.soxBits);
        EXPECT_EQ (test::soxInfo (file, "-e"), c.soxEncoding);

        const auto frames = test::readWithSox (file);
        ASSERT_EQ ((juce::int64) frames.size(), expectedSamples);
        float peak = 0.0f;

        for (const auto& frame : frames)
            for (auto v : frame)
                peak = std::max (peak, std::abs (v));

        // Length and header would also be right for a silent file, hence the look at the level.
        EXPECT_GT (peak, 0.05f) << "the export holds the synth";
    }

    EXPECT_EQ (folder.countFiles(), (int) std::size (cases)) << "no temporary file is left behind";
    EXPECT_FALSE (project.isPlaying());
    EXPECT_FALSE (project.isRenderingOffline());
    EXPECT_FALSE (project.getClock().isDrivenByOwner()) << "the clock has its thread back";
}

TEST (ProjectAudioExport, OnsetsMatchTheOfflineRenderToTheSample)
{
    const std::initializer_list<double> beats { 0.5, 1.5, 3.0 };

    // The reference: the offline render the tests use, with the clock driven by the test.
    test::ManualClockProject reference;
    KalvoEngine::registerBuiltInPluginTypes (*reference.engine);
    {
        auto* mixer = reference.project->addNode (std::make_unique<MixerNode>());
        ASSERT_NE (test::addPatternVoice (*reference.project, mixer, beats, 57, 0), nullptr);
    }
    // These 8 seconds match the 16 beats that settingsFor asks for by default, so both renders
    // cover the same loops.
    const auto expected = onsetSamples (test::renderProject (reference, 8.0));

    LiveProject p;
    auto* mixer = p.project->addNode (std::make_unique<MixerNode>());
    ASSERT_NE (test::addPatternVoice (*p.project, mixer, beats, 57, 0), nullptr);
    ExportFolder folder;
    const auto file = folder.file ("take.wav");
    ASSERT_TRUE (exportNow (*p.project, settingsFor (file)));

    double rate = 0.0;
    const auto exported = readAudio (file, &rate);
    EXPECT_EQ (rate, testRate);
    ASSERT_EQ (exported.getNumSamples(), (int) (8.0 * testRate));

    // Three notes per 2-second loop, four loops: 0.25, 0.75 and 1.5 s into each.
    ASSERT_EQ (expected.size(), 12u);
    // Compared as whole sample indices with no tolerance, so a shift of a single sample fails.
    EXPECT_EQ (onsetSamples (exported), expected);
    // Half a beat is 0.25 s, or sample 12000; the 48 samples allowed are 1 ms. This guards against
    // both renders being wrong in the same way.
    EXPECT_NEAR (expected.front(), 0.25 * testRate, 48) << "the first note starts half a beat in";
}

TEST (ProjectAudioExport, ACancelledOrFailedExportLeavesNoFileAndKeepsTheOlderOne)
{
    enum class End
    {
        cancel,
        // Has no branch in the loop below: the job simply goes out of scope while it is still
        // rendering.
        destroy,
        diskFull
    };

    struct Case
    {
        const char* name;
        End end;
        bool olderFile;
    };

    const Case cases[] = {
        { "cancel", End::cancel, false },
        { "cancel over an older file", End::cancel, true },
        { "closed half-way", End::destroy, true },
        { "the disk refuses the file", End::diskFull, true },
    };

    LiveProject p;
    auto* mixer = p.project->addNode (std::make_unique<MixerNode>());
    ASSERT_NE (test::addPatternVoice (*p.project, mixer, { 0.0 }, 60, 0), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ExportFolder folder;
        const auto file = folder.file ("mix.wav");

        if (c.olderFile)
        {
            ASSERT_TRUE (file.replaceWithText ("older take"));
        }

        {
            // Declared before the job and therefore destroyed after it, so the fault stays in
            // place until the job is gone.
            std::unique_ptr<ScopedAtomicWriteFault> fault;

            if (c.end == End::diskFull)
                fault = std::make_unique<ScopedAtomicWriteFault> (AtomicWriteStep::replaceTarget);

            // 64 beats are 32 s of audio, long enough for the job to be still partway after the
            // renderFor call below.
            ProjectAudioExport job (*p.project, *p.project, *p.project,
                                    settingsFor (file, AudioExportFormat::wav24, testRate, 64.0));
            ASSERT_TRUE (job.start());
            EXPECT_EQ (job.renderFor (1.0), ProjectAudioExport::State::rendering);
            EXPECT_GT (job.getProgress(), 0.0);
            EXPECT_LT (job.getProgress(), 1.0);
            EXPECT_TRUE (p.project->isRenderingOffline());

            if (c.end == End::cancel)
            {
                job.cancel();
                EXPECT_EQ (job.getState(), ProjectAudioExport::State::cancelled);
            }
            else if (c.end == End::diskFull)
            {
                // run() carries on from the part already rendered. The fault is set on the step
                // that replaces the target, so the older file is still there when the export
                // fails.
                EXPECT_FALSE (job.run());
                EXPECT_EQ (job.getState(), ProjectAudioExport::State::failed);
                EXPECT_TRUE (job.getError().contains ("replace the previous file")) << job.getError();
            }
        }

        // Checked outside the block, after the job's destructor has run; in the "closed half-way"
        // case nothing else ends the render. One file means the older take alone, without a
        // temporary file beside it.
        EXPECT_EQ (folder.countFiles(), c.olderFile ? 1 : 0);

        if (c.olderFile)
        {
            EXPECT_EQ (file.loadFileAsString(), "older take");
        }

        EXPECT_FALSE (p.project->isRenderingOffline());
        EXPECT_FALSE (p.project->isPlaying());
    }
}

TEST (ProjectAudioExport, ASelectedNodeExportsOnlyItsOwnSound)
{
    LiveProject p;
    auto& project = *p.project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    // The first synth plays at 0 s and 2 s, the second at 1 s and 3 s.
    auto* first = test::addPatternVoice (project, mixer, { 0.0 }, 60, 0);
    auto* second = test::addPatternVoice (project, mixer, { 2.0 }, 67, 1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ExportFolder folder;

    struct Case
    {
        const char* name;
        // Empty means the whole project, not an empty selection.
        juce::Array<juce::Uuid> nodes;
        bool firstHeard, secondHeard;
    };

    // The whole project comes last once more to show that exporting a selection leaves no node
    // silenced.
    const Case cases[] = {
        { "whole project", {}, true, true },
        { "first synth", { first->getId() }, true, false },
        { "second synth", { second->getId() }, false, true },
        { "both synths", { first->getId(), second->getId() }, true, true },
        { "whole project again", {}, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All cases write to the same name, so each export after the first also has to replace the
        // previous file.
        auto settings = settingsFor (folder.file ("part.wav"), AudioExportFormat::wav32Float, testRate, 8.0);
        settings.nodeIds = c.nodes;
        ASSERT_TRUE (exportNow (project, settings));
        const auto audio = readAudio (settings.target);

        // Each window opens on a note of one synth: the first at 0 s, the second at 1 s. Comparing
        // with the expected flag catches a missing synth as well as one that leaks in.
        EXPECT_EQ (test::peakBetween (audio, 0.0, 0.4) > soundThreshold, c.firstHeard);
        EXPECT_EQ (test::peakBetween (audio, 1.0, 1.4) > soundThreshold, c.secondHeard);
    }

    // A selection without a sound of its own (the Mixer) is refused with a reason.
    auto settings = settingsFor (folder.file ("mixer.wav"));
    settings.nodeIds = { mixer->getId() };
    juce::String error;
    EXPECT_FALSE (exportNow (project, settings, &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (settings.target.exists());
}

TEST (ProjectAudioExport, TheMasteringChainShapesTheExportOnlyWhileItIsOn)
{
    LiveProject p;
    auto& project = *p.project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    ASSERT_NE (test::addPatternVoice (project, mixer, { 0.0, 1.0, 2.0, 3.0 }, 60, 0), nullptr);
    project.ensureMasterTrack();
    auto* chain = project.getMasteringChain();
    ASSERT_NE (chain, nullptr);
    ExportFolder folder;

    // Exports with the chain on or bypassed and returns the level of the left channel. The input
    // gain is set to the same -12 dB both times, so the bypass is the one setting that differs.
    const auto exportedRms = [&] (bool chainOn)
    {
        auto state = chain->getState();
        state.globalBypassed = ! chainOn;
        state.inputGainDb = -12.0f;
        chain->setState (state);
        const auto file = folder.file (chainOn ? "on.wav" : "off.wav");
        EXPECT_TRUE (exportNow (project, settingsFor (file, AudioExportFormat::wav32Float, testRate, 8.0)));
        const auto audio = readAudio (file);
        return audio.getRMSLevel (0, 0, audio.getNumSamples());
    };

    const auto off = exportedRms (false);
    const auto on = exportedRms (true);
    // Without sound in the first export, the ratio below would mean nothing or divide by zero.
    ASSERT_GT (off, 0.001f);
    // A gain of -12 dB alone makes the ratio about 0.25; the limit of -6 dB, a ratio of about 0.5,
    // leaves room for what the rest of the chain does to the level.
    EXPECT_LT (juce::Decibels::gainToDecibels (on / off), -6.0f)
        << "the chain's input gain is heard only while it is on";
}

TEST (ProjectAudioExport, TheMetronomeAndPlayRequestsStayOutOfTheExport)
{
    LiveProject p;
    auto& project = *p.project;
    auto& metronome = project.getMetronome();
    metronome.setEnabled (true);
    // Prepared at the rate of the export, so a click that got through would really be rendered.
    metronome.prepare (testRate);
    ExportFolder folder;
    const auto file = folder.file ("quiet.wav");

    ProjectAudioExport job (project, project, project,
                            settingsFor (file, AudioExportFormat::wav32Float, testRate, 8.0));
    ASSERT_TRUE (job.start());
    // Brings the job into the middle of its render, so the requests below meet an export under
    // way.
    job.renderFor (1.0);

    // A key, an OSC message or a Link peer asking to play, stop or rewind changes nothing now.
    project.play();
    project.rewind();
    project.stop();
    EXPECT_TRUE (project.isPlaying()) << "the export's own playback goes on";
    EXPECT_TRUE (project.getClock().isDrivenByOwner());

    ASSERT_TRUE (job.run());
    const auto audio = readAudio (file);
    // The 8 beats still give 4 s, or 192000 samples, so the rewind and stop requests neither
    // shortened nor lengthened the file.
    EXPECT_EQ (audio.getNumSamples(), (int) (4.0 * testRate));
    // The project has no nodes that play, so exact silence can be demanded rather than a
    // threshold.
    EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f) << "no click in an empty project's export";
    EXPECT_TRUE (metronome.isEnabled()) << "the metronome is back on after the export";
    EXPECT_FALSE (project.isPlaying());
}

TEST (ProjectAudioExport, TheSongLengthIsTheArrangementWhileOnePlays)
{
    LiveProject p;
    auto& project = *p.project;
    EXPECT_EQ (ProjectAudioExport::findSongLengthBeats (project), 0.0) << "no song: the user chooses";

    auto& arrangement = project.getArrangement();
    arrangement.enabled = true;

    for (int bars : { 4, 8 })
    {
        ArrangementSection section;
        section.lengthBars = bars;
        arrangement.sections.push_back (section);
    }

    // 4 and 8 bars make 12, and 12 bars of 4 beats are 48.
    EXPECT_EQ (ProjectAudioExport::findSongLengthBeats (project), 48.0);
    // The sections stay in the list, so it is the flag that decides and not whether there are any.
    arrangement.enabled = false;
    EXPECT_EQ (ProjectAudioExport::findSongLengthBeats (project), 0.0);
}

} // namespace kalvo
