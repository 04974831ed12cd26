#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "base/FactoryResources.h"
#include "composition/nodes/PortType.h"
#include "base/Logger.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "core/recording/ProjectAudioExport.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "mastering/AudioImport.h"
#include "mastering/LameMasteringCodec.h"
#include "mastering/MasteringController.h"
#include "ui/dialogs/WelcomeDialog.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The log lines written since the given length of the log file, flushed first. */
juce::StringArray logLinesSince (juce::int64 offset)
{
    Logger::instance().flush();
    const auto text = Logger::instance().getLogFile().loadFileAsString();
    return juce::StringArray::fromLines (text.substring ((int) std::min<juce::int64> (offset, text.length())));
}

juce::int64 logLength()
{
    Logger::instance().flush();
    return Logger::instance().getLogFile().getSize();
}

/** Levels of a rendered file over all its channels: peak and RMS in dBFS. */
struct FileLevels
{
    float peakDb = -100.0f, rmsDb = -100.0f;
};

FileLevels levelsOfFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    const auto meanSquare = sum / (double) (audio.getNumChannels() * audio.getNumSamples());
    return { juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()), -100.0f),
             juce::Decibels::gainToDecibels ((float) std::sqrt (meanSquare), -100.0f) };
}

/** A machine on which the examples were not made: temporary files and samples of its own, empty. */
struct FreshMachineFolders
{
    juce::File root = juce::File::createTempFile ("kalvo_fresh_machine");
    bool made = root.getChildFile ("tmp").createDirectory() && root.getChildFile ("samples").createDirectory();
    ScopedEnvironmentVariable temp { "TMPDIR", root.getChildFile ("tmp").getFullPathName() };
    ScopedEnvironmentVariable store { "KALVO_SAMPLE_STORE_DIR", root.getChildFile ("samples").getFullPathName() };
    ~FreshMachineFolders() { root.deleteRecursively(); }
};

/** The folders come before the window (a base made first), so that the window is made once and sees them. */
struct OnAFreshMachine
{
    FreshMachineFolders fresh;
};

class ExampleProjectsTest : protected OnAFreshMachine, public MainWindowTest
{
public:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

        ignoreXErrorsAsTheApplicationDoes();
        ASSERT_TRUE (fresh.made);
        // The window at the smallest size it opens at.
        main->setSize (1024, 700);
        MainWindowTest::SetUp();
        folder = fresh.root.getChildFile ("renders");
        folder.createDirectory();
    }

    void TearDown() override { main.reset(); }

    /** Renders these nodes alone (none: the whole project) for the beats, as Export Audio does. */
    juce::File render (const juce::String& name, juce::Array<juce::Uuid> nodes, double beats)
    {
        AudioExportSettings settings;
        settings.target = folder.getChildFile (name + ".wav");
        settings.format = AudioExportFormat::wav32Float; // the overs stay in the file
        settings.lengthBeats = beats;
        settings.nodeIds = std::move (nodes);
        ProjectAudioExport exportJob (project(), project(), project(), settings);
        EXPECT_TRUE (exportJob.start()) << exportJob.getError();
        EXPECT_TRUE (exportJob.run()) << exportJob.getError();
        return settings.target;
    }

    juce::File folder;
};
} // namespace

TEST (ExampleProjects, TheFactoryShipsSixExamplesEachWithAFamilyOfNodes)
{
    const auto& examples = resources::listFiles (resources::Kind::demoProjects);
    juce::StringArray names;

    for (const auto& e : examples)
        names.add (e.name);

    EXPECT_EQ (names, juce::StringArray ({ "GenerativeStyles", "LiveCoding", "MasteredMix", "ModulationMatrix",
                                           "PatternsAndSynths", "SampleSources" }));

    for (const auto& e : examples)
    {
        const auto xml = juce::parseXML (e.file);
        ASSERT_NE (xml, nullptr) << e.fileName;
        EXPECT_TRUE (xml->hasTagName ("KalvoProject")) << e.fileName;
        // Nothing in a shipped file may point into the machine that made it: no path, no sample of its store.
        const auto text = e.file.loadFileAsString();
        EXPECT_FALSE (text.contains ("=\"/")) << e.fileName << " holds an absolute path";
        EXPECT_FALSE (text.contains ("sampleHash=")) << e.fileName << " names samples of the maker's store";
    }
}

