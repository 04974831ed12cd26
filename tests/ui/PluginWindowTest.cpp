/*
 * Opens hosted VST3 and CLAP test plug-ins in desktop windows and checks which editor appears, how
 * closing, hiding and reopening behave, and how the DPI choice is stored. The fixture scans a
 * plug-in, inserts it in a track and opens it through its window state; tests then click buttons
 * or send pointer events and pump the message loop until the effect shows. DPI settings go through
 * one static file location, so whoever redirects it to a temporary file must reset it afterwards.
 * Keep-alive matching and the DPI keys are checked without a window.
 */
#include "UiTestHelpers.h"

#include "base/Logger.h"
#include "ui/look/KalvoTheme.h"
#include "hosting/CLAPPluginFormat.h"
#include "ui/AudioProcessorEditorContentComp.h"
#include "ui/PluginDpiSettings.h"
#include "support/EngineTestHelpers.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
juce::File instrumentVst3() { return juce::File (KALVO_TEST_VST3_INSTRUMENT); }
// The name picks the module file: "KalvoTestClapBare" gives clap/KalvoTestClapBare.clap under the
// test plug-in folder.
juce::File testClapModule (const juce::String& name = "KalvoTestClap")
{
    return juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("clap/" + name + ".clap");
}

// Its plug-ins have no editor of their own and cannot tell their parameters' values.
const juce::String bareClap ("KalvoTestClapBare"), bareSynth ("Kalvo Test Bare Synth");
// The same rate and block size serve to initialise a plug-in and to render it. A block lasts 256 /
// 48000 s, about 5.3 ms.
constexpr double renderRate = 48000.0;
constexpr int blockSamples = 256;

/** A hosted plug-in whose own editor throws. */
struct ThrowingEditorPlugin : public engine::ExternalPlugin
{
    using engine::ExternalPlugin::ExternalPlugin;
    // The message is part of the log line that AnEditorThatThrowsFallsBackToTheGenericEditor looks
    // for, so the two texts must change together.
    std::unique_ptr<EditorComponent> createEditor() override { throw std::runtime_error ("no editor today"); }
};

/** An edit with one hosted plug-in on a track, opened in a window as the engine does. */
struct HostedPluginWindow : public ::testing::Test
{
    void SetUp() override
    {
        // Skipping returns from here with engine, edit and track still null. GoogleTest runs
        // TearDown all the same, where resetting null pointers does nothing.
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

        // The tests expect a plug-in without a stored choice at the start, so no settings may be
        // left under this name.
        dpiFile.getFile().deleteFile();
        PluginDpiSettings::setFileForTesting (dpiFile.getFile());
        engine = makeWindowEngine();
        // The format manager takes ownership. scanKnown looks formats up by name, so CLAP must be
        // registered before a test scans for it.
        engine->getPluginManager().pluginFormatManager.addFormat (new juce::CLAPPluginFormat());
        edit = engine::Edit::createEmpty (*engine);
        track = edit->insertNewAudioTrack();
    }

    // The edit was created on the engine and has to go first. The settings location is reset
    // before the temporary file's own destructor deletes the file.
    void TearDown() override
    {
        edit.reset();
        engine.reset();
        PluginDpiSettings::setFileForTesting ({});
    }

