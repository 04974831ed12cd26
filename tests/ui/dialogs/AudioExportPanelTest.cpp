/*
 * Drives the audio export window from end to end: the tests open it over a project with a synth
 * playing, set its boxes and slider and, where they export, compare the panel, the status texts
 * and the written file. Clicks and renders take effect while pumpUntil runs the message loop, so
 * the tests wait there before they look. The fixture's open() swaps the file chooser for a
 * callback that accepts the suggested file and collects the status texts. A panel dies with its
 * window, so its pointer must not be used once that window has closed.
 */
#include "UiTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Waveform.h"
#include "support/AudioFileTestHelpers.h"
#include "core/song/SongController.h"
#include "support/ProjectTestHelpers.h"
#include "support/SoxHelpers.h"
#include "ui/dialogs/AudioExportPanel.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

/** A window to call the export from, a project with a synth playing, and a folder
    the chosen files go to. */
class AudioExportWindowTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A skip leaves SetUp here, but TearDown still runs: it has to cope with a folder that was
        // not created and a caller that is not on the desktop.
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

        ignoreXErrorsAsTheApplicationDoes();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        folder.createDirectory();
        // The mixer has to be added first: later tests fetch it as getNodes().front(), and the
        // selection test takes the last node as the synth.
        auto* mixer = project.project->addNode (std::make_unique<MixerNode>());
        ASSERT_NE (addPatternVoice (*project.project, mixer, { 0.0, 1.0, 2.0, 3.0 }, 60, 0), nullptr);

        caller.setSize (600, 400);
        caller.addToDesktop (0);
        caller.setVisible (true);
    }

    void TearDown() override
    {
        // Windows left over, for instance by a failed assertion, go while the project and the
        // fixture they refer to still exist. The inner loop repeats until no window has the title,
        // so several with the same one all go.
        for (auto* title : { "Export Audio", "Export Selection" })
            while (auto* window = findDialog (title))
                delete window;

        caller.removeFromDesktop();
        // lookAndFeel is a member and dies after TearDown, so JUCE's global default must stop
        // pointing to it here.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        folder.deleteRecursively();
    }

    /** Opens the window and returns its panel; chosen files are the folder's "mix". */
    AudioExportPanel* open (juce::Array<juce::Uuid> nodes = {})
    {
        AudioExportPanel::Options options;
        options.nodeIds = nodes;
        options.suggestedName = "mix";
        options.initialFolder = folder;
        showAudioExportDialog (*project.project, options, &caller,
                               [this] (const juce::String& text) { statusTexts.add (text); });
        // The window is found by the title it should have for this selection. A wrong title
        // therefore gives the caller a null panel, which the tests assert against.
        auto* window = findDialog (nodes.isEmpty() ? "Export Audio" : "Export Selection");

        if (window == nullptr)
            return nullptr;

        auto* panel = dynamic_cast<AudioExportPanel*> (window->getContentComponent());

        // Takes the place of the file chooser: it notes the suggested name and accepts the
        // suggestion within the same call. It has to be set before Export is clicked, and it
        // captures the fixture, which outlives the window.
        if (panel != nullptr)
            panel->chooseTarget = [this] (const juce::File& suggestion, std::function<void (const juce::File&)> chosen)
            {
                suggestions.add (suggestion.getFileName());
                chosen (suggestion);
            };

        return panel;
    }

    KalvoLookAndFeel lookAndFeel;
    LiveClockProject project;
    juce::Component caller;
    // createTempFile picks an unused name without creating anything; SetUp makes the folder.
    juce::File folder = juce::File::createTempFile ("kalvo_export_window");
    juce::StringArray statusTexts, suggestions;
};

// At scale 1 one image pixel is one unit of the component, so the bounds of the panel's children
// serve directly as pixel coordinates.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f); }

} // namespace

