/*
 * Opens the panel on a node in a real project and checks both directions: what the controls write
 * into the plug-in or node, and what the panel shows back. The inherited `changes` list records
 * the panel's edit notifications, so tests clear it just before an action and compare it just
 * after: a knob turn gives "live", a preset or randomize gives "commit". A bounce works on another
 * thread, so tests start it, pump the message loop until isBouncing() turns false, and only then
 * look at callbacks and files. The bounce tests also cancel, close, rebind or stall it and check
 * that nothing is delivered or left on disk.
 */
#include "ui/editors/instruments/LiruneEditorPanel.h"

#include "audio/lirune/LirunePlugin.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Waveform.h"
#include "support/ChildProcessHelpers.h"
#include "support/MouseEvents.h"
#include "support/SoxHelpers.h"
#include "UiTestHelpers.h"
#include "editors/instruments/InstrumentPanelTestSupport.h"
#include "ui/editors/instruments/CompiledSyllables.h"
#include "ui/editors/instruments/LiruneBounce.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>


using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Adds a scratch folder and voice-specific shortcuts to the shared panel fixture; the project `p`
// and `changes` come from the base.
struct LirunePanelFixture : public InstrumentPanelFixture<LiruneEditorPanel>
{
    // createTempFile only picks an unused name, so the folder has to be created here before a test
    // can write into it.
    LirunePanelFixture() { folder.createDirectory(); }
    ~LirunePanelFixture() override { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("lirune-panel");

    PluginNode* addVoice() { return addInstrument ("lirune"); }
    // Hides the base's open, so the call inside has to be qualified; unqualified it would call
    // itself without end. The default width of 1000 falls in the wide layout, which
    // LayoutAndThemes expects from 900 up.
    std::unique_ptr<LiruneEditorPanel> open (PluginNode* node, int width = 1000)
    {
        return InstrumentPanelFixture<LiruneEditorPanel>::open (node, width);
    }

    // Precondition: the node holds a LirunePlugin, because the cast result is dereferenced at
    // once.
    static LirunePlugin& voiceOf (PluginNode& node) { return *dynamic_cast<LirunePlugin*> (node.getPlugin()); }

    // An unknown ID gives -1000, far from the values the tests compare with, so a misspelt ID
    // fails the comparison.
    static float parameter (LirunePlugin& voice, const char* id)
    {
        auto p = voice.getAutomatableParameterByID (id);
        return p != nullptr ? p->getCurrentValue() : -1000.0f;
    }

    // The synchronous notification runs the slider's listeners before setValue returns, so callers
    // can check the stored value straight away. A missing knob fails the test but leaves only this
    // function; the caller goes on.
    static void turn (LiruneEditorPanel& panel, const juce::String& title, double value)
    {
        auto* knob = panel.findKnob (title);
        ASSERT_NE (knob, nullptr) << title;
        knob->getSlider().setValue (value, juce::sendNotificationSync);
    }

    /** Types the text into the lyric editor as a person would, replacing what is there. */
    static void typeLyric (LiruneEditorPanel& panel, const juce::String& text)
    {
        auto& editor = panel.getLyricsEditor();
        // With everything selected, the insert replaces the old text, and inserting an empty
        // string simply clears it.
        editor.selectAll();
        editor.insertTextAtCaret (text);
        flushMessages(); // the editor reports its text through the message loop
    }

    // Gives an empty buffer when no reader can be made, so a bad file shows up as a wrong channel
    // or sample count in the caller.
    static juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; the `true` has it deleted even when no reader
        // can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }
};
} // namespace