    // Scans the file, creates the plug-in through the edit's cache and puts it first on the track.
    // Returns null when the scan finds no plug-in of that exact name.
    engine::ExternalPlugin* addPlugin (const juce::String& format, const juce::File& file, const juce::String& name)
    {
        auto description = scanKnown (*engine, format, file.getFullPathName(), name);

        if (description == nullptr)
            return nullptr;

        auto plugin = edit->getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, *description);
        // The track's list keeps the plug-in alive after the local pointer ends, which is why a
        // raw pointer can be returned.
        track->pluginList.insertPlugin (plugin, 0);
        return dynamic_cast<engine::ExternalPlugin*> (plugin.get());
    }

    /** The plug-in as the engine makes it from its state, with an editor that throws. */
    engine::ExternalPlugin* addPluginWithThrowingEditor (const juce::String& format, const juce::File& file,
                                                         const juce::String& name)
    {
        auto description = scanKnown (*engine, format, file.getFullPathName(), name);

        if (description == nullptr)
            return nullptr;

        // The cache is given only a type name and could not pick the throwing subclass, so the
        // state is written by hand, with type and description, and the object is constructed
        // directly.
        juce::ValueTree state (engine::Plugin::pluginTag);
        state.setProperty (engine::Plugin::typeProperty, engine::ExternalPlugin::xmlTypeName, nullptr);
        engine::ExternalPlugin::writeDescription (state, *description);
        engine::Plugin::Ptr plugin (new ThrowingEditorPlugin ({ *edit, state, true }));
        track->pluginList.insertPlugin (plugin, 0);
        return dynamic_cast<engine::ExternalPlugin*> (plugin.get());
    }

    /** A click on the slider at that proportion of its width, through the window's peer. */
    void clickSlider (juce::Slider& slider, float proportion)
    {
        // A slider has a peer only while its window is on the desktop. A failed assertion leaves
        // just this helper, and the calling test goes on.
        auto* peer = slider.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions in its own component's space. For a slider 200 px wide, a
        // proportion of 0.25 means x = 50 at half height, converted from there.
        const auto at = peer->getComponent().getLocalPoint (
            &slider, juce::Point<float> ((float) slider.getWidth() * proportion, (float) slider.getHeight() * 0.5f));
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        juce::ModifierKeys::currentModifiers = {};
        // A move without buttons comes first, so the pointer is over the slider before the press.
        // The release follows at the same spot, each event 30 ms after the last.
        peer->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, mouseTime += 30);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, mouseTime += 30);
        peer->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, mouseTime += 30);
        mouseTime += 500; // no double-click with the next one
    }

    // Asks the window state to show the window, which goes through the hooks that makeWindowEngine
    // installed. Returns null if no PluginWindow resulted; otherwise it waits until the window is
    // showing.
    PluginWindow* openWindow (engine::Plugin& plugin)
    {
        plugin.windowState.showWindowExplicitly();
        auto* window = dynamic_cast<PluginWindow*> (plugin.windowState.pluginWindow.get());
        if (window != nullptr)
            waitUntilShown (*window);
        return window;
    }

    // Declared first and so destroyed last, after the edit and engine that may still use the
    // settings.
    juce::TemporaryFile dpiFile { ".settings" };
    // Runs ahead of the real clock: each click adds 3 x 30 + 500 = 590 ms, so event times keep
    // rising from one click to the next.
    juce::int64 mouseTime = juce::Time::currentTimeMillis();
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::Edit> edit;
    // Belongs to the edit and is valid only until TearDown resets it.
    engine::AudioTrack* track = nullptr;
};
juce::StringArray labelTextsIn (juce::Component& root)
{
    juce::StringArray texts;
    for (auto* label : findAllInside<juce::Label> (root))
        texts.add (label->getText());
    return texts;
}

/** The slider of the generic editor's row for that parameter, or null. */
juce::Slider* sliderFor (juce::Component& root, const juce::String& parameterName)
{
    // The name label is searched for two levels above the slider, in the row that holds both. The
    // text must match in full, so "Lev" would not find "Level".
    for (auto* slider : findAllInside<juce::Slider> (root))
        if (auto* component = slider->getParentComponent())
            if (auto* row = component->getParentComponent();
                row != nullptr && labelTextsIn (*row).contains (parameterName))
                return slider;
    return nullptr;
}

/** The text beside the parameter's slider. */
juce::String valueTextFor (juce::Component& root, const juce::String& parameterName)
{
    // Searches only the slider's direct parent, a narrower area than the row used by sliderFor,
    // and returns the first label met. The result is empty when there is no such slider or no
    // label.
    if (auto* slider = sliderFor (root, parameterName))
        for (auto* label : findAllInside<juce::Label> (*slider->getParentComponent()))
            return label->getText();
    return {};
}
} // namespace

