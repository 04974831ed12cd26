/*
 * Works the mixer panel as a user would, over a real project, and checks that the controls, the
 * mixer node's state and the rendered sound agree. A test cables sources into the mixer node,
 * builds the panel through the fixture, moves controls and then reads the mixer's state, renders
 * audio or compares snapshots. Meters and spectrum advance through frame ticks, so tests that
 * watch them tick the strips or the panel from the render's callback. Button clicks arrive as
 * messages, so the message queue has to be flushed before their effect is checked. The panel
 * refers to the project and its mixer node, and is taken down before them.
 */
#include "UiTestHelpers.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "composition/nodes/GroupOutputNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Granular.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/song/SongController.h"
#include "engine/AudioTrack.h"
#include "engine/AutomatableParameter.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/MixerPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace kalvo;

namespace
{
// Silence maps to -200 dB instead of minus infinity, so the difference of two levels stays a
// finite number even when one render is silent: a gain of 0 gives -200, a gain of 1 gives 0.
float dB (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); }

/** Pattern -> synth -> Mixer voices in a project whose clock the render drives, and a mixer panel over it. */
struct MixerFixture : public ::testing::Test
{
    // Members are built in the order written, and that order matters: the project and its engine
    // come first, the plug-in types are registered next, and the mixer node is added after that.
    // Destruction runs the other way, so the project outlives the panel.
    test::ManualClockProject p;
    // The mixing, capture and mastering plug-ins are the application's own types.
    bool typesKnown = (KalvoEngine::registerBuiltInPluginTypes (*p.engine), true);
    KalvoProject& project = *p.project;
    CompositionNode* mixerNode = project.addNode (std::make_unique<MixerNode>());
    // The same node as mixerNode, seen as its own type for reading channel state. The project
    // received ownership in addNode, so both are plain views of it. The cast to a reference would
    // dereference null if the node were not a MixerNode.
    MixerNode& mixer = *dynamic_cast<MixerNode*> (mixerNode);
    std::unique_ptr<MixerPanel> panel;

    // Most tests cable their sources first and call this afterwards, so the strips exist when it
    // returns. The closing refresh builds them from the cables present at that moment. Without a
    // binding manager the panel gets null.
    void makePanel (MidiCCBindingManager* cc = nullptr)
    {
        panel = std::make_unique<MixerPanel> (&project, cc);
        panel->setMixerNode (mixerNode);
        panel->setSize (1200, 360);
        panel->refresh();
    }

    // The body runs while the project is still alive, so the panel lets go of tracks and plug-ins
    // that still exist. A test whose assertion fails before makePanel leaves the panel null, hence
    // the check.
    ~MixerFixture() override
    {
        if (panel != nullptr)
            panel->clear();
        panel.reset();
    }

    /** Peak of the first half (beats 0..2 at 120 BPM) and the second half of a 2 s render. */
    std::pair<float, float> renderHalves()
    {
        // At 120 BPM a beat lasts 0.5 s. A note at beat 0.0 therefore starts in the first window,
        // and one at beat 2.0 starts at 1.0 s, in the second. Tests place their voices so that
        // each half tells of one channel.
        const auto out = test::renderProject (p, 2.0);
        return { test::peakBetween (out, 0.0, 1.0), test::peakBetween (out, 1.0, 2.0) };
    }
};
} // namespace

TEST_F (MixerFixture, StripsFollowTheMixersConnectionsWithEmptyFramesBetween)
{
    auto* first = test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0);
    // Port 5 leaves a gap on purpose: the strips are packed in a list while their channels are
    // not, so index 1 holds channel 5. With 8 channels and 2 sources, 8 - 2 = 6 empty frames
    // remain.
    auto* second = test::addPatternVoice (project, mixerNode, { 2.0 }, 67, 5);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    first->displayName = "Lead";
    makePanel();
    panel->setSize (600, 360);

    ASSERT_EQ (panel->getStrips().size(), 2u);
    EXPECT_EQ (panel->getNumPlaceholders(), 6);
    EXPECT_EQ (panel->getStrips()[0]->getChannel(), 0);
    EXPECT_EQ (panel->getStrips()[1]->getChannel(), 5);
    // The number is the channel plus one. A displayName wins over the node's name; the second
    // source has none set here, so its label falls back to name.
    EXPECT_EQ (panel->getStrips()[0]->getNameLabel().getText(), "1. Lead");
    EXPECT_EQ (panel->getStrips()[1]->getNameLabel().getText(), "6. " + second->name);
    EXPECT_EQ (panel->getContent().getWidth(), 8 * MixerPanel::stripPitch + MixerPanel::extraContentWidth);
    // A strip's place comes from its channel and not from its index in the list: channel 5 starts
    // five pitches in, after the 4 px edge, although it is the second strip.
    EXPECT_EQ (panel->getStrips()[1]->getX(), 4 + 5 * MixerPanel::stripPitch);

    // A third source cabled in: the next frame shows its strip.
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 1.0 }, 64, 2), nullptr);
    panel->frameTick();
    ASSERT_EQ (panel->getStrips().size(), 3u);
    // Strips stay sorted by channel, so the newcomer on channel 2 goes between 0 and 5 and takes
    // index 1. References to strips by index are therefore good only until the cables change.
    EXPECT_EQ (panel->getStrips()[1]->getChannel(), 2);

    // "8ch" toggles 16 channels and back.
    int reported = 0;
    panel->onChannelCountChanged = [&reported] (int count) { reported = count; };
    panel->getChannelCountButton().triggerClick();
    // triggerClick posts a message rather than clicking at once; without the flush the count would
    // still be read as it was before the click.
    test::flushMessages();
    EXPECT_EQ (reported, 16);
    EXPECT_EQ (mixer.channelCount, 16);
    EXPECT_EQ (panel->getChannelCountButton().getButtonText(), "16ch");
    // Three sources are cabled by now: 16 - 3 = 13 empty frames, and 8 - 3 = 5 after the second
    // click.
    EXPECT_EQ (panel->getNumPlaceholders(), 13);
    panel->getChannelCountButton().triggerClick();
    test::flushMessages();
    EXPECT_EQ (reported, 8);
    EXPECT_EQ (panel->getNumPlaceholders(), 5);
}