// Goes through a table of knob title, value to set and a way to read the setting back from the
// voice, then covers the boxes, toggles and envelope, which are not knobs.
TEST_F (LirunePanelFixture, EachKnobWritesItsSetting)
{
    using Read = std::function<float (LirunePlugin&)>;
    // Builds a reader for settings that are automatable parameters. The captured pointer is to a
    // string literal, so it stays valid for as long as the reader does. Rows without a parameter
    // ID load the voice's own field instead.
    const auto param = [] (const char* id) -> Read { return [id] (LirunePlugin& v) { return parameter (v, id); }; };
    struct Case
    {
        const char* title;
        double value;
        Read stored;
    };
    const Case cases[] = {
        { "Formant Shift", 0.4, param ("formantShift") },
        { "Breathiness", 0.35, param ("breathiness") },
        { "Vibrato Depth", 0.45, param ("vibrato") },
        { "Vibrato Rate", 7.5, param ("vibratoRate") },
        { "Phoneme Speed", 2.5, param ("phonemeSpeed") },
        { "Consonant Sharpness", 0.8, param ("consonantSharpness") },
        { "Vowel Blend", 0.15, param ("vowelBlend") },
        { "Chorus Speed", 3.2, [] (auto& v) { return v.chorusSpeed.load(); } },
        { "Chorus Depth", 0.66, [] (auto& v) { return v.chorusDepth.load(); } },
        { "Chorus Mix", 0.61, param ("chorusMix") },
        { "Reverb Size", 0.93, [] (auto& v) { return v.reverbSize.load(); } },
        { "Reverb Damp", 0.12, [] (auto& v) { return v.reverbDamping.load(); } },
        { "Reverb Mix", 0.71, param ("reverbMix") },
        { "Voices", 13, [] (auto& v) { return (float) v.numVoices.load(); } },
        { "Master Level", 0.33, param ("masterLevel") },
    };

    auto* node = addVoice();
    auto& voice = voiceOf (*node);
    auto panel = open (node);
    for (const auto& c : cases)
    {
        // A slider stays silent when set to the value it already has. Going to the minimum first
        // makes the second turn a change even if the default equals the wanted value; the clear
        // then drops the notification of this first turn.
        turn (*panel, c.title, panel->findKnob (c.title)->getSlider().getMinimum());
        changes.clear();
        turn (*panel, c.title, c.value);
        EXPECT_NEAR (c.stored (voice), c.value, 1.0e-3) << c.title;
        // Compares the whole list, so a knob that reports twice for one turn fails as well as one
        // that stays silent.
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.title;
    }

    // Combo box IDs start at 1, since JUCE keeps 0 for no selection, while the voice counts from
    // 0: ID 5 is stored as type 4 and ID 2 as mode 1.
    panel->getVoiceTypeBox().setSelectedId (5, juce::sendNotificationSync);
    panel->getVoiceModeBox().setSelectedId (2, juce::sendNotificationSync);
    panel->getChorusToggle().setToggleState (true, juce::sendNotificationSync);
    panel->getReverbToggle().setToggleState (true, juce::sendNotificationSync);
    panel->getAmpEnvelope().setEnvelope (0.05f, 0.2f, 0.4f, 4.5f);
    // Turned after the other controls and before the checks, which therefore also show that a
    // later knob edit leaves the type, mode, toggles and envelope as they were set.
    turn (*panel, "Voices", 6);
    EXPECT_EQ (voice.voiceType.load(), 4);
    EXPECT_EQ (voice.voiceMode.load(), 1);
    EXPECT_TRUE (voice.chorusEnabled.load() && voice.reverbEnabled.load());
    EXPECT_FLOAT_EQ (parameter (voice, "ampSustain"), 0.4f);
    EXPECT_FLOAT_EQ (parameter (voice, "ampRelease"), 4.5f);
}

TEST_F (LirunePanelFixture, ATypedLyricCompilesIntoChipsAndACount)
{
    auto* node = addVoice();
    auto& voice = voiceOf (*node);
    auto panel = open (node);

    // The chip check is a function because the last row compares only the marks on each chip, not
    // its full text.
    struct Case
    {
        const char* lyric;
        const char* count;
        std::function<void (const juce::StringArray&)> chips;
    };
    // Each word makes one chip and counts as one syllable. In the last row the capitals put ' in
    // front of the second chip, the underscore ends the third with " ~", and the lone ~ becomes
    // "-", which makes four.
    const Case cases[] = {
        { "", "0 syllables", [] (const auto& chips) { EXPECT_TRUE (chips.isEmpty()); } },
        { "la", "1 syllable", [] (const auto& chips) { EXPECT_EQ (chips, juce::StringArray ("l aa")); } },
        { "la LA la_ ~", "4 syllables",
          [] (const auto& chips)
          {
              ASSERT_EQ (chips.size(), 4);
              EXPECT_FALSE (chips[0].startsWith ("'"));
              EXPECT_TRUE (chips[1].startsWith ("'")) << chips[1];
              EXPECT_TRUE (chips[2].endsWith (" ~")) << chips[2];
              EXPECT_EQ (chips[3], "-");
          } },
    };

    for (const auto& c : cases)
    {
        typeLyric (*panel, c.lyric);
        EXPECT_EQ (voice.getLyricStateText (voice.getActiveLyricState()), c.lyric);
        EXPECT_EQ (panel->getSyllableCountLabel().getText(), c.count) << c.lyric;
        c.chips (panel->getCompiledSyllables().getChipTexts());
    }
    EXPECT_TRUE (panel->getCompiledSyllables().getTooltip().startsWith ("Compiled syllables: "));

    // A re-read with the same text keeps the caret.
    panel->getLyricsEditor().setCaretPosition (3);
    // The lyric is still "la LA la_ ~", 11 characters long. Position 3 is at neither end, so a
    // refresh that rewrote the text and sent the caret to the start or the end would be noticed.
    panel->refreshControls();
    EXPECT_EQ (panel->getLyricsEditor().getCaretPosition(), 3);
}

