#pragma once

#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "ui/MainComponent.h"
#include "ui/main/NodeCatalogue.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ClipboardActions.h"
#include "ui/window/CommandActions.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/GroupActions.h"
#include "ui/window/LiveInput.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/NodeContextMenu.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/NodePicker.h"
#include "ui/window/NodeReplacement.h"
#include "ui/window/PatchImport.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/PresetActions.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/RecoveryController.h"
#include "ui/window/SampleNodes.h"
#include "ui/window/TuningActions.h"
#include "ui/window/UndoController.h"
#include "ui/window/WorkspaceLayout.h"

#include "UiTestHelpers.h"
#include "support/FakeAudioDevice.h"
#include "support/KeyEvents.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>

namespace kalvo::test
{

/** A real main component on the engine's own devices (the JACK dummy server under the suite). */
class MainWindowTest : public ::testing::Test
{
public:
    /** audioDevices: the sound cards the window's engine sees instead of its own. */
    explicit MainWindowTest (std::unique_ptr<engine::EngineBehaviour> audioDevices = nullptr)
        : main (std::make_unique<MainComponent> (juce::File(), std::move (audioDevices)))
    {
    }

    std::unique_ptr<MainComponent> main;

    KalvoProject& project() { return main->getProject(); }
    NodeCanvas& canvas() { return main->getCanvas(); }
    MixerNode& mixer() { return *main->getGraph().getMixerNode(); }

    /** Adds a catalogue item and returns the node it added (the newest node), or null. */
    CompositionNode* add (int catalogueId, juce::Point<float> at = { 200.0f, 200.0f })
    {
        const auto before = project().getNodes().size();
        main->getNodeAdding().addCatalogueItem (catalogueId, at, {});
        if (project().getNodes().size() == before)
            return nullptr;

        // Plug-in loaders add the node themselves, so the newest is not always last.
        CompositionNode* newest = nullptr;
        for (const auto& n : project().getNodes())
            if (known.count (n->getId().toString()) == 0)
                newest = n.get();
        for (const auto& n : project().getNodes())
            known.insert (n->getId().toString());
        return newest;
    }

    /** The newest node of the type that came after the fixture started. */
    CompositionNode* newestOfType (NodeType::Code type)
    {
        CompositionNode* found = nullptr;
        for (const auto& n : project().getNodes())
            if (n->getType() == type && known.count (n->getId().toString()) == 0)
                found = n.get();
        return found;
    }

    void SetUp() override
    {
        for (const auto& n : project().getNodes())
            known.insert (n->getId().toString());
    }

    static bool connected (const CompositionNode& source, int sourcePort, const CompositionNode& target, int targetPort)
    {
        const auto inSource = std::any_of (source.outputConnections.begin(), source.outputConnections.end(),
                                           [&] (const Connection& c) {
                                               return c.targetId == target.getId() && c.sourcePort == sourcePort
                                                      && c.targetPort == targetPort;
                                           });
        const auto inTarget = std::any_of (target.inputConnections.begin(), target.inputConnections.end(),
                                           [&] (const Connection& c) {
                                               return c.sourceId == source.getId() && c.sourcePort == sourcePort
                                                      && c.targetPort == targetPort;
                                           });
        return inSource && inTarget;
    }

    bool hasCable (const CompositionNode& source, int sourcePort, const CompositionNode& target, int targetPort)
    {
        for (const auto& cable : canvas().getCables())
            if (cable->getSource() != nullptr && cable->getSource()->getNode() == &source
                && cable->getDestination() != nullptr && cable->getDestination()->getNode() == &target
                && cable->getSourcePort() == sourcePort && cable->getDestinationPort() == targetPort)
                return true;
        return false;
    }

    CompositionNode* findByName (const juce::String& name)
    {
        for (const auto& n : project().getNodes())
            if (n->name == name)
                return n.get();
        return nullptr;
    }

    std::set<juce::String> known;
};

/** The window on the desktop at 1400 x 900, driven through its peer as a person drives it. */
class MainWindowOnDesktopTest : public MainWindowTest
{
public:
    using MainWindowTest::MainWindowTest;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (xvfb-run)";