TEST_F (MixerFixture, ChannelOnesFaderAtMinus12dBLowersTheRenderedLevelBy12dB)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);

    const auto before = renderHalves().first;
    // A floor for the reference level. Were the first render silent, both levels would sit at -200
    // dB and the comparison below would say nothing about the fader.
    ASSERT_GT (before, 0.01f);

    int commits = 0, moves = 0;
    // The flag tells a finished change from one still under way. Setting the slider's value
    // without a mouse gesture is expected to count as one move. The synchronous notification has
    // run before setValue returns, so the state can be checked on the next line.
    panel->onChanged = [&] (bool commit) { ++(commit ? commits : moves); };
    auto& fader = panel->getStrips()[0]->getVolumeFader();
    fader.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mixer.getChannelState (0).volumeDb, -12.0f);
    EXPECT_EQ (moves, 1);

    const auto after = renderHalves().first;
    // -12 dB is a gain of about 0.25, so a peak of 0.2 should come back near 0.05. The half
    // decibel of tolerance covers small differences between two renders.
    EXPECT_NEAR (dB (after) - dB (before), -12.0f, 0.5f);
}

TEST_F (MixerFixture, MuteAndSoloDecideWhichChannelsAreHeard)
{
    // Channel 1 sounds in the first second, channel 2 in the second.
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 2.0 }, 64, 1), nullptr);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 2u);

    struct Case
    {
        const char* name;
        bool mute1, solo1, solo2;
        bool hear1, hear2;
    };
    // Columns are the buttons pressed (mute 1, solo 1, solo 2) and then which half should sound.
    // The last row presses both solos and expects channel 1 alone, because solo is exclusive and
    // the later press takes it over.
    const Case cases[] = {
        { "nothing pressed", false, false, false, true, true },
        { "channel 1 muted", true, false, false, false, true },
        { "channel 1 soloed", false, true, false, true, false },
        { "channel 2 soloed", false, false, true, false, true },
        { "channel 2 soloed, then 1 instead", false, true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& one = *panel->findStrip (0);
        auto& two = *panel->findStrip (1);
        if (c.mute1)
            one.getMuteButton().triggerClick();
        // Channel 2's solo is pressed before channel 1's, and the last case depends on that order:
        // swapped, channel 2 would end up as the soloed one and the expected halves would be
        // reversed.
        if (c.solo2)
            two.getSoloButton().triggerClick();
        if (c.solo1)
            one.getSoloButton().triggerClick();
        test::flushMessages();

        const auto [first, second] = renderHalves();
        EXPECT_EQ (first > 0.01f, c.hear1) << first;
        EXPECT_EQ (second > 0.01f, c.hear2) << second;

        // Back to plain: mute off, solo off (a second click on the soloed strip un-solos all).
        if (c.mute1)
            one.getMuteButton().triggerClick();
        // The cases share one project and panel, so whatever a case pressed must be undone or it
        // would carry into the next. The soloed strip is looked up through getSoloChannel, since
        // it differs by case; -1 means none.
        if (panel->getSoloChannel() >= 0)
            panel->findStrip (panel->getSoloChannel())->getSoloButton().triggerClick();
        test::flushMessages();
        EXPECT_EQ (panel->getSoloChannel(), -1);
        EXPECT_FALSE (mixer.getChannelState (0).soloed);
        EXPECT_FALSE (mixer.getChannelState (1).soloed);
    }
}

TEST_F (MixerFixture, ASoloedSourceDisconnectedLeavesNothingSoloed)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    auto* second = test::addPatternVoice (project, mixerNode, { 2.0 }, 64, 1);
    ASSERT_NE (second, nullptr);
    makePanel();
    panel->findStrip (1)->getSoloButton().triggerClick();
    test::flushMessages();
    ASSERT_EQ (panel->getSoloChannel(), 1);

    // Taking away the soloed source is the case at risk: the solo belongs to a strip that is about
    // to go, while the other channel was silenced because of it.
    project.disconnectAll (second);
    panel->refresh();
    EXPECT_EQ (panel->getSoloChannel(), -1);
    auto* mixing =
        project.getMixerChannelPluginForNode (project.findNode (mixerNode->inputConnections.front().sourceId));
    ASSERT_NE (mixing, nullptr);
    // The flag lives in the mixing plug-in of the channel that stays, found through the mixer's
    // one remaining cable. Checking it as well as the panel's own solo channel shows that the
    // change got as far as the audio side; the render then confirms it by ear.
    EXPECT_FALSE (mixing->anySolo.load());
    EXPECT_GT (renderHalves().first, 0.01f) << "the remaining channel plays again";
}

TEST_F (MixerFixture, AChannelFedByACycleOfEffectsIsNamedWithoutHanging)
{
    auto* synth = test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0);
    ASSERT_NE (synth, nullptr);
    synth->effect = true; // reads as an effect: the walk goes upstream
    // The synth's first input made to come from itself, a loop of one.
    synth->inputConnections.insert (synth->inputConnections.begin(),
                                    Connection { synth->getId(), synth->getId(), 0, 0 });
    // Building the strip looks for a name by going up the cables. With the loop placed first among
    // the inputs, a walk that kept no account of where it had been would not return, so reaching
    // the next line is already part of the result.
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    EXPECT_TRUE (panel->getStrips()[0]->getNameLabel().getText().startsWith ("1. "));
    // The loop and the effect flag are undone before the fixture takes the project down, so
    // nothing there has to cope with a node that feeds itself. The inserted cable is still the
    // first one.
    synth->inputConnections.erase (synth->inputConnections.begin());
    synth->effect = false;
}

TEST_F (MixerFixture, ACCValueFromTheMidiThreadMovesTheFaderOnTheMessageThread)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    MidiCCBindingManager cc;
    makePanel (&cc);
    auto& strip = *panel->getStrips()[0];

    // A stored binding for the strip's volume gets the strip's applier.
    MidiCCBindingManager::Binding binding;
    binding.ccNumber = 7;
    binding.targetType = "volume";
    binding.targetId = strip.getCCTargetId();
    cc.getBindings().push_back (binding);
    // A copy that differs in its target alone, so a missing applier can be put down to the id. The
    // push order fixes the indices used below: 0 is the strip's binding, 1 the stray one.
    MidiCCBindingManager::Binding other = binding;
    other.targetId = "no such track:3";
    cc.getBindings().push_back (other);
    panel->reattachCCBindings();
    ASSERT_TRUE (cc.getBindings()[0].apply != nullptr);
    EXPECT_TRUE (cc.getBindings()[1].apply == nullptr) << "no strip matches it";

    std::thread midi ([&cc] { cc.getBindings()[0].apply (0.5f); });
    // Joining means the applier has returned, while this thread, the message thread, has handled
    // no messages since. A fader that had already moved would have been moved from the wrong
    // thread.
    midi.join();
    EXPECT_DOUBLE_EQ (strip.getVolumeFader().getValue(), 0.0) << "not moved off the message thread";
    // The value lands when the message queue is pumped, so the fader is waited for. Halfway
    // through the controller's range, 0.5, is expected at -27 dB on this fader, and the mixer's
    // state has to follow it.
    ASSERT_TRUE (test::pumpUntil ([&strip] { return std::abs (strip.getVolumeFader().getValue() + 27.0) < 0.01; }));
    EXPECT_NEAR (mixer.getChannelState (0).volumeDb, -27.0f, 0.01f);

    // A strip that is gone takes no more values.
    auto apply = cc.getBindings()[0].apply;
    // The applier was copied out first, so it outlives the strip, as it can when a controller
    // value is on its way while the panel closes. Calling it now must do no harm. The strip
    // reference above is not to be used from here on.
    panel->clear();
    apply (1.0f);
    test::flushMessages();
}