TEST_F (LirunePanelFixture, ChipsThatDoNotFitEndInACount)
{
    auto* node = addVoice();
    auto& voice = voiceOf (*node);
    // Set on the voice before the panel opens, so the strip has to pick up the 20 syllables from
    // the plug-in and not from typing.
    voice.setLyricStateText (0, "la li lo lu la li lo lu la li lo lu la li lo lu la li lo lu");
    auto panel = open (node);
    auto& strip = panel->getCompiledSyllables();
    // Taking a snapshot paints the strip without a window, so the drawn count read afterwards
    // belongs to this width.
    strip.setSize (300, 52);
    (void) strip.createComponentSnapshot (strip.getLocalBounds());
    // The list of chips stays complete at 20 however narrow the strip is; only the number drawn
    // shrinks.
    EXPECT_EQ (strip.getChipTexts().size(), 20);
    EXPECT_GT (strip.getNumChipsDrawn(), 2);
    EXPECT_LT (strip.getNumChipsDrawn(), 20);

    strip.setSize (4000, 52);
    (void) strip.createComponentSnapshot (strip.getLocalBounds());
    EXPECT_EQ (strip.getNumChipsDrawn(), 20);
}

TEST_F (LirunePanelFixture, TheLoopKnobShowsWithASecondState)
{
    auto* node = addVoice();
    auto panel = open (node);
    EXPECT_FALSE (panel->getLoopKnob().isVisible());

    // triggerClick posts the click to the message loop, so the new state exists only after
    // pumping.
    panel->getStateSelector().getAddButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return node->getNumStates() == 2 && panel->getLoopKnob().isVisible(); }));
    // The added state becomes the one being edited, and it starts without a lyric.
    EXPECT_TRUE (panel->getLyricsEditor().isEmpty());

    changes.clear();
    turn (*panel, "Loop Length", 8.0);
    // The loop length is kept on the node, not in the voice's parameters.
    EXPECT_DOUBLE_EQ (node->pluginLoopLength, 8.0);
    EXPECT_EQ (changes, juce::StringArray ("live"));
}

