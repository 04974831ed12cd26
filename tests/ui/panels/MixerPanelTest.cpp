#include "UiTestHelpers.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "composition/plugins/MixerNode.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/song/SongController.h"
#include "engine/AudioTrack.h"
#include "support/AudioMeasurements.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/MixerPanel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;

namespace
{
float dB (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); }

/** Pattern -> synth -> Mixer voices in a project whose clock the render drives, and a mixer panel over it. */
struct MixerFixture : public ::testing::Test
{
    test::ManualClockProject p;
    // The mixing, capture and mastering plug-ins are the application's own types.
    bool typesKnown = (KalvoEngine::registerBuiltInPluginTypes (*p.engine), true);
    KalvoProject& project = *p.project;
    CompositionNode* mixerNode = project.addNode (std::make_unique<MixerNode>());
    MixerNode& mixer = *dynamic_cast<MixerNode*> (mixerNode);
    std::unique_ptr<MixerPanel> panel;

    void makePanel (MidiCCBindingManager* cc = nullptr)
    {
        panel = std::make_unique<MixerPanel> (&project, cc);
        panel->setMixerNode (mixerNode);
        panel->setSize (1200, 360);
        panel->refresh();
    }

    ~MixerFixture() override
    {
        if (panel != nullptr)
            panel->clear();
        panel.reset();
    }

    /** Peak of the first half (beats 0..2 at 120 BPM) and the second half of a 2 s render. */
    std::pair<float, float> renderHalves()
    {
        const auto out = test::renderProject (p, 2.0);
        return { test::peakBetween (out, 0.0, 1.0), test::peakBetween (out, 1.0, 2.0) };
    }
};
} // namespace

TEST_F (MixerFixture, StripsFollowTheMixersConnectionsWithEmptyFramesBetween)
{
    auto* first = test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0);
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
    EXPECT_EQ (panel->getStrips()[0]->getNameLabel().getText(), "1. Lead");
    EXPECT_EQ (panel->getStrips()[1]->getNameLabel().getText(), "6. " + second->name);
    EXPECT_EQ (panel->getContent().getWidth(), 8 * MixerPanel::stripPitch + MixerPanel::extraContentWidth);
    EXPECT_EQ (panel->getStrips()[1]->getX(), 4 + 5 * MixerPanel::stripPitch);

    // A third source cabled in: the next frame shows its strip.
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 1.0 }, 64, 2), nullptr);
    panel->frameTick();
    ASSERT_EQ (panel->getStrips().size(), 3u);
    EXPECT_EQ (panel->getStrips()[1]->getChannel(), 2);

    // "8ch" toggles 16 channels and back.
    int reported = 0;
    panel->onChannelCountChanged = [&reported] (int count) { reported = count; };
    panel->getChannelCountButton().triggerClick();
    test::flushMessages();
    EXPECT_EQ (reported, 16);
    EXPECT_EQ (mixer.channelCount, 16);
    EXPECT_EQ (panel->getChannelCountButton().getButtonText(), "16ch");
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
    ASSERT_GT (before, 0.01f);

    int commits = 0, moves = 0;
    panel->onChanged = [&] (bool commit) { ++(commit ? commits : moves); };
    auto& fader = panel->getStrips()[0]->getVolumeFader();
    fader.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mixer.getChannelState (0).volumeDb, -12.0f);
    EXPECT_EQ (moves, 1);

    const auto after = renderHalves().first;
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

    project.disconnectAll (second);
    panel->refresh();
    EXPECT_EQ (panel->getSoloChannel(), -1);
    auto* mixing =
        project.getMixerChannelPluginForNode (project.findNode (mixerNode->inputConnections.front().sourceId));
    ASSERT_NE (mixing, nullptr);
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
    makePanel();
    ASSERT_EQ (panel->getStrips().size(), 1u);
    EXPECT_TRUE (panel->getStrips()[0]->getNameLabel().getText().startsWith ("1. "));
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
    MidiCCBindingManager::Binding other = binding;
    other.targetId = "no such track:3";
    cc.getBindings().push_back (other);
    panel->reattachCCBindings();
    ASSERT_TRUE (cc.getBindings()[0].apply != nullptr);
    EXPECT_TRUE (cc.getBindings()[1].apply == nullptr) << "no strip matches it";

    std::thread midi ([&cc] { cc.getBindings()[0].apply (0.5f); });
    midi.join();
    EXPECT_DOUBLE_EQ (strip.getVolumeFader().getValue(), 0.0) << "not moved off the message thread";
    ASSERT_TRUE (test::pumpUntil ([&strip] { return std::abs (strip.getVolumeFader().getValue() + 27.0) < 0.01; }));
    EXPECT_NEAR (mixer.getChannelState (0).volumeDb, -27.0f, 0.01f);

    // A strip that is gone takes no more values.
    auto apply = cc.getBindings()[0].apply;
    panel->clear();
    apply (1.0f);
    test::flushMessages();
}