TEST_F (AudioExportWindowTest, ExportsTheChosenFormatAndLengthWithAProgressBarThenCloses)
{
    auto* panel = open();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getLengthSlider().getValue(), (double) AudioExportPanel::defaultBars) << "no song: 8 bars";

    // Item ids are the enumerator or index plus 1, because a JUCE ComboBox keeps id 0 for "nothing
    // selected".
    panel->getFormatBox().setSelectedId ((int) AudioExportFormat::flac24 + 1, juce::sendNotificationSync);
    panel->getRateBox().setSelectedId (getAudioExportSampleRates().indexOf (44100.0) + 1, juce::sendNotificationSync);
    // Long enough for the render to be caught part way; a short one could finish between two looks
    // at the progress.
    panel->getLengthSlider().setValue (160.0, juce::sendNotificationSync);

    panel->getExportButton().triggerClick();
    // triggerClick only posts a message, so nothing has started until the loop is pumped. Waiting
    // for more than a quarter ensures that the pixel tested at a tenth of the bar is already
    // filled.
    ASSERT_TRUE (pumpUntil ([panel] { return panel->isExporting() && panel->getProgress() > 0.25; }));
    EXPECT_EQ (suggestions, juce::StringArray ("mix.flac")) << "the suggestion carries the format's extension";
    EXPECT_FALSE (panel->getExportButton().isEnabled()) << "one export at a time";

    // What a person sees while it renders: the progress bar, filled part way, in the accent.
    const auto image = snapshot (*panel);
    savePng (image, "audio-export-progress");
    juce::Rectangle<int> barArea;

    // The bar is looked up by type among the panel's direct children. If none is visible, barArea
    // stays empty and the assertion below stops the test before any pixel is read.
    for (auto* child : panel->getChildren())
        if (dynamic_cast<juce::ProgressBar*> (child) != nullptr && child->isVisible())
            barArea = child->getBounds();

    ASSERT_FALSE (barArea.isEmpty()) << "the progress bar shows";
    // Adds up the differences of the three channels, so slight shading passes: 15 off in each
    // gives 45 and is near, 20 off in each gives 60 and is not.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue())
               < 60;
    };
    const auto y = barArea.getY() + 3;
    EXPECT_TRUE (near (image.getPixelAt (barArea.getX() + barArea.getWidth() / 10, y), KalvoTheme::accent()))
        << "the done part is filled in the accent";
    EXPECT_FALSE (near (image.getPixelAt (barArea.getRight() - 6, y), KalvoTheme::accent())) << "the rest is not";

    // The window closes by itself when the file is written.
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Export Audio") == nullptr; }, 120000));
    // The panel went with its window, so from here on the test reads the file, the status texts
    // and the project, never the panel.
    const auto file = folder.getChildFile ("mix.flac");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (statusTexts.size(), 1);
    EXPECT_TRUE (statusTexts[0].startsWith ("Exported mix.flac: peak ")) << statusTexts[0];
    // 160 bars of 4 beats at 120 BPM: 320 s at 44.1 kHz.
    EXPECT_EQ (soxInfo (file, "-s"), juce::String (320 * 44100));
    EXPECT_EQ (soxInfo (file, "-r"), "44100");
    EXPECT_EQ (soxInfo (file, "-b"), "24");
    // The export has to take the project out of offline rendering again when it ends.
    EXPECT_FALSE (project.project->isRenderingOffline());
}

TEST_F (AudioExportWindowTest, CancellingOrClosingTheWindowWritesNothing)
{
    // Both rounds share one fixture and one folder, so each must leave no window and no file
    // behind for the next.
    for (const bool closeTheWindow : { false, true })
    {
        SCOPED_TRACE (closeTheWindow ? "window closed" : "Cancel clicked");
        auto* panel = open();
        ASSERT_NE (panel, nullptr);
        // The longest render allowed, so that it is still running when it is stopped. The wait for
        // progress above 0 makes sure there is an export under way to stop.
        panel->getLengthSlider().setValue ((double) AudioExportPanel::maxBars, juce::sendNotificationSync);
        panel->getExportButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([panel] { return panel->getProgress() > 0.0; }));

        if (closeTheWindow)
        {
            // The raw pointer would dangle once the window is gone. A SafePointer, taken while the
            // panel is alive, turns null when it is deleted, which may happen some messages after
            // the close button.
            juce::Component::SafePointer<AudioExportPanel> alive (panel);
            findDialog ("Export Audio")->closeButtonPressed();
            ASSERT_TRUE (pumpUntil ([&alive] { return alive == nullptr; })) << "the window goes with its panel";
        }
        else
        {
            panel->getCancelButton().triggerClick();
            // Cancelling takes effect later than the click, so the button, the message and the
            // folder are checked after the export has ended.
            ASSERT_TRUE (pumpUntil ([panel] { return ! panel->isExporting(); }));
            EXPECT_TRUE (panel->getExportButton().isEnabled()) << "a new export can start";
            EXPECT_TRUE (panel->getMessageLabel().getText().contains ("cancelled"));
            EXPECT_NE (findDialog ("Export Audio"), nullptr) << "Cancel stops the export, not the window";
            // Removed by hand, or the next round's open() could find this window by its title
            // instead of its own.
            delete findDialog ("Export Audio");
        }

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0) << "no file, no temporary file";
        EXPECT_FALSE (project.project->isRenderingOffline());
    }
}