namespace
{
/** One example at a time: each opens in a window of its own. */
class ExampleOpeningTest : public ExampleProjectsTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (ExampleOpeningTest, EachExampleOpensWithoutAWarningOnAFreshMachineAndEveryVoiceSoundsBelowFullScale)
{
    const auto& examples = resources::listFiles (resources::Kind::demoProjects);
    const auto i = GetParam();
    ASSERT_LT (i, (int) examples.size()) << "the factory content holds fewer example projects";

    {
        const auto name = examples[(size_t) i].name;
        SCOPED_TRACE (name.toStdString());
        const auto logStart = logLength();

        main->getDialogs().getDialogSettings().welcomeShown = false;
        main->getDialogs().showWelcomeIfNeeded();
        ASSERT_TRUE (pumpUntil ([] { return findDialog ("Welcome") != nullptr; }));
        auto* welcome = dynamic_cast<WelcomeDialog*> (findDialog ("Welcome")->getContentComponent());
        ASSERT_NE (welcome, nullptr);

        welcome->getExampleBox().setSelectedId (i + 1, juce::sendNotification);
        welcome->getOpenDemoButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([this] { return main->getStatus().startsWith ("Demo: "); })) << main->getStatus();
        flushMessages();
        runUiFrames();

        EXPECT_EQ (main->getStatus(), "Demo: " + WelcomeDialog::makeDisplayName (name));
        EXPECT_GE (project().getNodes().size(), 4u);
        const auto saved = juce::parseXML (examples[(size_t) i].file);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (project().getTempo(), saved->getDoubleAttribute ("tempo")) << "it plays at its own tempo";

        // (The start-up update check, which finds no manifest in tests, logs when it is done.)
        for (const auto& line : logLinesSince (logStart))
            if (! line.contains ("[UpdateChecker.cpp"))
            {
                EXPECT_FALSE (line.contains (" WARN ") || line.contains ("ERROR")) << line;
            }

        // It opens where its cards read: at a zoom near full size, every card on the canvas.
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        savePng (image, "example-" + name);
        EXPECT_GE (canvas().getZoom(), 0.75f);
        const auto shown = main->getLocalArea (&canvas(), canvas().getLocalBounds());
        const auto minimap = main->getLocalArea (&canvas(), canvas().getMinimap().getBounds());
        const auto zoomPill = main->getLocalArea (&canvas(), canvas().getZoomPill().getBounds());
        for (const auto& node : project().getNodes())
            if (auto* card = canvas().findNodeComponent (node.get()))
            {
                const auto bounds = main->getLocalArea (card->getParentComponent(), card->getBounds());
                EXPECT_TRUE (shown.contains (bounds)) << node->name << " is off the canvas at " << bounds.toString();
                EXPECT_FALSE (bounds.intersects (minimap) || bounds.intersects (zoomPill))
                    << node->name << " is under the canvas's controls at " << bounds.toString();
                // Its title is drawn: text-coloured pixels in the card's top row.
                const auto title = image.getClippedImage (bounds.withHeight (juce::jmin (24, bounds.getHeight())));
                EXPECT_GT (countPixelsUnlike (title, image.getPixelAt (bounds.getX() + 2, bounds.getY() + 12)), 20)
                    << node->name;
            }

        // Every voice the Mixer gathers sounds on its own, and the mix stays below full scale.
        auto* mixerNode = main->getGraph().getMixerNode();
        ASSERT_NE (mixerNode, nullptr);
        ASSERT_FALSE (mixerNode->inputConnections.empty());
        for (const auto& input : mixerNode->inputConnections)
        {
            auto* voice = project().findNode (input.sourceId);
            ASSERT_NE (voice, nullptr);
            // The strip's sound: the node that feeds the Mixer and every node whose audio reaches it.
            juce::Array<juce::Uuid> strip { voice->getId() };
            for (int k = 0; k < strip.size(); ++k)
                if (auto* node = project().findNode (strip[k]))
                    for (const auto& in : node->inputConnections)
                        if (auto* from = project().findNode (in.sourceId);
                            from != nullptr && from->getOutputPortType (in.sourcePort) == portAudio)
                            strip.addIfNotAlreadyThere (from->getId());
            const auto levels = levelsOfFile (render (name + "-" + voice->name, strip, 8.0));
            EXPECT_GT (levels.rmsDb, -36.0f) << voice->name << " is not heard (peak " << levels.peakDb << " dBFS)";
        }