TEST_F (HostedPluginWindow, APluginWithoutAnEditorShowsTheGenericEditorAndClosesCleanly)
{
    auto* plugin = addPlugin ("VST3", instrumentVst3(), "KalvoTestInstrument");
    ASSERT_NE (plugin, nullptr);
    auto* window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);

    // The title is the plug-in's name and its format, with two spaces on either side of the
    // hyphen.
    EXPECT_EQ (window->getName(), "KalvoTestInstrument  -  VST3");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->isShielded());
    EXPECT_EQ (window->getPinButton().getButtonText(), PluginWindow::pinSymbol);

    // What a person sees: the parameter sliders, not an empty frame.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    savePng (shot, "plugin-window-generic-editor");
    // Two limits rule out a blank window: over 2% of the pixels must differ from the theme's
    // background and over half from black. For 400 x 300 pixels that is more than 2400 and more
    // than 60000.
    EXPECT_GT (countPixelsUnlike (shot, KalvoTheme::background()), shot.getWidth() * shot.getHeight() / 50);
    EXPECT_GT (countPixelsUnlike (shot, juce::Colours::black), shot.getWidth() * shot.getHeight() / 2);

    window->closeButtonPressed();
    // A window that is not shielded is deleted on closing, so the local window pointer must not be
    // used from here on.
    EXPECT_EQ (plugin->windowState.pluginWindow, nullptr);
    EXPECT_TRUE (plugin->windowState.wasExplicitlyClosed);
    EXPECT_NE (plugin->getAudioPluginInstance(), nullptr); // the plug-in stays
    // The instance outlives the window but must no longer list an editor, or the next opening
    // would meet a stale one.
    EXPECT_EQ (plugin->getAudioPluginInstance()->getActiveEditor(), nullptr);
}

TEST_F (HostedPluginWindow, AClapPluginsOwnEditorIsEmbeddedAndOnScreen)
{
    auto* plugin = addPlugin ("CLAP", testClapModule(), "Kalvo Test Synth");
    ASSERT_NE (plugin, nullptr);
    auto* window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Kalvo Test Synth  -  CLAP");
    window->setTopLeftPosition (30, 30);

    // The plug-in's window is a foreign X window: take the screen as a person sees it,
    // until the window has come up (the machine may be busy).
    int green = 0;
    // Takes the root window's picture with ImageMagick's import, because a component snapshot
    // holds only what JUCE paints itself. Returns false, leaving the count alone, when the tool
    // does not start or finish in time.
    const auto countGreenOnScreen = [&]
    {
        juce::TemporaryFile shotFile (".png");
        juce::ChildProcess import;
        if (! import.start ({ "import", "-window", "root", shotFile.getFile().getFullPathName() })
            || ! import.waitForProcessToFinish (childProcessWaitMs))
            return false;
        const auto screen = juce::ImageFileFormat::loadFrom (shotFile.getFile());
        // Each attempt overwrites the copy, so the folder keeps the last picture taken.
        shotFile.getFile().copyFileTo (getScreenshotFolder().getChildFile ("plugin-window-clap-editor.png"));

        // Clipping to the picture keeps the pixel reads inside it. If the picture did not load,
        // its bounds are empty, the count is 0 and the wait tries again.
        const auto area = window->getScreenBounds().getIntersection (screen.getBounds());
        green = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (screen.getPixelAt (x, y) == juce::Colour (0xff2e7d32))
                    ++green;
        return true;
    };

    // Half of 320 x 200 is 32000 pixels. The result of the wait is not checked, as the next line
    // fails with the actual count.
    pumpUntil ([&] { return countGreenOnScreen() && green > 320 * 200 / 2; });
    EXPECT_GT (green, 320 * 200 / 2); // the plug-in's own 320 x 200 window

    window->closeButtonPressed();
    EXPECT_EQ (plugin->windowState.pluginWindow, nullptr);
}

TEST_F (HostedPluginWindow, AnEditorThatThrowsFallsBackToTheGenericEditor)
{
    // Sets up the same state as addPluginWithThrowingEditor, for a VST3 plug-in held here by its
    // counted pointer.
    auto description = scanKnown (*engine, "VST3", instrumentVst3().getFullPathName(), "KalvoTestInstrument");
    ASSERT_NE (description, nullptr);

    juce::ValueTree state (engine::Plugin::pluginTag);
    state.setProperty (engine::Plugin::typeProperty, engine::ExternalPlugin::xmlTypeName, nullptr);
    engine::ExternalPlugin::writeDescription (state, *description);
    engine::Plugin::Ptr plugin (new ThrowingEditorPlugin ({ *edit, state, true }));
    track->pluginList.insertPlugin (plugin, 0);

    auto* window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);
    // This content type marks the generic editor the window builds itself, as opposed to one the
    // plug-in returned.
    EXPECT_NE (dynamic_cast<AudioProcessorEditorContentComp*> (window->getContent()), nullptr);

    // Flushed first, so that the lines are in the log files before they are read back.
    Logger::instance().flush();
    const auto log = readLogs (Logger::getLogDirectory());
    EXPECT_TRUE (log.contains ("Editor creation threw for \"KalvoTestInstrument\": no editor today - showing the "
                               "generic editor"));
    EXPECT_TRUE (log.contains ("Using generic editor for \"KalvoTestInstrument\""));
}