TEST_F (MixerFixture, TheSpectrumTapsEveryChannelAndShowsTheLoudest)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0, 1.0, 2.0, 3.0 }, 69, 0), nullptr);
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 45, 1), nullptr);
    makePanel();

    // Turning the spectrum on is what puts a capture plug-in on each strip's track and enables it;
    // the loop below relies on this having happened before getCapturePlugin is called.
    panel->setSpectrumVisible (true);
    for (const auto& strip : panel->getStrips())
    {
        auto* capture = strip->getCapturePlugin();
        ASSERT_NE (capture, nullptr);
        EXPECT_TRUE (capture->enabled.load());
        const auto& plugins = strip->getTrack()->pluginList.getPlugins();
        const auto n = plugins.size();
        // The count includes the capture itself. With 5 plug-ins it is expected at index 3, the
        // last being 4. With one or two the answer is 0, which also keeps the subtraction from
        // going below zero.
        EXPECT_EQ (plugins.indexOf (capture), n >= 3 ? n - 2 : 0) << "just before the track's last plug-in";
    }

    // A refresh finds the same plug-in again rather than adding another.
    auto* firstCapture = panel->getStrips()[0]->getCapturePlugin();
    panel->refresh();
    EXPECT_EQ (panel->getStrips()[0]->getCapturePlugin(), firstCapture);
    // The pointer alone would not reveal a second capture further down the track, so the plug-ins
    // of that type are counted too.
    EXPECT_EQ (panel->getStrips()[0]->getTrack()->pluginList.getPluginsOfType<SpectrumCapturePlugin>().size(), 1);

    // Rendered audio reaches the analysers; the display takes each band's loudest channel.
    // The strips read while it plays, as their frame ticks do.
    test::renderProject (p, 0.5,
                         [this] (double)
                         {
                             for (const auto& strip : panel->getStrips())
                                 strip->frameTick();
                         });
    panel->frameTick();
    const auto& combined = panel->getSpectrumLevel();
    auto loudest = 0.0f;
    for (size_t b = 0; b < combined.size(); ++b)
    {
        // The expected value is worked out band by band from the strips' own analysers. Both sides
        // are read after the panel's tick, with no tick between them, so they describe the same
        // moment.
        auto expected = 0.0f;
        for (const auto& strip : panel->getStrips())
            expected = std::max (expected, strip->getAnalyser().level[b]);
        EXPECT_FLOAT_EQ (combined[b], expected) << b;
        loudest = std::max (loudest, combined[b]);
    }
    // Guards the loop above: if no audio had reached the analysers, each band would compare 0 with
    // 0 and pass.
    EXPECT_GT (loudest, 0.3f);

    panel->setSpectrumVisible (false);
    EXPECT_FALSE (firstCapture->enabled.load());
    EXPECT_EQ (panel->getSpectrumLevel()[10], 0.0f);
}

TEST_F (MixerFixture, AHiddenMixerCapturesNothingAndShownAgainAnalysesOnlyFreshAudio)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0, 1.0, 2.0, 3.0 }, 69, 0), nullptr);
    makePanel();
    // Declared after the panel was made but local to the test, so it ends before the fixture
    // destroys the panel. The window is needed because this test is about a panel being shown and
    // hidden, which an unattached component does not go through.
    const test::ScopedApplicationLook look;
    panel->addToDesktop (0);
    panel->setVisible (true);
    test::waitUntilShown (*panel);
    panel->setSpectrumVisible (true);
    auto& strip = *panel->getStrips()[0];
    auto* capture = strip.getCapturePlugin();
    ASSERT_NE (capture, nullptr);
    ASSERT_TRUE (capture->enabled.load());

    // It plays while nobody reads: the capture keeps the newest audio. Hidden from 0.25 s,
    // nothing is captured; shown again at 0.3 s, only what plays from then on is analysed.
    int readyWhenHidden = -1, readyWhileHidden = -1, readyWhenShown = -1;
    // Starting values are the failing ones: -1 for counts not yet taken and true for the two
    // flags. If the callback never reached a phase, the checks after the render would fail instead
    // of passing by default.
    bool capturedWhileHidden = true, staleAnalysed = true;
    test::renderProject (p, 0.75,
                         [&] (double seconds)
                         {
                             // The three branches are phases that follow one another. The first
                             // call at or after 0.25 s hides the panel, the first later call at or
                             // after 0.3 s shows it again, and calls after that tick the strip.
                             // Calls between the two moments do nothing. The -1 marks make the
                             // first two phases run once.
                             if (seconds >= 0.25 && readyWhenHidden < 0)
                             {
                                 readyWhenHidden = capture->getNumReady();
                                 panel->setVisible (false);
                                 capturedWhileHidden = capture->enabled.load();
                             }
                             else if (seconds >= 0.3 && readyWhenShown < 0)
                             {
                                 readyWhileHidden = capture->getNumReady();
                                 // The order here is the test: count what waits, show the panel,
                                 // count again before any tick has read, and then tick once. A
                                 // level above 0 after that tick would have to come from audio
                                 // kept from before.
                                 panel->setVisible (true);
                                 readyWhenShown = capture->getNumReady();
                                 strip.frameTick();
                                 const auto& level = strip.getAnalyser().level;
                                 staleAnalysed = *std::max_element (level.begin(), level.end()) > 0.0f;
                             }
                             else if (readyWhenShown >= 0)
                             {
                                 strip.frameTick();
                             }
                         });
    // Nothing read the capture in the first quarter second, so it is expected to be full. This
    // makes the later drop to 0 meaningful, as there was audio to throw away.
    EXPECT_EQ (readyWhenHidden, capture->getCapacity());
    EXPECT_FALSE (capturedWhileHidden) << "hidden, nothing is captured";
    EXPECT_EQ (readyWhileHidden, readyWhenHidden);
    EXPECT_EQ (readyWhenShown, 0) << "what waited from before is dropped";
    EXPECT_FALSE (staleAnalysed);
    EXPECT_TRUE (capture->enabled.load());
    // Showing the panel at 0.3 s leaves about 0.45 s of rendering in which each callback ticks the
    // strip, enough for the analyser to rise again.
    const auto& level = strip.getAnalyser().level;
    EXPECT_GT (*std::max_element (level.begin(), level.end()), 0.3f) << "fresh audio is analysed";

    panel->removeFromDesktop();
}

