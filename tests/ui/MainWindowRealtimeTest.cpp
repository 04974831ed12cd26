/*
 * Takes one user's journey through the main window: build a graph from the palette, cable it with
 * the mouse, play it and save it, then load it in a separate Kalvo process and again in a new
 * window here. UserSession owns the window and turns each action into key presses or mouse events,
 * running the pending messages afterwards so that the next check sees the result. Each stage ends
 * before the next begins, so the saved file alone carries the graph across. Results are read from
 * the graph, the status text, the master meter, the log and the pixels of snapshots.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "engine/AudioTrack.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "support/ChildProcessHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/look/KalvoTheme.h"
#include "ui/main/NodePalette.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The main window on the desktop, driven as a person drives it: keys, typing and the mouse. */
struct UserSession
{
    // Declared before main and so destroyed after it, as JUCE needs a look-and-feel to outlive the
    // components that use it.
    KalvoLookAndFeel lookAndFeel; // as the application installs it
    std::unique_ptr<MainComponent> main;
    juce::ComponentPeer* peer = nullptr;
    // The time stamp of the mouse events, in milliseconds. It moves on by 20 with each event, so a
    // drag has a plausible speed whatever the machine's load.
    juce::int64 time = 1000;

    explicit UserSession (const juce::File& launchFile = {})
    {
        // Set before main is built, so its components find this look from the start.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        main = std::make_unique<MainComponent> (launchFile);
        main->setBounds (0, 0, 1400, 900);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        main->setVisible (true);
        // There is no peer until addToDesktop has made the native window. The session borrows it,
        // and it goes when main leaves the desktop.
        peer = main->getPeer();
        waitUntilShown (*main);

        // The default File names nothing that exists, so a session without a file starts on a
        // fresh project. With one, the project is opened only once the window is shown.
        if (launchFile.existsAsFile())
            main->getProjectFiles().openProjectFile (launchFile);
    }

    ~UserSession()
    {
        // Playback can still be running if an assertion left the test early, so it is stopped
        // while the window and project are whole.
        if (main != nullptr && main->getProject().isPlaying())
            main->getProject().stop();
        main->removeFromDesktop();
        main.reset();
        // Null puts JUCE's own default back, because lookAndFeel is destroyed right after this
        // body.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void press (const juce::KeyPress& key)
    {
        // The focused component gets the key first, and main only if it is refused or nothing has
        // the focus. Components between the two are not asked.
        juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr || ! focused->keyPressed (key))
            main->keyPressed (key, main.get());
        flushMessages();
    }

    /** Opens the palette with its shortcut, types the words and presses Return. */
    void addFromPalette (const juce::String& words)
    {
        press (test::x11Key ('a', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
        // A failed assertion here returns from this helper only, and the test goes on. Callers
        // therefore check that the node they asked for exists.
        ASSERT_TRUE (pumpUntil ([this] { return main->getNodePicker().findOpenPalette() != nullptr; }));
        auto* palette = main->getNodePicker().findOpenPalette();
        auto& search = palette->getSearchBox();
        search.grabKeyboardFocus();

        // Key code 0 with a text character types the letter without standing for any particular
        // key.
        for (auto c : words)
            search.keyPressed (juce::KeyPress (0, {}, c));
        // Whatever the typing has posted is handled before Return makes the choice.
        flushMessages();
        search.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([this] { return main->getNodePicker().findOpenPalette() == nullptr; }));
        flushMessages();
    }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // The global state is set as well as the event's own, for code that asks JUCE which
        // buttons are down.
        juce::ModifierKeys::currentModifiers = mods;
        time += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // The pointer arrives without a button first, so the press lands on a component that
        // already has the mouse over it.
        mouse (from, {});
        mouse (from, down);
        // Eight equal moves, the last exactly on the target: from x 100 to x 180 they land on 110,
        // 120 and so on to 180.
        for (int i = 1; i <= 8; ++i)
            mouse (from + (to - from) * ((float) i / 8.0f), down);
        mouse (to, {});
        flushMessages();
    }

    juce::Point<float> portOf (CompositionNode& node, bool output)
    {
        // The node needs a card on the canvas. The port's place is turned from the card's
        // coordinates into the window's, which is what mouse() takes.
        auto* card = main->getCanvas().findNodeComponent (&node);
        const auto local = output ? card->getOutputPortPosition (0) : card->getInputPortPosition (0);
        return main->getLocalPoint (card, local);
    }