TEST_F (LirunePanelFixture, DraggingAKnobShowsItsValueAndStoresIt)
{
    struct Case
    {
        const char* title;
        const char* suffix;
        int decimals;
        std::function<double (PluginNode&)> stored;
    };
    // The suffix and decimals rebuild the expected status text: a vibrato rate of 5.5 must read
    // "Vibrato Rate: 5.5 Hz".
    const Case cases[] = {
        { "Loop Length", " beats", 2, [] (PluginNode& n) { return n.pluginLoopLength; } }, // as its readout was set up
        { "Vibrato Rate", " Hz", 1, [] (PluginNode& n) { return (double) parameter (voiceOf (n), "vibratoRate"); } },
    };

    auto* node = addVoice();
    auto panel = open (node);
    panel->getStateSelector().getAddButton().triggerClick(); // the loop knob shows with a second state
    ASSERT_TRUE (pumpUntil ([&] { return panel->getLoopKnob().isVisible(); }));
    juce::StringArray statuses;
    panel->onStatusMessage = [&] (const juce::String& s) { statuses.add (s); };

    for (const auto& c : cases)
    {
        auto& slider = panel->findKnob (c.title)->getSlider();
        const auto before = slider.getValue();
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        statuses.clear();
        changes.clear();

        // The press is at the centre and the drag ends 40 pixels above it; y grows downwards, so
        // -40 is up and must raise the value. The last argument stays at the centre for all three
        // events.
        slider.mouseDown (mouseEventOn (slider, centre, centre));
        slider.mouseDrag (mouseEventOn (slider, centre.translated (0, -40), centre));
        const auto turned = slider.getValue();
        ASSERT_GT (turned, before) << c.title;
        // A drag may send more than one status, so only the latest is compared, and before the
        // release clears it.
        EXPECT_EQ (statuses[statuses.size() - 1],
                   c.title + juce::String (": ") + juce::String (turned, c.decimals) + c.suffix);
        slider.mouseUp (mouseEventOn (slider, centre.translated (0, -40), centre));

        EXPECT_NEAR (c.stored (*node), turned, 1.0e-3) << c.title;
        EXPECT_TRUE (changes.contains ("live")) << c.title;
        EXPECT_EQ (statuses[statuses.size() - 1], "") << c.title; // the readout clears at the release
    }
}

TEST_F (LirunePanelFixture, ABounceWritesTheOfflineRenderToAFileOfItsOwn)
{
    auto* node = addVoice();
    auto& voice = voiceOf (*node);
    voice.setLyricStateText (0, "do re mi");
    auto panel = open (node);
    std::vector<std::pair<juce::File, juce::String>> received;
    panel->onBounceToNewNode = [&] (const juce::File& f, const juce::String& kind) { received.emplace_back (f, kind); };

    // The second bounce starts only once the first has ended, as the panel's single button
    // switches between starting and cancelling.
    for (const int item : { LiruneEditorPanel::newWaveformItem, LiruneEditorPanel::newSlicerItem })
    {
        panel->bounceTo (item);
        // The panel must count as bouncing as soon as bounceTo returns, before any message is
        // handled.
        ASSERT_TRUE (panel->isBouncing());
        EXPECT_EQ (panel->getBounceButton().getButtonText(), "Cancel Bounce");
        ASSERT_TRUE (pumpUntil ([&] { return ! panel->isBouncing(); }, 60000));
    }

    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].second, "waveform");
    EXPECT_EQ (received[1].second, "slicer");
    EXPECT_NE (received[0].first, received[1].first);
    EXPECT_EQ (panel->getBounceButton().getButtonText(), "Bounce to...");

    // The same phrase rendered directly serves as the reference for both files. This relies on
    // renderPreview giving the same samples on each run. The 3 is the syllable count of "do re
    // mi".
    const auto expected =
        voice.renderPreview (44100.0, LiruneBounce::phraseSeconds (3), LiruneBounce::makePhraseMidi (3));
    for (const auto& [file, kind] : received)
    {
        const auto written = readWav (file);
        ASSERT_EQ (written.getNumChannels(), 2) << kind;
        ASSERT_EQ (written.getNumSamples(), expected.getNumSamples()) << kind;
        // Three syllables make a phrase of 2.5 seconds, so 2.5 * 44100 = 110250 samples.
        EXPECT_EQ (written.getNumSamples(), (int) (2.5 * 44100));
        // Keeps the largest difference over both channels. The reference is clamped to -1..1 first
        // because a 16-bit file cannot hold anything louder.
        float worst = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < written.getNumSamples(); ++i)
                worst = std::max (
                    worst, std::abs (written.getSample (ch, i) - std::clamp (expected.getSample (ch, i), -1.0f, 1.0f)));
        // Allows two 16-bit steps, about 0.00006, for the rounding to whole sample values.
        EXPECT_LT (worst, 2.0f / 32768.0f) << kind;
        // Without this, two silent buffers would match and the comparison would prove nothing.
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
        // No ".part" sibling may remain once the finished file has been handed over.
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".part").exists());

        // Another program reads it as 44.1 kHz, 16-bit stereo with the sound in it.
        EXPECT_EQ (soxInfo (file, "-r"), "44100") << kind;
        EXPECT_EQ (soxInfo (file, "-b"), "16") << kind;
        const auto frames = readWithSox (file);
        ASSERT_EQ ((int) frames.size(), written.getNumSamples()) << kind;
        float loudest = 0;
        for (const auto& frame : frames)
            for (const auto value : frame)
                loudest = std::max (loudest, std::abs (value));
        EXPECT_GT (loudest, 0.01f) << kind;
        file.deleteFile();
    }
}