// The combined spectrum keeps 6 px off the strips, the header and the edges, and
// is not drawn at all where that leaves it 50 px wide or less.
TEST_F (MixerFixture, TheCombinedSpectrumSitsInsetBesideTheStripsAndOnlyWhereItIsWideEnough)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 69, 0), nullptr);
    makePanel();
    panel->setSpectrumVisible (true);

    // The two narrow widths stand on either side of the limit. With 6 px off each side, 63 px
    // leaves 51 and is drawn, while 62 px leaves exactly 50 and is not. That holds where the
    // strips' viewport takes no width.
    const struct
    {
        int panelWidth;
        bool drawn;
    } cases[] = { { 1200, true }, { 63, true }, { 62, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("panel " + juce::String (c.panelWidth) + " px wide");
        panel->setSize (c.panelWidth, 360);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        test::savePng (image, "mixer-spectrum-" + juce::String (c.panelWidth));

        // Right of the strips and below the header: the spectrum, framed by bare background.
        auto beside = panel->getLocalBounds().withTrimmedTop (MixerPanel::headerHeight);
        // Measured from the viewport's right edge and not from a fixed number, so the area follows
        // the layout at each panel width.
        beside = beside.withLeft (panel->getContent().findParentComponentOfClass<juce::Viewport>()->getRight());
        const auto inner = beside.reduced (MixerPanel::spectrumInsetPx);
        const auto background = KalvoTheme::background();

        // Four bands, in order left, top, right and bottom, each as thick as the inset. Together
        // they form the frame around the inner area, and a single pixel that is not background
        // counts as a failure, whether or not the spectrum is drawn.
        for (const auto& margin :
             { beside.withWidth (MixerPanel::spectrumInsetPx), beside.withHeight (MixerPanel::spectrumInsetPx),
               beside.withLeft (beside.getRight() - MixerPanel::spectrumInsetPx),
               beside.withTop (beside.getBottom() - MixerPanel::spectrumInsetPx) })
            EXPECT_EQ (test::countPixelsUnlike (image.getClippedImage (margin), background), 0)
                << "the margin " << margin.toString() << " stays clear";

        // Drawn means more than four changed pixels per column on average, which a stray line or
        // edge would not reach. Not drawn means none at all.
        const auto drawnPixels = test::countPixelsUnlike (image.getClippedImage (inner), background);
        if (c.drawn)
            EXPECT_GT (drawnPixels, inner.getWidth() * 4) << "its grid and labels";
        else
            EXPECT_EQ (drawnPixels, 0);
    }
}

TEST_F (MixerFixture, MasteringOnOffAndTheMasteringViewSlot)
{
    makePanel();
    EXPECT_EQ (panel->getMasteringOnButton().getButtonText(), "Mastering On");
    panel->getMasteringOnButton().triggerClick();
    test::flushMessages();
    // Asserted, not just expected, because the next line dereferences the chain.
    ASSERT_NE (project.getMasteringChain(), nullptr) << "the master track comes with its chain";
    EXPECT_TRUE (project.getMasteringChain()->getState().globalBypassed);
    EXPECT_EQ (panel->getMasteringOnButton().getButtonText(), "Mastering Off");

    // The view slot: the editor put there fills the panel while the mastering view is open.
    auto view = std::make_unique<juce::Component>();
    // setMasteringView takes ownership, so a plain pointer is kept to look at the component after
    // the move. It is valid as long as the panel keeps the view.
    auto* slot = view.get();
    panel->setMasteringView (std::move (view));
    panel->setSpectrumVisible (true);
    panel->setMasteringVisible (true);
    // The two views exclude each other, and the test goes both ways: opening mastering closes the
    // spectrum here, and opening the spectrum closes mastering below.
    EXPECT_FALSE (panel->isSpectrumVisible()) << "the mastering view closes the spectrum";
    EXPECT_TRUE (slot->isVisible());
    EXPECT_EQ (slot->getBounds(), panel->getLocalBounds());
    EXPECT_FALSE (panel->getMasteringOnButton().isVisible());
    panel->setSpectrumVisible (true);
    EXPECT_FALSE (panel->isMasteringVisible()) << "and the spectrum the mastering view";
    EXPECT_FALSE (slot->isVisible());
}

TEST_F (MixerFixture, EveryStripControlAndReturnFaderReportsItsGestureAsASongParameter)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 2), nullptr);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    auto* controller = project.getSongController();
    ASSERT_NE (controller, nullptr);
    // Brings the registry up to date with the mixer's channels before gestures are listened for,
    // so that the strip's controls have parameters to report against.
    controller->refreshParameterBridge();
    auto& registry = controller->getParameterRegistry();
    juce::StringArray begun, ended;
    // The callback holds references to the lists and fixture members of this test, while the
    // registry belongs to the project and lives longer. That is why it is removed again at the end
    // of the test.
    registry.onGesture = [&] (const song::ParameterAddress& a, int phase, float, int)
    {
        EXPECT_EQ (a.ownerId, mixerNode->getId()) << a.parameterId;
        if (phase == song::ParameterGesturePhase::begin)
            begun.add (a.parameterId);
        if (phase == song::ParameterGesturePhase::end)
            ended.add (a.parameterId);
    };

    auto& strip = *panel->getStrips()[0];
    // A channel's parameters are addressed by its id and not by its position, so the source on
    // port 2 gives "channel:", then that channel's id, then ":volumeDb" and so on. The returns are
    // addressed by index instead.
    const auto channel = "channel:" + mixer.getChannelId (2).toString() + ":";
    struct Case
    {
        juce::Slider& slider;
        juce::String parameter;
    };
    const Case cases[] = {
        { strip.getVolumeFader(), channel + "volumeDb" },   { strip.getPanFader(), channel + "pan" },
        { strip.getSendKnob (0), channel + "bfx1Send" },    { strip.getSendKnob (1), channel + "bfx2Send" },
        { panel->getReturnFader (0), "return:0:volumeDb" }, { panel->getReturnFader (1), "return:1:volumeDb" },
    };

    for (const auto& c : cases)
    {
        begun.clear();
        ended.clear();
        // A drag as a person makes it, from the middle of the control.
        auto& s = c.slider;
        ASSERT_FALSE (s.getLocalBounds().isEmpty()) << c.parameter;
        const auto centre = s.getLocalBounds().getCentre().toFloat();
        // The move goes right and up at once, so the same drag changes a vertical fader, a
        // horizontal one and a knob alike.
        const auto moved = centre + juce::Point<float> (12.0f, -12.0f);
        s.mouseDown (test::mouseEventOn (s, centre, centre));
        s.mouseDrag (test::mouseEventOn (s, moved, centre));
        s.mouseUp (test::mouseEventOn (s, moved, centre));
        // Comparing the joined list checks the count as well as the name: a gesture begun twice
        // would read "x,x", one never begun would read as empty, and one reported by another
        // control would show that control's name.
        EXPECT_EQ (begun.joinIntoString (","), c.parameter);
        EXPECT_EQ (ended.joinIntoString (","), c.parameter);
    }
    registry.onGesture = nullptr;
}