TEST_F (HostedPluginWindow, AShieldedPluginsWindowIsHiddenAndShownAgainNotRebuilt)
{
    // The list is cut at commas, trimmed and matched without regard to case, so "kalvotestinstr"
    // matches the start of "KalvoTestInstrument". The blank first piece must not count as a match
    // for everything.
    ScopedEnvironmentVariable keepAlive ("KALVO_KEEPALIVE_PLUGINS", " , kalvotestinstr ");
    auto* plugin = addPlugin ("VST3", instrumentVst3(), "KalvoTestInstrument");
    ASSERT_NE (plugin, nullptr);
    auto* window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->isShielded());
    EXPECT_TRUE (window->getPinButton().getToggleState());

    // Kept to compare addresses later: the same pointer after hiding, showing and a request to
    // recreate means the editor was not rebuilt.
    auto* content = window->getContent();
    window->closeButtonPressed();
    // Closing only hides a shielded window, so the pointer stays valid for the rest of the test.
    EXPECT_EQ (plugin->windowState.pluginWindow.get(), window);
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (plugin->windowState.wasExplicitlyClosed);

    plugin->windowState.showWindowExplicitly();
    EXPECT_EQ (plugin->windowState.pluginWindow.get(), window);
    EXPECT_TRUE (window->isVisible());

    window->recreateEditorAsync();
    // The request is asynchronous; without running the messages the next check would pass before
    // anything had happened.
    flushMessages();
    EXPECT_EQ (window->getContent(), content);

    // Toggling DPI only stores the choice.
    window->getDpiButton().triggerClick();
    // A triggered click arrives through the message loop, so the tooltip is polled for rather than
    // read at once.
    EXPECT_TRUE (pumpUntil ([&] { return window->getDpiButton().getTooltip().startsWith ("DPI setting saved"); }));
    EXPECT_EQ (plugin->windowState.pluginWindow.get(), window);
    EXPECT_FALSE (PluginDpiSettings::isDpiAware (plugin->getPluginDescription()));
    EXPECT_TRUE (window->getDpiButton().getTooltip().startsWith ("DPI setting saved"));
}

TEST_F (HostedPluginWindow, TogglingDpiReopensANormalWindowAndMovesAreRemembered)
{
    auto* plugin = addPlugin ("VST3", instrumentVst3(), "KalvoTestInstrument");
    ASSERT_NE (plugin, nullptr);
    auto* window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);

    window->setTopLeftPosition (120, 140);
    // The bounds are recorded as the window moves, not when it closes; the reopening below depends
    // on them.
    ASSERT_TRUE (plugin->windowState.lastWindowBounds.has_value());
    EXPECT_EQ (plugin->windowState.lastWindowBounds->getPosition(), window->getPosition());

    window->getPinButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return window->isAlwaysOnTop(); }));

    // The window closes at once and a new one opens a moment later.
    juce::Component::SafePointer<juce::Component> old (window);
    window->getDpiButton().triggerClick();
    // The safe pointer turns null when the component is deleted, which the plain window pointer
    // could not show.
    ASSERT_TRUE (pumpUntil ([&] { return old == nullptr; }));
    EXPECT_FALSE (PluginDpiSettings::isDpiAware (plugin->getPluginDescription()));
    // Closing and reopening are separate steps with a gap between them, so each gets its own wait.
    ASSERT_TRUE (pumpUntil ([&] { return plugin->windowState.pluginWindow != nullptr; }));
    auto* reopened = dynamic_cast<PluginWindow*> (plugin->windowState.pluginWindow.get());
    ASSERT_NE (reopened, nullptr);
    // The button is on while isDpiAware is false: its pressed state means that DPI awareness is
    // switched off.
    EXPECT_TRUE (reopened->getDpiButton().getToggleState());
    // The new window takes its position from the remembered bounds, 120, 140 as set above.
    EXPECT_EQ (reopened->getPosition(), juce::Point<int> (120, 140));
}