TEST_F (LirunePanelFixture, ACancelledOrAbandonedBounceLeavesNoFile)
{
    auto* node = addVoice();
    juce::String phrase;
    // 200 syllables are more than a bounce sings, which brings up the shortening message checked
    // at the end, and they make the render long enough to be interrupted.
    for (int i = 0; i < 200; ++i)
        phrase << "la ";
    voiceOf (*node).setLyricStateText (0, phrase);
    // Declared outside the loop because the panel's callbacks hold references to them and the
    // final checks cover both rounds.
    juce::StringArray statuses;
    int received = 0;

    for (const bool closeThePanel : { false, true })
    {
        auto panel = open (node);
        panel->onStatusMessage = [&] (const juce::String& s) { statuses.add (s); };
        panel->onBounceToNewNode = [&] (const juce::File&, const juce::String&) { ++received; };
        panel->bounceTo (LiruneEditorPanel::newWaveformItem);
        ASSERT_TRUE (panel->isBouncing());
        // Read before the bounce is stopped, because in the second round the panel no longer
        // exists afterwards.
        const auto file = panel->getBounceFile();
        if (closeThePanel)
            panel.reset();
        else
            panel->getBounceButton().triggerClick();
        // The null test has to come first: after the reset there is no panel to ask.
        pumpUntil ([&] { return panel == nullptr || ! panel->isBouncing(); });
        flushMessages(); // a late report of the stopped bounce would have come by now
        EXPECT_FALSE (file.exists()) << closeThePanel;
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".part").exists()) << closeThePanel;
    }
    EXPECT_EQ (received, 0);
    EXPECT_TRUE (statuses.contains ("The bounce sings the first 128 of 200 syllables"));
}

TEST_F (LirunePanelFixture, AFailedWriteLeavesNothingAndSaysWhy)
{
    juce::AudioBuffer<float> audio (2, 100000);
    audio.clear();
    // A plain file stands where the first target expects its folder, so that target cannot be
    // created.
    const auto blocker = folder.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    struct Case
    {
        const char* name;
        juce::File target;
        std::function<bool()> stop;
    };
    int calls = 0;
    // The second stop function returns false on its first call (1 > 1) and true on its second (2 >
    // 1), so the write gets under way before it is told to stop.
    const Case cases[] = {
        { "no folder", blocker.getChildFile ("bounce.wav"), [] { return false; } },
        { "stopped mid-way", folder.getChildFile ("bounce.wav"), [&calls] { return ++calls > 1; } },
    };
    for (const auto& c : cases)
    {
        // writeWav returns the reason for a failure and an empty string on success; being stopped
        // counts as a failure.
        EXPECT_NE (LiruneBounce::writeWav (audio, c.target, c.stop), "") << c.name;
        EXPECT_FALSE (c.target.exists()) << c.name;
        EXPECT_FALSE (c.target.getSiblingFile (c.target.getFileName() + ".part").exists()) << c.name;
    }
    // The same audio with a usable target and no stop succeeds, so the failures above come from
    // their cases and not from the buffer.
    EXPECT_EQ (LiruneBounce::writeWav (audio, folder.getChildFile ("fine.wav"), [] { return false; }), "");
    EXPECT_EQ (readWav (folder.getChildFile ("fine.wav")).getNumSamples(), 100000);
}

TEST_F (LirunePanelFixture, TheBounceMenuListsTheSampleNodes)
{
    auto* node = addVoice();
    // The project takes ownership of the node and hands back a plain pointer to it.
    auto* waveform = p.project->addNode (std::make_unique<Waveform>());
    ASSERT_NE (waveform, nullptr);
    waveform->displayName = "Choir take";
    auto panel = open (node);

    const auto menu = panel->makeBounceMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    // The two fixed entries have negative IDs and existing nodes count from 1, so the two ranges
    // stay apart and 0 stays free for a dismissed menu.
    EXPECT_EQ (items, juce::StringArray ({ "-100 New Waveform", "-101 New Slicer", "1 Waveform: Choir take" }));

    juce::Uuid chosen;
    panel->onBounceToNode = [&] (const juce::File& f, const juce::Uuid& id)
    {
        chosen = id;
        f.deleteFile();
    };
    panel->bounceTo (1);
    ASSERT_TRUE (pumpUntil ([&] { return ! panel->isBouncing(); }, 60000));
    EXPECT_EQ (chosen, waveform->getId());

    changes.clear();
    // 0 is what JUCE reports for a menu closed without a choice, and 2 is one past the single
    // listed node. Neither may start a bounce.
    panel->bounceTo (0);
    panel->bounceTo (2);
    EXPECT_FALSE (panel->isBouncing());
}