TEST_F (MixerFixture, ABusReturnsMeterShowsWhatIsSentToItAndOnlyThat)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    ASSERT_NE (project.getBusReturnTrack (0), nullptr);
    panel->getStrips()[0]->getSendKnob (0).setValue (1.0, juce::sendNotificationSync);
    // This tick has to come before the render. The level is still 0 after it, since attaching a
    // meter brings no sound by itself.
    panel->frameTick(); // the meters attach: a measurer nobody reads measures nothing
    EXPECT_EQ (panel->getBusReturnLevel (0), 0.0f);

    // The panel ticks while the render plays; the picture is taken at the loudest frame.
    const test::ScopedApplicationLook look;
    float highest[2] = {};
    juce::Image image;
    test::renderProject (p, 1.0,
                         [&] (double)
                         {
                             panel->frameTick();
                             // Compared before the maximum is updated just below; the other way
                             // round the level could never exceed it and no picture would be
                             // taken. The last snapshot kept is therefore the one at the loudest
                             // frame.
                             if (panel->getBusReturnLevel (0) > highest[0])
                                 image = panel->createComponentSnapshot (panel->getLocalBounds());
                             for (int bus = 0; bus < 2; ++bus)
                                 highest[bus] = std::max (highest[bus], panel->getBusReturnLevel (bus));
                         });
    EXPECT_GT (highest[0], 0.01f) << "the send reaches the first return";
    EXPECT_EQ (highest[1], 0.0f) << "nothing was sent to the second";
    ASSERT_TRUE (image.isValid());
    test::savePng (image, "mixer-bus-return-meter");
    const auto& fader = panel->getReturnFader (0);
    // The fader's bounds are in the coordinates of the scrolled content, the picture in those of
    // the panel, so they are converted. The meter bar is looked for 10 px left of the fader, 4 px
    // wide, and pixels unlike its empty colour count as filled.
    const auto f = panel->getLocalArea (&panel->getContent(), fader.getBounds());
    const auto bar = juce::Rectangle<int> (f.getX() - 10, f.getY(), 4, f.getHeight());
    EXPECT_GT (test::countPixelsUnlike (image.getClippedImage (bar), KalvoTheme::surface().darker (0.2f)), 4)
        << "the meter bar is filled";

    // Silence: the level falls back to 0 and stays there.
    for (int i = 0; i < 200 && panel->getBusReturnLevel (0) > 0.0f; ++i)
        panel->frameTick();
    // The loop gives up after 200 ticks, so a level that stuck above 0 fails here instead of
    // hanging the test.
    EXPECT_EQ (panel->getBusReturnLevel (0), 0.0f);
}

// A refresh (here the "8ch" button's) lets go of the returns' meters: their levels read
// 0 at once and the measurers have no reader until the next frame attaches again.
TEST_F (MixerFixture, ARefreshLetsGoOfTheBusReturnMetersAndStartsThemFromSilence)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    panel->getStrips()[0]->getSendKnob (0).setValue (1.0, juce::sendNotificationSync);
    auto* returnTrack = project.getBusReturnTrack (0);
    ASSERT_NE (returnTrack, nullptr);
    auto* meter = returnTrack->getLevelMeterPlugin();
    ASSERT_NE (meter, nullptr);

    // Keeps the level of the last frame and not the highest, because the meter has to be showing
    // something at the moment of the refresh for the drop to 0 to prove anything.
    float last = 0.0f;
    test::renderProject (p, 0.3,
                         [&] (double)
                         {
                             panel->frameTick();
                             last = panel->getBusReturnLevel (0);
                         });
    ASSERT_GT (last, 0.01f) << "the return is metered";
    ASSERT_TRUE (meter->measurer.hasClients());

    panel->getChannelCountButton().triggerClick();
    test::flushMessages();
    ASSERT_EQ (mixer.channelCount, 16);
    // Read before any further frame tick, since the next tick attaches the meter again. The count
    // of 16 above shows that the click has been handled by now.
    EXPECT_EQ (panel->getBusReturnLevel (0), 0.0f);
    EXPECT_FALSE (meter->measurer.hasClients()) << "the meter let go of the measurer";

    panel->frameTick();
    EXPECT_TRUE (meter->measurer.hasClients()) << "and reads it again from the next frame";
}

namespace
{
/** A press and release through the window, as the X11 peer hands them on. */
void clickThroughPeer (juce::Component& target, juce::ModifierKeys button, juce::Point<int> offset = {})
{
    // The target has to sit in a window already, or there is no peer to send events to. The
    // assertion leaves this helper alone, and the calling test goes on and fails at its own
    // checks.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto from = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const auto to = from + offset.toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    // Shared by all calls and moved on by a second each time, so that two clicks are not taken for
    // a double click. Within one click the events run from +0 to +400 ms, so the times keep
    // rising.
    static auto time = juce::Time::currentTimeMillis();
    time += 1000;
    // A move with no button down comes first, so the pointer is already over the target when the
    // press arrives.
    peer->handleMouseEvent (mouse, from, {}, 1.0f, 0.0f, time);
    peer->handleMouseEvent (mouse, from, button, 1.0f, 0.0f, time + 20);
    // An offset is covered in eight steps, as a hand would drag: { 0, 40 } moves 5 px per step, at
    // +40 to +180 ms. A zero offset skips the loop and leaves a plain press and release.
    for (int step = 1; step <= 8 && ! offset.isOrigin(); ++step)
        peer->handleMouseEvent (mouse, from + (to - from) * (float) step / 8.0f, button, 1.0f, 0.0f,
                                time + 20 + step * 20);
    peer->handleMouseEvent (mouse, to, {}, 1.0f, 0.0f, time + 400);
}

/** Two seconds of a steady tone, as a sample node's audio. */
juce::File writeToneFile (const juce::File& folder)
{
    folder.createDirectory();
    auto file = folder.getChildFile ("tone.wav");
    // 96000 samples at 48000 Hz make the two seconds. A step of 0.0576 radians per sample is
    // 0.0576 * 48000 / 2π, about 440 Hz. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    EXPECT_TRUE (test::writeWavFile (
        file, test::makeBuffer (1, 96000, [] (int, int i) { return 0.5f * (float) std::sin (0.0576 * i); }), 48000.0,
        24));
    return file;
}