// The generic editor shows the instance's parameter objects themselves, which a full
// rescan of the plug-in's parameters replaces and frees.
TEST_F (HostedPluginWindow, AGenericEditorIsMadeAgainOnTheParametersOfAFullRescan)
{
    struct Case
    {
        const char* editor;
        bool editorThrows;
    };

    // The two ways to a generic editor: the plug-in instance supplies one, or the window builds
    // its own after the exception. Both show parameter objects that the rescan frees.
    const Case cases[] = { { "the instance's editor of a plug-in without one", false },
                           { "the window's own after the editor threw", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editor);
        auto* plugin = c.editorThrows ? addPluginWithThrowingEditor ("CLAP", testClapModule (bareClap), bareSynth)
                                      : addPlugin ("CLAP", testClapModule (bareClap), bareSynth);
        ASSERT_NE (plugin, nullptr);
        // Rendering needs an initialised plug-in; the matching deinitialise ends each pass of the
        // loop.
        plugin->baseClassInitialise ({ renderRate, blockSamples });
        auto* window = openWindow (*plugin);
        ASSERT_NE (window, nullptr);
        // Confirms that the pass really took the path its row describes, since both editors look
        // alike from their labels.
        EXPECT_EQ (dynamic_cast<AudioProcessorEditorContentComp*> (window->getContent()) != nullptr, c.editorThrows);
        ASSERT_TRUE (labelTextsIn (*window).contains ("Pitch"));

        // Controller 23: the synth swaps pitch for tone (as a preset might) and asks for a full rescan.
        engine::test::renderBlock (*plugin, blockSamples, { juce::MidiMessage::controllerEvent (1, 23, 1) });
        // The controller is handled while rendering, but the editor is rebuilt from the message
        // loop, hence the wait.
        EXPECT_TRUE (pumpUntil ([&] { return labelTextsIn (*window).contains ("Tone"); }))
            << labelTextsIn (*window).joinIntoString (", ");
        EXPECT_FALSE (labelTextsIn (*window).contains ("Pitch"));

        // A click on the level's slider: the synth plays at the level the slider shows.
        auto* level = sliderFor (*window, "Level");
        // The slider is looked up only after the rescan, because those of the earlier editor went
        // with it.
        ASSERT_NE (level, nullptr);
        clickSlider (*level, 0.25f);
        // The click lands near a quarter, anywhere from 0.15 to 0.35. The sound is therefore
        // compared with the slider's actual value, not with 0.25.
        EXPECT_NEAR (level->getValue(), 0.25, 0.1);
        engine::test::renderBlock (*plugin, blockSamples, { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) });
        // The first block starts the note and this second one is measured. Its peak must equal the
        // slider's value within 0.01, which shows that the new slider drives a live parameter.
        EXPECT_NEAR (engine::test::renderBlock (*plugin, blockSamples).getMagnitude (0, 0, blockSamples),
                     level->getValue(), 0.01);

        window->closeButtonPressed();
        EXPECT_EQ (plugin->windowState.pluginWindow, nullptr);
        // The plug-in stays on the track after its pass; the next one is inserted in front of it.
        plugin->baseClassDeinitialise();
    }
}