TEST_F (MixerFixture, TheSpectrumTapsEveryChannelAndShowsTheLoudest)
{
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0, 1.0, 2.0, 3.0 }, 69, 0), nullptr);
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 45, 1), nullptr);
    makePanel();

    panel->setSpectrumVisible (true);
    for (const auto& strip : panel->getStrips())
    {
        auto* capture = strip->getCapturePlugin();
        ASSERT_NE (capture, nullptr);
        EXPECT_TRUE (capture->enabled.load());
        const auto& plugins = strip->getTrack()->pluginList.getPlugins();
        const auto n = plugins.size();
        EXPECT_EQ (plugins.indexOf (capture), n >= 3 ? n - 2 : 0) << "just before the track's last plug-in";
    }

    // A refresh finds the same plug-in again rather than adding another.
    auto* firstCapture = panel->getStrips()[0]->getCapturePlugin();
    panel->refresh();
    EXPECT_EQ (panel->getStrips()[0]->getCapturePlugin(), firstCapture);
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
        auto expected = 0.0f;
        for (const auto& strip : panel->getStrips())
            expected = std::max (expected, strip->getAnalyser().level[b]);
        EXPECT_FLOAT_EQ (combined[b], expected) << b;
        loudest = std::max (loudest, combined[b]);
    }
    EXPECT_GT (loudest, 0.3f);

    panel->setSpectrumVisible (false);
    EXPECT_FALSE (firstCapture->enabled.load());
    EXPECT_EQ (panel->getSpectrumLevel()[10], 0.0f);
}

TEST_F (MixerFixture, MasteringOnOffAndTheMasteringViewSlot)
{
    makePanel();
    EXPECT_EQ (panel->getMasteringOnButton().getButtonText(), "Mastering On");
    panel->getMasteringOnButton().triggerClick();
    test::flushMessages();
    ASSERT_NE (project.getMasteringChain(), nullptr) << "the master track comes with its chain";
    EXPECT_TRUE (project.getMasteringChain()->getState().globalBypassed);
    EXPECT_EQ (panel->getMasteringOnButton().getButtonText(), "Mastering Off");

    // The view slot: the editor put there fills the panel while the mastering view is open.
    auto view = std::make_unique<juce::Component>();
    auto* slot = view.get();
    panel->setMasteringView (std::move (view));
    panel->setSpectrumVisible (true);
    panel->setMasteringVisible (true);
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
    controller->refreshParameterBridge();
    auto& registry = controller->getParameterRegistry();
    juce::StringArray begun, ended;
    registry.onGesture = [&] (const song::ParameterAddress& a, int phase, float, int)
    {
        EXPECT_EQ (a.ownerId, mixerNode->getId()) << a.parameterId;
        if (phase == song::ParameterGesturePhase::begin)
            begun.add (a.parameterId);
        if (phase == song::ParameterGesturePhase::end)
            ended.add (a.parameterId);
    };

    auto& strip = *panel->getStrips()[0];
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
        const auto moved = centre + juce::Point<float> (12.0f, -12.0f);
        s.mouseDown (test::mouseEventOn (s, centre, centre));
        s.mouseDrag (test::mouseEventOn (s, moved, centre));
        s.mouseUp (test::mouseEventOn (s, moved, centre));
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
    const auto f = panel->getLocalArea (&panel->getContent(), fader.getBounds());
    const auto bar = juce::Rectangle<int> (f.getX() - 10, f.getY(), 4, f.getHeight());
    EXPECT_GT (test::countPixelsUnlike (image.getClippedImage (bar), KalvoTheme::surface().darker (0.2f)), 4)
        << "the meter bar is filled";

    // Silence: the level falls back to 0 and stays there.
    for (int i = 0; i < 200 && panel->getBusReturnLevel (0) > 0.0f; ++i)
        panel->frameTick();
    EXPECT_EQ (panel->getBusReturnLevel (0), 0.0f);
}