/** The largest level a strip's meter showed while the project rendered, its frames ticking. */
std::vector<float> loudestMeterLevels (test::ManualClockProject& p, MixerPanel& panel, double seconds)
{
    // Sized from the strips present at the start and indexed by their position, so no strip may go
    // away while this renders. Each is ticked before its level is read, as the tick is what moves
    // the meter.
    std::vector<float> loudest (panel.getStrips().size(), 0.0f);
    test::renderProject (p, seconds,
                         [&] (double)
                         {
                             for (size_t i = 0; i < loudest.size(); ++i)
                             {
                                 auto& strip = *panel.getStrips()[i];
                                 strip.frameTick();
                                 loudest[i] = std::max (loudest[i], strip.getMeter().getLevel (0));
                             }
                         });
    return loudest;
}

/** Notes held through the whole 4-beat loop: the voice still sounds when a render ends. */
PluginNode* addHeldVoice (KalvoProject& project, CompositionNode* mixer, int port)
{
    return test::addPatternVoice (project, mixer, { 0.0, 1.0, 2.0, 3.0 }, 57, port, 1.0);
}

/** How many pixels of an area differ clearly between two pictures of the same component. */
int countDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // The three colour differences are added up and the pixel counts above 30: differences
            // of 10, 10 and 10 do not count, 11, 10 and 10 do. Slight shifts in shading are thus
            // passed over. Transparency is not compared.
            n += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                             + std::abs (p.getBlue() - q.getBlue())
                         > 30
                     ? 1
                     : 0;
        }
    return n;
}
} // namespace

TEST_F (MixerFixture, AStripFollowsItsSourceOntoATrackMadeAgain)
{
    const auto folder = juce::File::createTempFile ("kalvo_mixer_reload");
    auto node = std::make_unique<Granular>();
    node->tempFolder = folder.getChildFile ("waves");
    ASSERT_TRUE (node->loadAudioFile (writeToneFile (folder)));
    node->setParameterValue ("density", 40.0f);
    auto* granular = dynamic_cast<Granular*> (project.addNode (std::move (node)));
    project.wireUpNodeForPlayback (granular);
    project.connectNodes (granular, 0, mixerNode, 0);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    auto& strip = *panel->getStrips()[0];

    // The node's audio loaded again (a bounce into it): its track is made anew while the strip lives on.
    const auto before = project.findTrackForNode (granular)->itemID;
    project.wireUpGranular (granular);
    project.updateGranularRouting (granular);
    auto* now = project.findTrackForNode (granular);
    // Confirms that the track really was replaced, or the next check would prove nothing. Ids are
    // compared because a new track object could sit at the old one's address.
    ASSERT_NE (now->itemID, before);
    // No refresh of the panel stands between the rewiring and this line: the strip has to find the
    // new track by itself.
    EXPECT_EQ (strip.getTrack(), now);

    // Its meter reads the new track, and the spectrum taps it.
    panel->setSpectrumVisible (true);
    ASSERT_NE (strip.getCapturePlugin(), nullptr);
    EXPECT_EQ (strip.getCapturePlugin()->getOwnerTrack(), now);
    EXPECT_GT (loudestMeterLevels (p, *panel, 1.0)[0], 0.05f) << "the meter moves with the new track's sound";
    EXPECT_TRUE (panel->getStrips()[0].get() == &strip) << "still the same strip";
    panel->setSpectrumVisible (false);
    folder.deleteRecursively();
}

TEST_F (MixerFixture, MetersShowOnlyWhatIsHeard)
{
    ASSERT_NE (addHeldVoice (project, mixerNode, 0), nullptr);
    ASSERT_NE (addHeldVoice (project, mixerNode, 1), nullptr);
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 2u);

    struct Case
    {
        const char* name;
        int mute, solo; // strip index, -1 none
        bool moves1, moves2;
    };
    const Case cases[] = {
        { "both heard", -1, -1, true, true },
        { "the first muted", 0, -1, false, true },
        { "the second soloed", -1, 1, false, true },
        { "the first soloed", -1, 0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.mute >= 0)
            panel->getStrips()[(size_t) c.mute]->getMuteButton().triggerClick();
        if (c.solo >= 0)
            panel->getStrips()[(size_t) c.solo]->getSoloButton().triggerClick();
        test::flushMessages();
        // Without this a meter could still be falling from the case before, and a silent channel
        // would show a level above 0.
        panel->refresh(); // strips whose meters start from rest

        const auto loudest = loudestMeterLevels (p, *panel, 1.0);
        // Silent means still: not a flicker.
        EXPECT_EQ (loudest[0] > 0.0f, c.moves1) << loudest[0];
        EXPECT_EQ (loudest[1] > 0.0f, c.moves2) << loudest[1];
        // Two thresholds on purpose: a silent channel must stay at exactly 0, while one that is
        // heard must reach a level well clear of rounding noise.
        EXPECT_TRUE (! c.moves1 || loudest[0] > 0.01f) << loudest[0];
        EXPECT_TRUE (! c.moves2 || loudest[1] > 0.01f) << loudest[1];

        if (c.mute >= 0)
            panel->getStrips()[(size_t) c.mute]->getMuteButton().triggerClick();
        if (c.solo >= 0)
            panel->getStrips()[(size_t) c.solo]->getSoloButton().triggerClick();
        test::flushMessages();
    }
}