// Rendered, a song that cannot play would be a silent file reported as exported.
TEST_F (AudioExportWindowTest, ASongThatCannotPlayIsRefusedWithItsReasonAndNoFile)
{
    auto& song = *project.project->getSongController();
    song.createSong(); // a section, no clip
    // The problem is read once preparation has ended, and the later checks compare with that text
    // instead of a copy of its wording.
    ASSERT_TRUE (pumpUntil ([&song] { return ! song.isPreparing(); }));
    const auto reason = song.getPlaybackProblem();
    ASSERT_TRUE (reason.isNotEmpty());

    auto* panel = open();
    ASSERT_NE (panel, nullptr);
    panel->getExportButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! statusTexts.isEmpty(); }));
    ASSERT_EQ (statusTexts.size(), 1);
    EXPECT_EQ (statusTexts[0], "Export failed: " + reason);
    // The label shows the bare reason, while the status text puts "Export failed: " before it.
    // Reading the panel is valid here because a refused export leaves its window open.
    EXPECT_EQ (panel->getMessageLabel().getText(), reason);
    EXPECT_FALSE (panel->isExporting());
    EXPECT_TRUE (panel->getExportButton().isEnabled());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_FALSE (project.project->isRenderingOffline());
}

TEST_F (AudioExportWindowTest, TheLengthStartsAtTheSongAndASelectionTitlesTheWindow)
{
    auto& arrangement = project.project->getArrangement();
    arrangement.enabled = true;

    // The sections add up to 8 + 4 + 1 = 13 bars, which the slider must start at instead of the
    // default used without a song.
    for (int bars : { 8, 4, 1 })
    {
        ArrangementSection section;
        section.lengthBars = bars;
        arrangement.sections.push_back (section);
    }

    const auto synth = project.project->getNodes().back()->getId();
    auto* panel = open ({ synth });
    ASSERT_NE (panel, nullptr) << "a selection opens \"Export Selection\"";
    EXPECT_EQ (panel->getLengthSlider().getValue(), 13.0);
    // The settings are asked for directly, with no export run, to see that the selected node
    // reaches them.
    EXPECT_EQ (panel->makeSettings (folder.getChildFile ("x.wav")).nodeIds, juce::Array<juce::Uuid> { synth });
}

namespace
{
/** The figure before the unit in an export's report ("peak -3.2 dBFS"), or nothing. */
std::optional<float> reported (const juce::String& text, const juce::String& unit)
{
    // For "peak -3.2 dBFS" and the unit dBFS this leaves "peak -3.2", and what follows its last
    // space is read as -3.2.
    const auto before = text.upToFirstOccurrenceOf (" " + unit, false, false);
    // JUCE returns the whole text when the unit does not occur, so an equal length means there is
    // no such figure. Nothing is returned then, since 0 would look like a real reading.
    if (before.length() == text.length())
        return std::nullopt;
    return before.fromLastOccurrenceOf (" ", false, false).getFloatValue();
}

/** Peak (dBFS) and the samples at full scale of a file, as written (a float file's overs included). */
std::pair<float, int> peakAndFullScaleSamples (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives the same -100 dB as silence, so the comparison with the reported
    // peak fails instead of a null reader being used.
    if (reader == nullptr)
        return { -100.0f, 0 };
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    // The limit lies just under 1 because a 24-bit file's largest positive sample is 8388607 /
    // 8388608, about 0.9999999. The absolute value counts negative peaks too.
    int atFullScale = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            atFullScale += std::abs (audio.getSample (c, i)) >= 0.99999f ? 1 : 0;
    return { juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()), -100.0f), atFullScale };
}
} // namespace