    CompositionNode* find (int type)
    {
        // Returns the first node of the type in the project's order, still owned by the project,
        // or null if there is none.
        for (const auto& n : main->getProject().getNodes())
            if (n->getType() == type)
                return n.get();
        return nullptr;
    }

    void screenshot (const juce::String& name)
    {
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        savePng (image, "main-window-" + name);
        // The canvas shows cards and cables, not only its background.
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (main->getCanvas().getBounds()), KalvoTheme::background()),
                   2000)
            << name;
    }

    /** The minimap as the window shows it: each node's bar begins with a strip in its card's colour. */
    void expectMinimapShows (std::initializer_list<CompositionNode*> nodes)
    {
        MinimapOverlay* map = nullptr;
        for (auto* child : main->getCanvas().getChildren())
            if (auto* m = dynamic_cast<MinimapOverlay*> (child))
                map = m;
        ASSERT_NE (map, nullptr);
        ASSERT_TRUE (map->isShowing());

        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        const auto mapping = map->computeMapping();
        const auto origin = main->getLocalPoint (map, juce::Point<int>());
        // Taken from the picture three pixels inside the map's left edge at half height, a spot
        // that must be clear of node bars, since the expected colours are blended over it.
        const auto background = image.getPixelAt (origin.x + 3, origin.y + map->getHeight() / 2);
        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue());
        };

        for (auto* node : nodes)
        {
            auto* card = main->getCanvas().findNodeComponent (node);
            ASSERT_NE (card, nullptr);
            const auto at = mapping.toMap ({ node->posX, node->posY });
            // One pixel past the rounded-down edge avoids the column that the strip may cover only
            // in part: with the map at 1200 and the node at 10.4, it reads column 1211.
            const auto x = origin.x + (int) std::floor (at.x) + 1;
            // Half the card's height at map scale leads to the middle of the bar: a card of 120 at
            // scale 0.05 adds 3 pixels.
            const auto y = origin.y + (int) (at.y + (float) card->getHeight() * mapping.scale / 2.0f);
            // The strip is expected at 85% over the background: a channel of 200 over 20 gives
            // about 173.
            const auto strip = background.overlaidWith (card->getNodeColour().withAlpha (0.85f));
            const auto pixel = image.getPixelAt (x, y);

            EXPECT_GT (distance (strip, background), 30) << node->name; // the check can tell them apart
            EXPECT_LT (distance (pixel, strip), 40)
                << node->name << " at " << x << "," << y << ": " << pixel.toDisplayString (false) << " not "
                << strip.toDisplayString (false);
        }
    }

    /** Plays with Space and waits for the master meter to move; stops with Space. */
    bool spacePlaysAndTheMeterMoves()
    {
        press (juce::KeyPress (juce::KeyPress::spaceKey));
        const auto playing = main->getProject().isPlaying();
        auto* master = main->getProject().getMasterTrack();
        auto* meter = master != nullptr ? master->getLevelMeterPlugin() : nullptr;
        // An EXPECT and a return, because GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_NE (meter, nullptr);
        if (meter == nullptr)
            return false;

        // The client lives on this stack frame, so it must be removed from the measurer before the
        // function returns.
        engine::LevelMeasurer::Client client;
        meter->measurer.addClient (client);

        // Each poll reads the peak since the last one and clears it; the louder of the two
        // channels decides.
        const auto moved = pumpUntil (
            [&] { return std::max (client.getAndClearAudioLevel (0), client.getAndClearAudioLevel (1)) > -40.0f; });

        // Taken before Space stops playback. The file's name tells how the wait ended.
        screenshot (moved ? "playing" : "silent");
        press (juce::KeyPress (juce::KeyPress::spaceKey));
        meter->measurer.removeClient (client);
        const auto stopped = ! main->getProject().isPlaying();
        EXPECT_TRUE (playing && moved && stopped) << playing << moved << stopped << " " << main->getStatus();
        return playing && moved && stopped;
    }
};
}