TEST_F (MixerFixture, AMeterFallsWhenItsTrackIsNoLongerRendered)
{
    ASSERT_NE (addHeldVoice (project, mixerNode, 0), nullptr);
    makePanel();

    // The render ends mid-note: the plug-in keeps the last block's peak, measured by nothing any more.
    EXPECT_GT (loudestMeterLevels (p, *panel, 0.4)[0], 0.05f);
    auto* mixing = project.getMixerChannelPluginForNode (project.findNode (mixerNode->inputConnections[0].sourceId));
    ASSERT_NE (mixing, nullptr);
    // Sets the trap: the plug-in still offers a loud peak although nothing renders. A strip that
    // simply copied this value would stay up for good.
    ASSERT_GT (mixing->meters[0].left.load(), 0.05f);

    auto& strip = *panel->getStrips()[0];
    // The strip is ticked inside the condition, so each round of waiting moves the meter on while
    // time passes.
    EXPECT_TRUE (test::pumpUntil (
        [&]
        {
            strip.frameTick();
            return strip.getMeter().getLevel (0) == 0.0f;
        }))
        << "the meter falls";

    // A strip made while nothing renders (the Mixer shown again) never rises to the old peak.
    panel->refresh();
    // Fetched again after the refresh, as the earlier reference may belong to a strip that has
    // been replaced.
    auto& fresh = *panel->getStrips()[0];
    auto highest = 0.0f;
    // Watched for twice the strip's hold time, so a meter that took the old peak for new at first
    // and let it go once the hold ran out would still be caught by the running maximum.
    const auto until = juce::Time::getMillisecondCounter() + 2 * ChannelStrip::meterHoldMs;
    while (juce::Time::getMillisecondCounter() < until)
    {
        fresh.frameTick();
        highest = std::max (highest, fresh.getMeter().getLevel (0));
        juce::Thread::yield();
    }
    EXPECT_EQ (highest, 0.0f);
}

TEST_F (MixerFixture, AFaderDraggedDownShowsItsNewLevelUnderIt)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    makePanel();
    const test::ScopedApplicationLook look;
    panel->addToDesktop (0);
    panel->setVisible (true);
    auto& strip = *panel->getStrips()[0];
    // Painted from its own image, as a window shows it: only what asked to be painted again is.
    strip.setBufferedToImage (true);
    // The readout is the bottom 20 px of the strip, 4 px in from each side, turned into panel
    // coordinates because the pictures are taken of the whole panel.
    const auto readout = panel->getLocalArea (&strip, strip.getLocalBounds().removeFromBottom (20).reduced (4, 0));
    const auto before = panel->createComponentSnapshot (panel->getLocalBounds());

    clickThroughPeer (strip.getVolumeFader(), juce::ModifierKeys::leftButtonModifier, { 0, 40 });
    EXPECT_LT (strip.getVolumeFader().getValue(), -3.0);
    EXPECT_NEAR (mixer.getChannelState (0).volumeDb, (float) strip.getVolumeFader().getValue(), 1.0e-4f);

    const auto shown = panel->createComponentSnapshot (panel->getLocalBounds());
    test::savePng (shown, "mixer-fader-dragged-down");
    // The order matters: the first picture shows what the drag itself caused to be painted, and a
    // forced repaint then gives the true state to hold it against. Repainting earlier would hide a
    // readout that had not been updated.
    strip.repaint();
    const auto drawnAfresh = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (countDiffering (shown, drawnAfresh, readout), 0) << "the readout shows the fader's value";
    EXPECT_GT (countDiffering (shown, before, readout), 10) << "no longer the 0.0 dB it read before";
    panel->removeFromDesktop();
}

TEST_F (MixerFixture, ARenamedStripIsAnnouncedByItsNewName)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 2), nullptr);
    makePanel();
    auto& strip = *panel->getStrips()[0];
    auto& label = strip.getNameLabel();

    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("3. Bass", false);
    // False keeps what was typed instead of discarding it, as leaving the editor normally would.
    label.hideEditor (false);

    // The number in front is part of the label and not of the name: "3. Bass" typed on channel 2
    // is stored as "Bass", and the label puts the number back.
    EXPECT_EQ (mixer.getChannelName (2), "Bass");
    EXPECT_EQ (label.getText(), "3. Bass");
    // What a screen reader announces for the faders.
    EXPECT_EQ (strip.getVolumeFader().getTitle(), "3. Bass Volume");
    EXPECT_EQ (strip.getPanFader().getTitle(), "3. Bass Pan");
}

TEST_F (MixerFixture, ShowAutomationOpensTheChannelFadersLane)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 1), nullptr);
    auto* controller = project.getSongController();
    ASSERT_NE (controller, nullptr);
    makePanel();
    const test::ScopedApplicationLook look;
    panel->addToDesktop (0);
    panel->setVisible (true);
    auto& strip = *panel->getStrips()[0];

    // Offered once the song has the channel's fader among its parameters.
    const auto firstItem = [&strip]
    {
        // A new menu is built on each call, so the answer reflects the song's parameters at that
        // moment. An empty menu gives a default item, whose empty text fails the comparison.
        const auto menu = strip.buildStripContextMenu (true);
        juce::PopupMenu::MenuItemIterator it (menu);
        return it.next() ? it.getItem() : juce::PopupMenu::Item();
    };
    controller->refreshParameterBridge();
    EXPECT_EQ (firstItem().text, "Show Automation");
    EXPECT_TRUE (firstItem().isEnabled);

    const auto volumeLanes = [&]
    {
        int n = 0;
        // Counts this mixer's volume lanes on any channel, so the step from 0 to 1 below also
        // rules out a second lane opened by the same pick.
        for (const auto& lane : controller->getDocument().automation)
            n += lane.address.ownerId == mixerNode->getId() && lane.address.parameterId.endsWith (":volumeDb") ? 1 : 0;
        return n;
    };
    ASSERT_EQ (volumeLanes(), 0);

    // A right press on the fader, then the menu's first item.
    int changes = 0;
    panel->onChanged = [&changes] (bool) { ++changes; };
    clickThroughPeer (strip.getVolumeFader(), juce::ModifierKeys::rightButtonModifier);
    // The menu opens through the message queue, so it is waited for before anything is picked from
    // it.
    ASSERT_TRUE (test::pumpUntil ([] { return test::findPopupMenuWindow() != nullptr; }));
    auto* menu = test::findPopupMenuWindow();
    test::savePng (menu->createComponentSnapshot (menu->getLocalBounds()), "mixer-strip-menu");
    ASSERT_TRUE (test::pickPopupMenuItem (0));
    ASSERT_TRUE (test::pumpUntil ([&] { return volumeLanes() == 1; }));
    EXPECT_EQ (changes, 0) << "the mix is as it was";
    EXPECT_FLOAT_EQ (mixer.getChannelState (1).volumeDb, 0.0f) << "the right press left the fader where it was";
    panel->removeFromDesktop();
}