// A sine at a quarter of the rate, 45 degrees into its cycle: every sample is 3.01 dB
// below the wave's crest, which falls between them. The true peak is the crest's.
TEST_F (AudioExportWindowTest, TheTruePeakIsTheCrestBetweenTheSamples)
{
    auto* mixer = dynamic_cast<MixerNode*> (project.project->getNodes().front().get());
    ASSERT_NE (mixer, nullptr);
    // Only the sine may sound: a second voice would add to it and change the distance between
    // sample peak and crest.
    mixer->setChannelMuted (0, true); // the fixture's synth

    // The file needs the rate of the export. Resampled, its samples would no longer lie 45 degrees
    // from the crests and the gap of 3 dB would be lost.
    constexpr double rate = 48000.0; // the window's rate unless chosen otherwise
    constexpr float amplitude = 0.5f;
    juce::AudioBuffer<float> sine (2, (int) (2.0 * rate));
    // The samples fall at 45, 135, 225 and 315 degrees, each at 0.5 * 0.7071 = 0.354 or its
    // negative. That is a sample peak of -9.03 dBFS, against -6.02 dB for the crest at 0.5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (c, i,
                            amplitude
                                * std::sin (juce::MathConstants<float>::halfPi * (float) i
                                            + juce::MathConstants<float>::pi / 4.0f));
    const auto file = folder.getChildFile ("quarter-rate sine.wav");
    ASSERT_TRUE (writeWavFile (file, sine, rate, 32));

    auto node = std::make_unique<Waveform>();
    node->tempFolder = folder.getChildFile ("waves");
    node->loadAudioFile (file);
    node->length = 4.0; // two seconds at the project's 120 BPM: played at its own speed
    // The project takes ownership of the node, and the returned pointer is used from here on. It
    // goes to the mixer's input 1, as the muted channel 0 belongs to the synth.
    auto* waveform = project.project->addNode (std::move (node));
    project.project->wireUpNodeForPlayback (waveform);
    project.project->connectNodes (waveform, 0, mixer, 1);

    auto* panel = open();
    ASSERT_NE (panel, nullptr);
    panel->getFormatBox().setSelectedId ((int) AudioExportFormat::wav32Float + 1, juce::sendNotificationSync);
    // One bar is 4 beats, so the export covers exactly the two seconds of sine.
    panel->getLengthSlider().setValue (1.0, juce::sendNotificationSync);
    panel->getExportButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! statusTexts.isEmpty(); }, 120000));

    const auto text = statusTexts[0];
    const auto peak = reported (text, "dBFS"), truePeak = reported (text, "dBTP");
    ASSERT_TRUE (peak.has_value() && truePeak.has_value()) << text;
    // The level after the mixer is not assumed: it just has to be well above silence, and the real
    // check is the distance between the two figures.
    EXPECT_GT (*peak, -30.0f) << "the sine is heard: " << text;
    EXPECT_NEAR (*truePeak - *peak, 3.0f, 0.2f) << text;
    // A figure printed with one decimal can be 0.05 off through rounding, which 0.06 just allows.
    EXPECT_NEAR (*peak, peakAndFullScaleSamples (folder.getChildFile ("mix.wav")).first, 0.06f) << text;
}