// Without the plug-in's answer, what it was last given stands for its value.
TEST_F (HostedPluginWindow, ASliderOfAPluginThatCannotTellItsValuesStaysWhereItWasPut)
{
    auto* plugin = addPlugin ("CLAP", testClapModule (bareClap), bareSynth);
    ASSERT_NE (plugin, nullptr);
    plugin->baseClassInitialise ({ renderRate, blockSamples });
    auto* window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);

    auto* level = sliderFor (*window, "Level");
    ASSERT_NE (level, nullptr);
    EXPECT_NEAR (level->getValue(), 0.5, 0.01); // its default
    // The text has two decimals and the parameter's unit, so the default of 0.5 reads "0.50
    // units".
    EXPECT_EQ (valueTextFor (*window, "Level"), "0.50 units");

    clickSlider (*level, 0.75f);
    // The value the click really gave is kept as the reference, since pixel positions do not map
    // to exactly 0.75.
    const auto put = level->getValue();
    // Well above the default of 0.5, so a slider that falls back later cannot pass unnoticed.
    EXPECT_GT (put, 0.6);
    engine::test::renderBlock (*plugin, blockSamples);

    // The editor asks its parameters for their values every so often (a quarter of a second at most).
    waitForTimerTurn (250, 2);
    // Compared for equality after the editor has had time to poll: a poll that took the default
    // for an answer would put 0.5 back.
    EXPECT_DOUBLE_EQ (level->getValue(), put);
    EXPECT_EQ (valueTextFor (*window, "Level"), juce::String (put, 2) + " units");

    window->closeButtonPressed();
    plugin->baseClassDeinitialise();
}

TEST (PluginWindow, KeepAliveListPiecesMatchNameOrMaker)
{
    // Yields the pieces "foo" and "bar"; the blank one before the first comma is dropped.
    ScopedEnvironmentVariable keepAlive ("KALVO_KEEPALIVE_PLUGINS", " ,  foo  ,bar");

    struct Case
    {
        const char *name, *maker;
        bool shielded;
    };

    // "My Foo Synth" matches by name and "BAR Audio" by maker, both regardless of case. The first
    // row contains neither piece and is still kept alive, so the variable is not the only source
    // of matches. "F oo" and "b ar" fail because spaces inside a name count.
    const Case cases[] = {
        { "Diva", "U-HE", true },    { "My Foo Synth", "Someone", true }, { "Synth", "BAR Audio", true },
        { "Synth", "Other", false }, { "F oo", "b ar", false },
    };

    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.name = c.name;
        d.manufacturerName = c.maker;
        EXPECT_EQ (PluginWindow::shouldKeepEditorAlive (d), c.shielded) << c.name << " / " << c.maker;
    }
}

TEST (PluginDpiSettings, KeysHashTheIdentifierText)
{
    juce::PluginDescription d;
    d.pluginFormatName = "VST3";
    d.name = "Synth";
    d.fileOrIdentifier = "/p/Synth.vst3";
    // A negative id shows the hexadecimal form: -2 as 32 bits is fffffffe, the identifier's last
    // part.
    d.uniqueId = -2;

    // The hash multiplies by 31 and adds the next character: "a" gives 97, then 97 * 31 + 98 =
    // 3105 for "ab".
    EXPECT_EQ (PluginDpiSettings::hashText ("ab"), 97 * 31 + 98);
    // The cast to unsigned gives the 32-bit pattern in hexadecimal, even when the hash is
    // negative.
    const auto fileHash = juce::String::toHexString ((juce::uint32) PluginDpiSettings::hashText ("/p/Synth.vst3"));
    EXPECT_EQ (PluginDpiSettings::identifierFor (d), "VST3-Synth-" + fileHash + "-fffffffe");
    // The key hashes the whole identifier again and writes that number in decimal, unlike the
    // hexadecimal parts inside it. Changing either form would lose the settings already stored.
    EXPECT_EQ (PluginDpiSettings::keyFor (d),
               "dpi_" + juce::String (PluginDpiSettings::hashText (PluginDpiSettings::identifierFor (d))));

    juce::TemporaryFile file (".settings");
    PluginDpiSettings::setFileForTesting (file.getFile());
    // With nothing stored for the plug-in, the answer is DPI aware.
    EXPECT_TRUE (PluginDpiSettings::isDpiAware (d));
    PluginDpiSettings::setDpiAware (d, false);
    // The choice must be on disk as soon as it is set, without a separate save.
    EXPECT_TRUE (file.getFile().loadFileAsString().contains (PluginDpiSettings::keyFor (d)));
    PluginDpiSettings::setFileForTesting (file.getFile()); // read again from the file
    EXPECT_FALSE (PluginDpiSettings::isDpiAware (d));
    // There is no fixture to reset the location here, so it is done before the temporary file
    // goes.
    PluginDpiSettings::setFileForTesting ({});
}