        ignoreXErrorsAsTheApplicationDoes();
        showWindow();
        pumpUntil ([this] { return main->getPeer() != nullptr && main->isShowing(); });
        ASSERT_NE (main->getPeer(), nullptr);
    }

    /** Puts the main component on the desktop, as a window of its own. */
    virtual void showWindow()
    {
        main->setBounds (0, 0, 1400, 900);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setVisible (true);
        main->toFront (true);
    }

    juce::Point<float> centreOf (juce::Component& target)
    {
        return main->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // The keys held come from the keyboard's state, as the peer's own events leave it.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        time += 30;
        main->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 1.0f, 0.0f, time);
    }

    void click (juce::Component& target, juce::ModifierKeys extra = {})
    {
        const auto at = centreOf (target);
        mouse (at, extra.withoutMouseButtons());
        mouse (at, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouse (at, extra.withoutMouseButtons());
        time += 500; // no double-click with the next one
    }

    /** A right press and release where the peer would deliver them. */
    void rightClickAt (juce::Point<float> at)
    {
        mouse (at, {});
        mouse (at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        mouse (at, {});
    }

    /** A key as X11 delivers it through the peer (see support/KeyEvents.h). */
    void key (int code, int modifiers = 0) { pressX11Key (*main->getPeer(), code, juce::ModifierKeys (modifiers)); }

    juce::int64 time = juce::Time::currentTimeMillis();
};

/** The window on the desktop, on a sound card with two output pairs (Out 1/2 and
    Out 3/4) that plays in real time and says what it was given to play. */
class MainWindowOnSoundCardTest : public MainWindowOnDesktopTest
{
public:
    MainWindowOnSoundCardTest() : MainWindowOnDesktopTest (twoPairCard()) {}

    static std::unique_ptr<engine::EngineBehaviour> twoPairCard()
    {
        FakeDeviceSettings card;
        card.numOutputs = 4;
        return std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { card });
    }

    FakeAudioIODevice* card()
    {
        return dynamic_cast<FakeAudioIODevice*> (main->getEngineHost().getDeviceManager().getCurrentAudioDevice());
    }

    using Peaks = std::array<float, 4>;

    /** The peak of each of the card's four outputs over the next fifth of a second of its
        blocks; none when the card stopped playing. */
    std::optional<Peaks> peaksOverAFifthOfASecond()
    {
        for (int c = 0; c < 4; ++c)
            card()->takeOutputPeak (c);

        Peaks peaks {};
        const auto from = card()->getBlocksPlayed();
        const auto blocks =
            (juce::int64) (0.2 * card()->getCurrentSampleRate() / card()->getCurrentBufferSizeSamples());
        const auto played = pumpUntil (
            [&]
            {
                for (int c = 0; c < 4; ++c)
                    peaks[(size_t) c] = std::max (peaks[(size_t) c], card()->takeOutputPeak (c));
                return card()->getBlocksPlayed() >= from + blocks;
            });
        return played ? std::optional<Peaks> (peaks) : std::nullopt;
    }

    /** Once the card's channels left and right (0-based) sound, the peaks over the next
        fifth of a second; none when they never sound. */
    std::optional<Peaks> peaksOnceSounding (int left, int right)
    {
        const auto sounding =
            pumpUntil ([&] { return card()->takeOutputPeak (left) > 0.01f && card()->takeOutputPeak (right) > 0.01f; });
        return sounding ? peaksOverAFifthOfASecond() : std::nullopt;
    }

    /** A Pattern playing two notes a beat into an instrument added from the catalogue
        (which cables it into the Mixer); the instrument, or null. */
    CompositionNode* addPlayingInstrument()
    {
        auto* pattern = dynamic_cast<Pattern*> (add (NodeCatalogue::pattern, { 100.0f, 300.0f }));
        auto* synth = add (NodeCatalogue::firstInstrument, { 500.0f, 300.0f });
        if (pattern == nullptr || synth == nullptr)
            return nullptr;

        pattern->clearNotes();
        pattern->addNotes ({ { 0.0, 0.5, 60, 1.0f }, { 0.5, 0.5, 67, 1.0f } });
        pattern->setLength (1.0);
        main->getGraph().connectNodes (pattern, synth);
        return synth;
    }

    ScopedApplicationLook look;
};

} // namespace kalvo::test