TEST (MainWindowRealtime, AUserBuildsAGraphPlaysItSavesItAndItPlaysAgainAfterARestart)
{
    // An unset variable reads as the empty default, so the test runs only where the JACK server is
    // announced and a display is there.
    if (! haveDisplay() || juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs a display and the JACK dummy server (xvfb-run, KALVO_TEST_JACK=1)";

    ignoreXErrorsAsTheApplicationDoes();
    // Declared outside the three stages so that the file outlasts them; it is deleted when the
    // test ends.
    juce::TemporaryFile saved (".klv");
    const auto file = saved.getFile();

    {
        UserSession session;
        auto& main = *session.main;
        ASSERT_NE (main.getGraph().getMixerNode(), nullptr);
        session.screenshot ("fresh");

        session.addFromPalette ("Pattern");
        auto* pattern = session.find (NodeType::pattern);
        ASSERT_NE (pattern, nullptr) << main.getStatus();
        EXPECT_EQ (main.getStatus(), "Added Pattern");

        session.addFromPalette ("4-osc");
        auto* synth = session.find (NodeType::plugin);
        ASSERT_NE (synth, nullptr) << main.getStatus();
        EXPECT_TRUE (main.getStatus().startsWith ("Loaded: Quadrel"));

        // The instrument joined the Mixer on its own; take that cable away to drag it again.
        for (const auto& choice : main.getConnections().collectDisconnectChoices (synth))
            main.getConnections().applyDisconnectChoice (choice);
        ASSERT_TRUE (synth->outputConnections.empty());

        synth->posX = pattern->posX + 320.0f;
        synth->posY = pattern->posY;
        // The position was written straight into the node, so its card is taken off and added
        // again to stand there before portOf measures the ports.
        main.getCanvas().removeNodeComponent (synth);
        main.getCanvas().addNodeComponent (synth);
        flushMessages();

        session.drag (session.portOf (*pattern, true), session.portOf (*synth, false));
        session.drag (session.portOf (*synth, true), session.portOf (*main.getGraph().getMixerNode(), false));
        EXPECT_TRUE (MainWindowTest::connected (*pattern, 0, *synth, 0));
        // Exactly one cable, checked before the first is read: the drag must connect the synth to
        // the Mixer once and to nothing else.
        ASSERT_EQ (synth->outputConnections.size(), 1u);
        EXPECT_EQ (synth->outputConnections[0].targetId, main.getGraph().getMixerNode()->getId());
        session.screenshot ("connected");
        session.expectMinimapShows ({ pattern, synth });

        EXPECT_TRUE (session.spacePlaysAndTheMeterMoves());
        ASSERT_TRUE (main.getProjectFiles().saveProjectAs (file));
        EXPECT_EQ (main.getStatus(), "Saved: " + file.getFileName());
    }

    // Kalvo itself starts with the file on its command line and loads it.
    {
        juce::TemporaryFile home;
        const auto logs = home.getFile().getChildFile ("logs");
        // The child inherits the environment as it is at its start, so these are set before then.
        // They point its home, settings and logs into a temporary place, away from the user's own.
        ScopedEnvironmentVariable homeVariable { "HOME", home.getFile().getFullPathName() };
        ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME",
                                                   home.getFile().getChildFile (".config").getFullPathName() };
        ScopedEnvironmentVariable logVariable { "KALVO_LOG_DIR", logs.getFullPathName() };

        juce::ChildProcess app;
        // The 0 asks for none of the child's output, so the log files are what shows its progress.
        ASSERT_TRUE (
            app.start (juce::StringArray { getBinary ("Kalvo").getFullPathName(), file.getFullPathName() }, 0));
        EXPECT_TRUE (waitUntil ([&] { return readLogs (logs).contains ("Loaded project: " + file.getFullPathName()); },
                                childProcessWaitMs))
            << readLogs (logs);
        app.kill();
        // The process has to be gone before its home is deleted, or it could still be writing
        // there.
        app.waitForProcessToFinish (childProcessWaitMs);
        // The path has become a folder with contents, which TemporaryFile's own clean-up does not
        // remove.
        home.getFile().deleteRecursively();
    }

    // The same start in this process: the same graph, connected, plays.
    {
        UserSession session (file);
        auto& main = *session.main;
        EXPECT_EQ (main.getStatus(), "Loaded: " + file.getFileName());
        // The nodes are looked up anew, since those of the first session were destroyed with it.
        auto* pattern = session.find (NodeType::pattern);
        auto* synth = session.find (NodeType::plugin);
        ASSERT_NE (pattern, nullptr);
        ASSERT_NE (synth, nullptr);
        EXPECT_TRUE (MainWindowTest::connected (*pattern, 0, *synth, 0));
        ASSERT_EQ (synth->outputConnections.size(), 1u);
        EXPECT_EQ (synth->outputConnections[0].targetId, main.getGraph().getMixerNode()->getId());
        session.screenshot ("reopened");
        session.expectMinimapShows ({ pattern, synth });
        EXPECT_TRUE (session.spacePlaysAndTheMeterMoves());
    }
}