TEST_F (LirunePanelFixture, PresetsAndRandomizeKeepWhatTheyMust)
{
    auto* node = addVoice();
    auto& voice = voiceOf (*node);
    auto panel = open (node);

    changes.clear();
    panel->applyPreset (3);
    // A preset changes many settings but must arrive as a single "commit".
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    EXPECT_NEAR (panel->findKnob ("Formant Shift")->getSlider().getValue(), parameter (voice, "formantShift"), 0.006);
    EXPECT_EQ (panel->getLyricsEditor().getText(), voice.getLyricStateText (0));
    changes.clear();
    // Numbers outside the preset list are ignored and send no notification.
    panel->applyPreset (12);
    panel->applyPreset (-1);
    EXPECT_TRUE (changes.isEmpty());

    // Sets the three things randomize must leave alone: the lyric, the loop length and the master
    // level.
    typeLyric (*panel, "keep me");
    node->pluginLoopLength = 6.0;
    turn (*panel, "Master Level", 0.42);
    // One random draw could land inside the limits by luck; 40 rounds make a wrong range much
    // likelier to show.
    for (int round = 0; round < 40; ++round)
    {
        changes.clear();
        panel->randomize();
        EXPECT_EQ (changes, juce::StringArray ("commit"));
        EXPECT_NEAR (parameter (voice, "masterLevel"), 0.42f, 1.0e-4);
        EXPECT_EQ (voice.getLyricStateText (0), "keep me");
        EXPECT_DOUBLE_EQ (node->pluginLoopLength, 6.0);
        // isPositiveAndBelow accepts 0 up to but not including the limit, so types run from 0 to 5
        // and modes from 0 to 2.
        EXPECT_TRUE (juce::isPositiveAndBelow (voice.voiceType.load(), 6));
        EXPECT_TRUE (juce::isPositiveAndBelow (voice.voiceMode.load(), 3));
        const float attack = parameter (voice, "ampAttack"), shift = parameter (voice, "formantShift");
        EXPECT_TRUE (attack >= 0.001f && attack <= 0.8f) << attack;
        EXPECT_TRUE (shift >= -0.5f && shift <= 0.5f) << shift;
        // A rate rounded to one decimal, as this knob's readout shows it, is off by at most 0.05
        // and still passes.
        EXPECT_NEAR (panel->findKnob ("Vibrato Rate")->getSlider().getValue(), parameter (voice, "vibratoRate"), 0.06);
    }
}