TEST_F (AudioExportWindowTest, EveryExportSaysItsPeakAndTruePeakAndAClippedFixedPointFileSaysHowToCureIt)
{
    // Four loud voices on top of the first, each channel 6 dB up: the mix goes over full scale.
    auto* mixer = project.project->getNodes().front().get();
    // 48 + 5 * i gives 53, 58, 63 and 68, next to the fixture's 60.
    for (int i = 1; i <= 4; ++i)
        ASSERT_NE (addPatternVoice (*project.project, mixer, { 0.0, 1.0, 2.0, 3.0 }, 48 + 5 * i, i), nullptr);
    auto* mixerNode = dynamic_cast<MixerNode*> (mixer);
    ASSERT_NE (mixerNode, nullptr);
    const auto setChannels = [&] (float db)
    {
        // Ports 0 to 4 cover the fixture's voice and the four added above.
        for (int port = 0; port <= 4; ++port)
            mixerNode->setChannelVolumeDb (port, db);
    };

    struct Case
    {
        const char* name;
        AudioExportFormat format;
        float channelDb;
        // Whether the report must warn of clipping. Loudness alone does not decide it: a float
        // file stores values above 1.0 as they are, so the same loud mix clips in 24 bits and not
        // in float.
        bool clips;
    };
    const Case cases[] = {
        { "loud, 24-bit", AudioExportFormat::wav24, 6.0f, true },
        { "loud, float", AudioExportFormat::wav32Float, 6.0f, false },
        { "quiet, 16-bit", AudioExportFormat::wav16, -24.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setChannels (c.channelDb);
        // Texts and file of the previous case have to go first, or the wait below would end at
        // once and the checks would read the old export.
        statusTexts.clear();
        folder.getChildFile ("mix.wav").deleteFile();
        auto* panel = open();
        ASSERT_NE (panel, nullptr);
        panel->getFormatBox().setSelectedId ((int) c.format + 1, juce::sendNotificationSync);
        panel->getLengthSlider().setValue (2.0, juce::sendNotificationSync);
        panel->getExportButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! statusTexts.isEmpty(); }, 120000));

        const auto text = statusTexts[0];
        const auto file = folder.getChildFile ("mix.wav");
        ASSERT_TRUE (file.existsAsFile()) << text;
        const auto [filePeakDb, fullScale] = peakAndFullScaleSamples (file);
        const auto peak = reported (text, "dBFS"), truePeak = reported (text, "dBTP");
        ASSERT_TRUE (peak.has_value() && truePeak.has_value()) << text;
        // A true peak can't lie below the sample peak; the 0.05 leaves room for rounding in the
        // printed figures.
        EXPECT_GE (*truePeak, *peak - 0.05f) << text;

        if (c.clips)
        {
            EXPECT_NEAR (filePeakDb, 0.0f, 0.01f) << "the file holds its overs at full scale";
            // The reported peak is that of the render and may exceed 0 dBFS, while the fixed-point
            // file stops at full scale.
            EXPECT_GT (*peak, 0.1f) << "the render went over full scale: " << text;
            // The count is the number right after "dBTP. ". Without that phrase the result is 0,
            // and the next check fails.
            const auto clipped = text.fromFirstOccurrenceOf ("dBTP. ", false, false).getIntValue();
            EXPECT_GT (clipped, 0) << text;
            // Not an equality, because a sample may reach full scale without having gone over it.
            EXPECT_LE (clipped, fullScale) << "every sample said to be clipped is at full scale in the file";
            EXPECT_TRUE (text.contains ("lower the master") && text.contains ("mastering chain")) << text;

            // The window stays, with the warning in the error colour, to export again.
            ASSERT_NE (findDialog ("Export Audio"), nullptr);
            EXPECT_EQ (panel->getMessageLabel().getText(), text);
            EXPECT_EQ (panel->getMessageLabel().findColour (juce::Label::textColourId), KalvoTheme::error());
            const auto image = snapshot (*panel);
            savePng (image, "audio-export-clipped");
            // Counts bright red pixels inside the label, which shows that the text was really
            // painted and not merely set.
            const auto area = panel->getMessageLabel().getBounds();
            int errorPixels = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    errorPixels += image.getPixelAt (x, y).getRed() > 150 ? 1 : 0;
            EXPECT_GT (errorPixels, 200) << "the warning is drawn";
            // This window stays open after a warning, so it is deleted before the next case looks
            // for one with the same title.
            delete findDialog ("Export Audio");
        }
        else
        {
            EXPECT_FALSE (text.contains ("clipped")) << text;
            EXPECT_NEAR (*peak, filePeakDb, 0.06f) << text;
            // Without clipping the window closes by itself, taking the panel with it, so nothing
            // after this touches the panel.
            EXPECT_TRUE (pumpUntil ([] { return findDialog ("Export Audio") == nullptr; })) << "the window closes";
        }
    }
}