        const auto mix = levelsOfFile (render (name, {}, 16.0));
        EXPECT_GT (mix.rmsDb, -35.0f);
        EXPECT_LT (mix.peakDb, -1.0f) << "the mix reaches full scale";
    }
}

// The six examples the factory ships (ExampleProjects.TheFactoryShipsSixExamplesEachWithAFamilyOfNodes).
INSTANTIATE_TEST_SUITE_P (Examples, ExampleOpeningTest, ::testing::Range (0, 6));

namespace
{
/** The mastering window's chain, as the editor's controller meets it: settings it keeps, a folder and a codec. */
struct ChainForTest
{
    mastering::MasteringState state = mastering::initDefaultState();
    juce::ValueTree session;

    mastering::MasteringChainHost host (const juce::File& folder)
    {
        mastering::MasteringChainHost h;
        h.getState = [this] { return state; };
        h.setState = [this] (const mastering::MasteringState& s) { state = s; };
        h.getSessionTree = [this] { return session; };
        h.setSessionTree = [this] (const juce::ValueTree& t) { session = t.createCopy(); };
        h.getProcessSpec = [] { return mastering::ProcessSpec { 48000.0, 512, 2, 0 }; };
        h.setPreview = [] (std::shared_ptr<mastering::MasteringPreview>) {};
        h.setPreviewMode = [] (mastering::PreviewMode, bool) {};
        h.notifyEdited = [] (bool) {};
        h.codec = mastering::LameMasteringCodec::create();
        h.folder = folder;
        return h;
    }
};

void runUntilIdle (mastering::MasteringController& controller)
{
    controller.update();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            controller.update();
            return ! controller.getModel().jobRunning;
        },
        300000));
}

float integratedLufsOf (const juce::File& file)
{
    mastering::MasteringTake take;
    if (mastering::inspectAudioFile (file, take).isNotEmpty())
        return -100.0f;
    return mastering::measureTake (take, nullptr).loudness.integratedLufs;
}

/** The true peak of a file as the take's own meter reads it. */
float truePeakOf (const juce::File& file)
{
    mastering::MasteringTake take;
    if (mastering::inspectAudioFile (file, take).isNotEmpty())
        return 100.0f;
    return mastering::measureTake (take, nullptr).loudness.truePeakDb;
}

/** The true peak of an MP3 as another decoder (the lame program's) gives it back. */
float truePeakOfDecodedMp3 (const juce::File& mp3, const juce::File& wav)
{
    juce::ChildProcess lame;
    if (! lame.start (juce::StringArray { "lame", "--quiet", "--decode", mp3.getFullPathName(), wav.getFullPathName() })
        || ! lame.waitForProcessToFinish (120000))
        return 100.0f;
    return truePeakOf (wav);
}
} // namespace

namespace
{
/** One example's take at a time: each is a mastering session of its own. */
class ExampleTakeTest : public ExampleProjectsTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (ExampleTakeTest, EachProposalDeliversTheLoudnessItSaidAndNoDeliveryPassesOverItsCeiling)
{
    const auto& examples = resources::listFiles (resources::Kind::demoProjects);
    const auto i = GetParam();
    ASSERT_LT (i, (int) examples.size());