TEST_F (LirunePanelFixture, HostileChoicesAndAGoneNodeWriteNothing)
{
    auto* node = addVoice();
    auto& voice = voiceOf (*node);
    // Both values lie outside the ranges the boxes offer. Opening the panel and turning an
    // unrelated knob must not replace them with whatever the boxes show.
    voice.voiceType = 42;
    voice.voiceMode = -1;
    auto panel = open (node);
    turn (*panel, "Reverb Mix", 0.87);
    EXPECT_EQ (voice.voiceType.load(), 42);
    EXPECT_EQ (voice.voiceMode.load(), -1);

    // The panel outlives its node from here on. The steps below use only the panel and `changes`,
    // not `node` or `voice`.
    p.project->removeNode (node);
    changes.clear();
    turn (*panel, "Formant Shift", 0.9);
    panel->getLyricsEditor().insertTextAtCaret ("gone");
    flushMessages();
    panel->randomize();
    panel->applyPreset (0);
    panel->bounceTo (LiruneEditorPanel::newWaveformItem);
    EXPECT_FALSE (panel->isBouncing());
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (LirunePanelFixture, LayoutAndThemes)
{
    auto* node = addVoice();
    voiceOf (*node).setLyricStateText (0, "Sing a LONG song_ ~ to me");
    struct Case
    {
        int width, preferredHeight;
        bool wide;
    };
    // 900 and 899 pin the exact width where the layout switches; 1300 shows that the height stays
    // at 576 as the wide layout grows.
    for (const auto& c : { Case { 900, 576, true }, Case { 899, 872, false }, Case { 1300, 576, true } })
    {
        auto panel = open (node, c.width);
        EXPECT_EQ (panel->getPreferredHeight(), c.preferredHeight) << c.width;
        // Sections 0 and 1 share a top edge only when they sit side by side, which tells the wide
        // layout from the stacked one.
        EXPECT_EQ (panel->getSection (0).getY() == panel->getSection (1).getY(), c.wide) << c.width;
        for (int s = 0; s < 8; ++s)
            EXPECT_LE (panel->getSection (s).getBottom(), c.preferredHeight) << c.width << " " << s;
    }

    std::vector<juce::Image> images;
    for (int theme = 0; theme < 3; ++theme)
    {
        // The theme is chosen before the look and the panel are made, so both are created under
        // it. Each theme gets a fresh look and fresh panels.
        KalvoTheme::setTheme (theme);
        const ScopedApplicationLook look;
        for (const int width : { 1100, 760 })
        {
            auto panel = open (node, width);
            const auto overlaps = overlappingTextControls (*panel);
            EXPECT_TRUE (overlaps.isEmpty())
                << "theme " << theme << " width " << width << ": " << overlaps.joinIntoString ("; ");
            const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            savePng (image, "lirune-panel-theme" + juce::String (theme) + "-" + juce::String (width));
            EXPECT_GT (panel->getCompiledSyllables().getNumChipsDrawn(), 2);
            if (width == 1100)
                images.push_back (image);
        }
    }
    ASSERT_EQ (images.size(), 3u);
    // Compares one pixel near the left edge under the first two themes to show that the theme
    // reaches the painted panel. Only the 1100-wide images are kept, so both have the same size.
    EXPECT_NE (images[0].getPixelAt (5, 100), images[1].getPixelAt (5, 100));
}

TEST (LirunePanelFactory, TheFormantVoicesNodeGetsThisPanel)
{
    ManualClockProject p;
    // The built-in types have to be registered with the engine before a node can be loaded by type
    // name.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto* node = p.project->loadInternalPluginAsNode ("lirune");
    ASSERT_NE (node, nullptr);
    auto panel = NodeEditorPanel::create (node);
    EXPECT_NE (dynamic_cast<LiruneEditorPanel*> (panel.get()), nullptr);
}

/** A formant voice that notes whether it was destroyed on the message thread. */
struct TracedVoice : public LirunePlugin
{
    // A type name of its own lets the plug-in cache create this class by name instead of the
    // ordinary voice.
    static constexpr const char* xmlTypeName = "test_traced_lirune";
    using LirunePlugin::LirunePlugin;
    ~TracedVoice() override { destroyedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0; }
    juce::String getPluginType() override { return xmlTypeName; }

    // -1 means not destroyed yet, 0 destroyed on another thread, 1 on the message thread. It is
    // static so that it can be read after the voice is gone, and atomic because the destructor may
    // run on a different thread from the reader.
    static inline std::atomic<int> destroyedOnMessageThread { -1 };
};

// A worker held up past the owner's wait (a stalled disk) ends up holding the only
// reference to the voice: the voice still goes on the message thread.
TEST_F (LirunePanelFixture, AWorkerHeldUpPastTheWaitReleasesTheVoiceOnTheMessageThread)
{
    p.engine->getPluginManager().createBuiltInType<TracedVoice>();
    TracedVoice::destroyedOnMessageThread = -1;
    auto voice = p.project->getEdit()->getPluginCache().createNewPlugin (TracedVoice::xmlTypeName, {});
    ASSERT_NE (dynamic_cast<TracedVoice*> (voice.get()), nullptr);

    // The worker uses these events through references, so the test must not return before the
    // worker has finished with them.
    juce::WaitableEvent working, stallEnds;
    int reports = 0;
    // The last argument replaces the normal render and write, so the test decides when the worker
    // stalls; the function before it receives the report.
    auto bounce = std::make_unique<LiruneBounce> (
        voice, 1, folder.getChildFile ("held.wav"), [&] (const juce::File&, const juce::String&, bool) { ++reports; },
        [&] (LirunePlugin&, int, const juce::File&, const std::function<bool()>&)
        {
            working.signal();
            stallEnds.wait (-1); // deaf to the cancel, as a write the disk holds up
            return juce::String ("the disk refused the audio");
        });
    // Drops the test's own reference, leaving the voice to the bounce and its worker.
    voice = nullptr;
    // Makes sure the worker is inside the job first; otherwise the reset could cancel it before
    // the stall began.
    ASSERT_TRUE (working.wait (10000));

    bounce.reset(); // gives up waiting after maxWaitMs and lets go of its own reference
    EXPECT_EQ (TracedVoice::destroyedOnMessageThread, -1) << "the held-up worker keeps the voice";
    stallEnds.signal();
    // The last release is carried out by the message loop, so the loop has to be pumped for the
    // destructor to run.
    ASSERT_TRUE (pumpUntil ([] { return TracedVoice::destroyedOnMessageThread >= 0; }));
    EXPECT_EQ (TracedVoice::destroyedOnMessageThread, 1);
    EXPECT_EQ (reports, 0) << "nothing reaches an owner that is gone";
}

TEST_F (LirunePanelFixture, ClosingOrRebindingThePanelDuringALongBounceCancelsIt)
{
    auto* node = addVoice();
    juce::String phrase;
    // Uses the longest phrase a bounce sings, so that the full render takes as long as possible
    // compared with a cancel.
    for (int i = 0; i < LiruneBounce::maxSyllables; ++i)
        phrase << "la ";
    voiceOf (*node).setLyricStateText (0, phrase);

    // How long the whole render takes here, on this machine as loaded as it is now.
    double renderMs = 0;
    {
        auto panel = open (node);
        int delivered = 0;
        panel->onBounceToNewNode = [&] (const juce::File&, const juce::String&) { ++delivered; };
        const auto started = juce::Time::getMillisecondCounterHiRes();
        panel->bounceTo (LiruneEditorPanel::newWaveformItem);
        ASSERT_TRUE (pumpUntil ([&] { return ! panel->isBouncing(); }, childProcessWaitMs));
        renderMs = juce::Time::getMillisecondCounterHiRes() - started;
        // Shows that an undisturbed bounce does deliver, which gives the zero deliveries below
        // their meaning.
        ASSERT_EQ (delivered, 1);
    }

    // That the render itself stops within a chunk of the cancel is the plug-in's own test;
    // here the panel must cancel: it closes or rebinds in a small part of the render's
    // time (without the cancel it would wait for the render, or for its 2 s limit),
    // delivers nothing and leaves no file.
    int received = 0;
    for (const bool closeThePanel : { false, true })
    {
        SCOPED_TRACE (closeThePanel ? "closed" : "rebound");
        auto panel = open (node);
        panel->onBounceToNewNode = [&] (const juce::File&, const juce::String&) { ++received; };
        panel->bounceTo (LiruneEditorPanel::newWaveformItem);
        ASSERT_TRUE (panel->isBouncing());
        const auto file = panel->getBounceFile();

        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (closeThePanel)
        {
            panel.reset();
        }
        else
        {
            // Setting the same node again still counts as rebinding and has to stop the running
            // bounce.
            panel->setNode (node);
            EXPECT_FALSE (panel->isBouncing()) << "rebinding cancels the bounce";
            EXPECT_EQ (panel->getBounceButton().getButtonText(), "Bounce to...");
        }
        const auto stoppingMs = juce::Time::getMillisecondCounterHiRes() - started;
        // The limit is a quarter of the shorter of the two waits. With the 2 s cap, a render of
        // 1200 ms allows 300 ms and one of 6000 ms allows 500 ms.
        EXPECT_LT (stoppingMs, std::min (renderMs, (double) LiruneBounce::maxWaitMs) / 4)
            << "the whole render takes " << renderMs << " ms";

        // Lets any report still queued arrive now, so that the final count would include it.
        flushMessages();
        EXPECT_FALSE (file.exists());
    }
    EXPECT_EQ (received, 0);
}