TEST_F (MixerFixture, TheOutputMenuTicksThePairEachOutputOfAPlugInPlaysTo)
{
    ASSERT_GT (p.engine->getPluginManager().scanAndAddFile ("VST3", KALVO_TEST_MULTIOUT_VST3), 0);
    auto* synth = project.loadPluginAsNode ("Kalvo Test MultiOut", "VST3");
    ASSERT_NE (synth, nullptr);
    project.connectNodes (synth, 0, mixerNode, 0);
    project.connectNodes (synth, 1, mixerNode, 1);
    // Pairs count from 0, so pair n covers outputs 2n + 1 and 2n + 2: pair 1 is 3/4 and pair 2 is
    // 5/6. The two outputs get different pairs, neither of them the first, so a tick left at a
    // default would show.
    project.setNodeOutputPair (synth, 1); // the main pair to Out 3/4
    project.setNodeOutputRouting (synth, 1, 2); // the extra pair to Out 5/6
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 2u);

    struct Case
    {
        int channel;
        const char* label;
        int tickedPair;
    };
    const Case cases[] = {
        { 0, "1. ", 1 },
        { 1, "2. ", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        auto& strip = *panel->findStrip (c.channel);
        EXPECT_TRUE (strip.getNameLabel().getText().startsWith (c.label));
        EXPECT_EQ (strip.getVolumeFader().getTitle(), strip.getNameLabel().getText() + " Volume");
        // An interface with eight output pairs.
        strip.hasMultipleOutputs = [] { return true; };
        // These two hooks stand in for the audio device, so the menu offers its output pairs
        // whatever the machine running the test has.
        strip.isOutputPairAvailable = [] (int) { return true; };

        std::vector<int> ticked;
        const auto menu = strip.buildStripContextMenu (true);
        // The flag makes the iterator go into submenus as well. Items numbered from 100 are output
        // pairs, so a ticked 102 is pair 2; ticked items with lower ids are left out.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().isTicked && it.getItem().itemID >= 100)
                ticked.push_back (it.getItem().itemID - 100);
        EXPECT_EQ (ticked, std::vector<int> { c.tickedPair });
    }
    // The name tells which output of the plug-in feeds the channel, here its second pair, and not
    // where it plays to, which was set to 5/6 above.
    EXPECT_TRUE (panel->findStrip (1)->getNameLabel().getText().endsWith (" 3/4"));
}

TEST_F (MixerFixture, AnInstrumentWiredBehindAChannelGetsItsStripAtOnce)
{
    // A group's output on channel 1 with nothing inside yet: an empty frame.
    auto* groupOutput = project.addNode (std::make_unique<GroupOutputNode>());
    project.connectNodes (groupOutput, 0, mixerNode, 0);
    makePanel();
    EXPECT_TRUE (panel->getStrips().empty());

    // An instrument cabled to it inside the group: the Mixer's own cables stay as they were.
    auto* synth = test::addPatternVoice (project, groupOutput, { 0.0 }, 60, 0);
    ASSERT_NE (synth, nullptr);
    // The mixer's cables give no sign of this change, so the panel finds it by looking again once
    // in so many frames. Ticking that many times is sure to include one such look.
    for (int frame = 0; frame < MixerPanel::lookupEveryFrames; ++frame) // a fifth of a second
        panel->frameTick();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    EXPECT_EQ (panel->getStrips()[0]->getTrack(), project.findTrackForNode (synth));
    EXPECT_EQ (panel->getNumPlaceholders(), 7);
}

// The Mixer card and the Mixer panel find a channel's track by its source port: a
// plug-in's extra output pair is metered on its split track, not on the main one.
TEST_F (MixerFixture, TheMixerCardMetersEachOutputPairOfAnInstrumentOnItsOwnChannel)
{
    ASSERT_GT (p.engine->getPluginManager().scanAndAddFile ("VST3", KALVO_TEST_MULTIOUT_VST3), 0);
    auto* synth = dynamic_cast<PluginNode*> (project.loadPluginAsNode ("Kalvo Test MultiOut", "VST3"));
    ASSERT_NE (synth, nullptr);
    engine::AutomatableParameter::Ptr aux;
    // The parameter is found by its displayed name and held by a counted pointer. If none matches
    // it stays null and the assertion below stops the test.
    for (auto* parameter : synth->getPlugin()->getAutomatableParameters())
        if (parameter->getParameterName() == "Aux Level")
            aux = parameter;
    ASSERT_NE (aux, nullptr);

    project.connectNodes (synth, 0, mixerNode, 0); // the main pair, sounding
    project.connectNodes (synth, 1, mixerNode, 1); // the extra pair
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 2u);
    MixerNodeComponent card (mixerNode, &project);

    struct Case
    {
        const char* what;
        float auxLevel;
        bool extraMoves;
    };
    const Case cases[] = {
        { "the extra pair silent", 0.0f, false },
        { "both pairs sounding", 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        aux->setParameter (c.auxLevel, juce::sendNotification);
        panel->refresh(); // strips whose meters start from rest
        // The card is kept from case to case, while the refresh above deals with the panel's
        // strips, so its meters are set to rest by hand. Otherwise a level from an earlier case
        // could count as movement.
        for (auto& meter : card.getMeters())
            meter->level = meter->peak = 0.0f;

        std::vector<float> loudestStrip (2, 0.0f), loudestCard (2, 0.0f);
        test::renderProject (p, 1.0,
                             [&] (double)
                             {
                                 // Card and strips are brought up to date in the same callback, so
                                 // both maxima are gathered over the same stretch of sound.
                                 card.refreshFromNode();
                                 for (size_t i = 0; i < 2; ++i)
                                 {
                                     auto& strip = *panel->getStrips()[i];
                                     strip.frameTick();
                                     loudestStrip[i] = std::max (loudestStrip[i], strip.getMeter().getLevel (0));
                                     loudestCard[i] = std::max (loudestCard[i], card.getMeters()[i]->level);
                                 }
                             });

        EXPECT_GT (loudestCard[0], 0.05f) << "the main pair's channel";
        EXPECT_GT (loudestStrip[0], 0.05f);
        // In the first case the main pair sounds while the extra one is silent. If the second
        // channel were metered on the main track it would move here, so it has to stay at exactly
        // 0.
        EXPECT_EQ (loudestCard[1] > 0.0f, c.extraMoves) << loudestCard[1];
        EXPECT_EQ (loudestStrip[1] > 0.0f, c.extraMoves) << loudestStrip[1];
        EXPECT_TRUE (! c.extraMoves || loudestCard[1] > 0.05f) << loudestCard[1];
    }
}