    {
        const auto name = examples[(size_t) i].name;
        SCOPED_TRACE (name.toStdString());
        main->getProjectFiles().loadDemoProject (i);
        ASSERT_TRUE (main->getStatus().startsWith ("Demo: ")) << main->getStatus();

        // The take a capture records: the mix before the chain; for one example the faders
        // pushed up, so that the take's peaks go over the ceiling.
        const auto chainOff = name == "SampleSources";
        if (chainOff)
            for (const auto& input : main->getGraph().getMixerNode()->inputConnections)
                main->getGraph().getMixerNode()->setChannelVolumeDb (input.targetPort, MixerNode::maxVolumeDb);
        if (auto* chain = project().getMasteringChain())
        {
            auto off = chain->getState();
            off.globalBypassed = true;
            chain->setState (off);
        }
        const auto take = render (name + "-take", {}, 32.0);

        ChainForTest chain;
        // The chain on, and for the hot take "Mastering Off", as a new project's chain starts.
        chain.state.globalBypassed = chainOff;
        mastering::MasteringController controller;
        controller.setHost (chain.host (fresh.root.getChildFile ("mastering-" + name)));
        runUntilIdle (controller);
        controller.importAudio (take, false);
        runUntilIdle (controller);
        controller.generateCandidates();
        runUntilIdle (controller);
        const auto& model = controller.getModel();
        ASSERT_EQ (model.candidates.size(), 3u) << model.status;

        const float aims[] = { -16.0f, -13.0f, -10.0f };
        for (size_t p = 0; p < model.candidates.size(); ++p)
        {
            const auto proposal = model.candidates[p];
            SCOPED_TRACE (proposal.name.toStdString());

            // What the analysis says it lands at: its aim, or the figure of its own line.
            auto said = aims[p];
            const auto line =
                model.analysisReport.fromFirstOccurrenceOf (proposal.name + " lands at about ", false, false);
            if (line.isNotEmpty())
                said = line.upToFirstOccurrenceOf (" LUFS", false, false).getFloatValue();

            controller.selectCandidate ((int) p);
            const auto file = fresh.root.getChildFile (name + "-" + proposal.name + ".wav");
            controller.deliver (file, 1, 0.0, 0);
            runUntilIdle (controller);
            ASSERT_TRUE (file.existsAsFile()) << model.status;

            const auto measured = integratedLufsOf (file);
            EXPECT_NEAR (measured, said, 0.5f) << model.analysisReport << "\n" << model.deliveryReport;
            // The file as another meter reads it stays under the ceiling the report says it passed.
            const auto ceiling = controller.getCandidateState().ceilingDb;
            EXPECT_TRUE (model.deliveryReport.endsWith ("Ceiling check passed.")) << model.deliveryReport;
            EXPECT_LE (truePeakOf (file), ceiling + 0.05f) << model.deliveryReport;
            if (chainOff) // the analysis says why its proposals miss their aims
            {
                EXPECT_TRUE (line.upToFirstOccurrenceOf ("\n", false, false).contains ("the mastering chain is off"))
                    << model.analysisReport;
            }
            EXPECT_EQ (model.status, "Rendered file measured. Delivery report is ready.") << model.deliveryReport;
        }

        // The loudest one as a 128 kbps MP3: never over the ceiling when the report says it passed.
        controller.selectCandidate (2);
        const auto mp3 = fresh.root.getChildFile (name + ".mp3");
        controller.deliver (mp3, 3, 0.0, 128);
        runUntilIdle (controller);
        ASSERT_TRUE (mp3.existsAsFile()) << model.status;
        const auto ceiling = controller.getCandidateState().ceilingDb;
        const auto decodedPeak = truePeakOfDecodedMp3 (mp3, fresh.root.getChildFile (name + "-decoded.wav"));

        const auto passed = model.deliveryReport.endsWith ("Ceiling check passed.");
        // With the chain on, its limiter keeps the encoded peaks under the ceiling too; with it
        // off, the report says honestly where they went.
        if (! chainOff)
        {
            EXPECT_TRUE (passed) << model.deliveryReport;
        }
        if (passed)
        {
            EXPECT_LE (decodedPeak, ceiling) << model.deliveryReport;
        }
        else
        {
            EXPECT_GT (decodedPeak, ceiling) << model.deliveryReport;
        }
    }
}

// The six examples the factory ships (ExampleProjects.TheFactoryShipsSixExamplesEachWithAFamilyOfNodes).
INSTANTIATE_TEST_SUITE_P (Examples, ExampleTakeTest, ::testing::Range (0, 6));
