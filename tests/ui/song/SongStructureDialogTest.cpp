/*
 * Runs the song generation dialog as a user would, from the File menu of a real main window, and
 * checks what it leaves in the project, the undo history, the canvas, the mixer and an exported
 * file. Opening, generating and closing all pass through the message loop, so the tests pump
 * messages until the window appears or is gone. A text made of the project's state before and
 * after shows whether an undo or a refusal left everything as it was. The last test builds the
 * dialog alone, without a project, to check its layout, its options and how it reads a seed.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "core/song/SongController.h"
#include "song/document/SongArrangement.h"
#include "song/scenes/SceneManager.h"
#include "support/AudioMeasurements.h"
#include "ui/commands/MenuContents.h"
#include "ui/dialogs/AudioExportPanel.h"
#include "ui/panels/ChannelStrip.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/SidePanels.h"
#include "ui/KalvoMenuModel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/SongStructureDialog.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{

// Searches depth first and returns the first match, which may be the given component itself. A
// null component gives null, so a window without content needs no check by the caller.
SongStructureDialog* findContent (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;
    if (auto* dialog = dynamic_cast<SongStructureDialog*> (c))
        return dialog;
    for (auto* child : c->getChildren())
        if (auto* found = findContent (child))
            return found;
    return nullptr;
}

/** What a generation changes and an undo must bring back, as text. */
juce::String generatedParts (KalvoProject& project)
{
    juce::String text;
    // One line for each node in project order, so an added, removed, renamed or reordered node
    // changes the text. The gain is written for plugin nodes only.
    for (const auto& n : project.getNodes())
    {
        text << n->name << " states " << n->getNumStates() << " active " << n->getActiveState();
        if (auto* plugin = n->asPluginNode())
            text << " gain " << plugin->getNodeGainDb();
        text << "\n";
    }
    text << project.getSceneManager().createXml().toXmlString();
    text << project.getArrangement().toValueTree().toXmlString();
    // Only two counts and a flag stand for the song here. The refusal test compares the whole song
    // document separately.
    auto song = project.getSongDocument();
    text << "song sections " << (int) song.sections.size() << " clips " << (int) song.clips.size() << " enabled "
         << (int) song.enabled;
    return text;
}

// Adds sources for a generation to the main window's project and opens the dialog on it. A test
// that needs sources calls addSources before it opens the dialog, since a project with no pattern
// or rhythm is refused.
class SongStructureDialogTest : public MainWindowOnDesktopTest
{
public:
    void addSources()
    {
        auto pattern = std::make_unique<Pattern>();
        pattern->clearNotes();
        pattern->setLength (8.0);
        // Sixteen half-beat notes fill the eight beats, from 0 to 7.5. The pitches climb in steps
        // of two from 60 to 70 and start again at 60 with the seventh note.
        for (int i = 0; i < 16; ++i)
        {
            Note n;
            n.start = i * 0.5;
            n.duration = 0.5;
            n.pitch = 60 + (i * 2) % 12;
            pattern->addNote (n);
        }
        // Ownership moves to the project with the call, so the node is reached through the
        // returned pointer from here on.
        auto* added = dynamic_cast<Pattern*> (project().addNode (std::move (pattern)));
        project().wireUpPattern (added);
        synth = dynamic_cast<PluginNode*> (project().loadInternalPluginAsNode ("quadrel"));
        ASSERT_NE (synth, nullptr);
        // The first test looks for this gain again after generating, to see that the synth's live
        // level was put back.
        synth->setNodeGainDb (-3.0f);
        project().connectNodes (added, 0, synth, 0);
        project().connectNodes (synth, 0, &mixer(), 0);

        auto rhythm = std::make_unique<Rhythm>();
        for (double beat = 0; beat < 4.0; beat += 1.0)
            rhythm->setHit (1, beat, 0.8f);
        project().wireUpRhythm (dynamic_cast<Rhythm*> (project().addNode (std::move (rhythm))));
        // Puts the sources into the history, so undoing a generation leads back to a project that
        // still has them.
        main->getUndo().pushUndoSnapshot();
    }

    /** Opens the dialog from the File menu's item, as the menu bar does. */
    SongStructureDialog* openFromTheMenu()
    {
        main->getMenuModel()->menuItemSelected (MenuContents::songStructure, 0);
        juce::DialogWindow* window = nullptr;
        // The lambda stores the window while it tests for it. If the wait runs out, the pointer
        // stays null and so does the result, which the callers assert on.
        pumpUntil ([&window] { return (window = findDialog ("Generate Song Arrangement")) != nullptr; });
        dialogWindow = window;
        return window != nullptr ? findContent (window->getContentComponent()) : nullptr;
    }

    /** Generate with the dialog as it opens (Pop Verse-Chorus, bass and pad made when missing). */
    void generateFromTheMenu()
    {
        auto* dialog = openFromTheMenu();
        ASSERT_NE (dialog, nullptr);
        // The sources hold no bass and no pad, so the generation adds them only with this switched
        // on.
        ASSERT_TRUE (dialog->getAutoCreateToggle().getToggleState());
        dialog->getGenerateButton().triggerClick();
        // The text after the check is read only when the check fails. The window is then still
        // open, so the dialog pointer is still valid; after a success it is not.
        ASSERT_TRUE (pumpUntil ([this] { return dialogWindow == nullptr; })) << dialog->getResultBox().getText();
    }

    /** The node the first output connection of the node leads to. */
    CompositionNode* fedBy (const CompositionNode* node)
    {
        // Null in gives null out, as does a node without connections, so calls can be chained and
        // only the last result checked.
        return node != nullptr && ! node->outputConnections.empty()
                   ? project().findNode (node->outputConnections.front().targetId)
                   : nullptr;
    }

    juce::Image snapshot (SongStructureDialog& dialog, const juce::String& name)
    {
        // At scale 1 the pixels of the image match the dialog's own coordinates, so component
        // bounds can be used to read it.
        auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        savePng (image, name);
        return image;
    }

    // Set by addSources and owned by the project.
    PluginNode* synth = nullptr;
    // Turns null by itself when the window is deleted, which is how the tests see that the dialog
    // has closed.
    juce::Component::SafePointer<juce::DialogWindow> dialogWindow;
};

TEST_F (SongStructureDialogTest, GenerateMakesTheSongInOneUndoStep)
{
    addSources();
    const auto before = generatedParts (project());

    auto* dialog = openFromTheMenu();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTemplateBox().getText(), "Pop Verse-Chorus");

    // The preview: ten blocks; the Outro block at the right end wears cycle colour 11.
    const auto image = snapshot (*dialog, "song-structure-dialog-open");
    const auto previewBounds = dialog->getPreview().getBounds();
    // A point 8 px in from the right edge and 10 px down. With the preview at { 12, 82, 436, 60 }
    // that is x 440, y 92, inside the last block.
    const auto outroPixel = image.getPixelAt (previewBounds.getRight() - 8, previewBounds.getY() + 10);
    // A block is drawn as an even mix of the field background and its cycle colour; each channel
    // may be off by 12.
    const auto expected = KalvoTheme::inputBackground().interpolatedWith (KalvoTheme::cycleColour (11), 0.5f);
    EXPECT_NEAR (outroPixel.getRed(), expected.getRed(), 12);
    EXPECT_NEAR (outroPixel.getGreen(), expected.getGreen(), 12);
    EXPECT_NEAR (outroPixel.getBlue(), expected.getBlue(), 12);

    EXPECT_GT (
        countPixelsUnlike (image.getClippedImage ({ 12, 12, dialog->getWidth() - 24, 30 }), KalvoTheme::background()),
        50)
        << "the title is written";

    // The seed field takes digits only, at most twenty.
    auto& seed = dialog->getSeedEditor();
    seed.grabKeyboardFocus();
    // With everything selected, the first digit typed replaces the seed already in the field.
    seed.selectAll();
    // The first string leaves "12". Of the 24 digits in the second, 18 fit before the field holds
    // twenty, and the last six are dropped.
    for (const auto* keys : { "12ab", "345678901234567890123456" })
        for (const auto* k = keys; *k != 0; ++k)
            seed.keyPressed (juce::KeyPress (*k, 0, (juce::juce_wchar) *k));
    EXPECT_EQ (seed.getText(), "12345678901234567890");
    // This value is above the signed 64-bit range, so it comes through only if the seed is read as
    // unsigned.
    EXPECT_EQ (SongStructureDialog::parseSeed (seed.getText()), 12345678901234567890ull);

    // Counted with the dialog already open, so only the generation itself can add to it.
    const auto steps = main->getUndo().getHistory().getNumSnapshots();
    dialog->getGenerateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return dialogWindow == nullptr; })) << dialog->getResultBox().getText();

    const auto& arrangement = project().getArrangement();
    EXPECT_TRUE (arrangement.enabled);
    EXPECT_EQ (arrangement.sections.size(), 10u);
    const auto& song = project().getSongDocument();
    EXPECT_TRUE (song.enabled);
    ASSERT_EQ (song.sections.size(), 10u);
    EXPECT_EQ (song.sections.front().name, "Intro");
    EXPECT_FALSE (song.clips.empty());
    EXPECT_FLOAT_EQ (synth->getNodeGainDb(), -3.0f) << "the live gain is the node's own again";
    EXPECT_EQ (main->getStatus(), "Song structure generated");
    EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps + 1) << "one undo step";

    main->getUndo().undo();
    EXPECT_EQ (generatedParts (project()), before);
}

TEST_F (SongStructureDialogTest, ARefusedGenerationShowsWhyAndLeavesTheSongAlone)
{
    // A scene arrangement that would convert, but the project has no note source.
    ArrangementSection section;
    section.name = "Old";
    section.lengthBars = 4;
    project().getArrangement().addSection (section);
    const auto before = generatedParts (project());
    const auto songBefore = project().getSongDocument().toValueTree().toXmlString();
    // Taken after the section is added, so the history already holds the state that the refusal
    // must leave alone.
    main->getUndo().pushUndoSnapshot();
    const auto historyBefore = main->getUndo().getHistory().getNumSnapshots();

    auto* dialog = openFromTheMenu();
    ASSERT_NE (dialog, nullptr);
    dialog->getSeedEditor().setText ("99999999999999999999"); // past the largest 64-bit value
    // Twenty digits can exceed 64 bits; such a seed becomes the largest value,
    // 18446744073709551615, and does not wrap round.
    EXPECT_EQ (SongStructureDialog::parseSeed (dialog->getSeedEditor().getText()), ~0ull);
    dialog->getGenerateButton().triggerClick();
    // The click is handled later by the message loop, so the reason is waited for. The dialog
    // pointer stays good because a refusal keeps the window open.
    ASSERT_TRUE (pumpUntil ([dialog] { return dialog->getResultBox().getText().isNotEmpty(); }));

    EXPECT_EQ (dialog->getResultBox().getText(), "No Pattern or Rhythm nodes found.");
    EXPECT_NE (dialogWindow, nullptr) << "the dialog stays open";
    EXPECT_EQ (generatedParts (project()), before);
    EXPECT_EQ (project().getSongDocument().toValueTree().toXmlString(), songBefore);
    EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), historyBefore) << "no undo step for nothing";

    const auto image = snapshot (*dialog, "song-structure-dialog-refused");
    // Compared with the box's own background colour, so only something drawn in it, such as the
    // text, counts.
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (dialog->getResultBox().getBounds()),
                                  dialog->getResultBox().findColour (juce::TextEditor::backgroundColourId)),
               20)
        << "the refusal is written in the result box";

    dialog->getCancelButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return dialogWindow == nullptr; }));
}

// The bass and the pad a generation makes, with their instruments, effects and
// Mixer channels, are on the canvas and in the Mixer as soon as the dialog closes.
TEST_F (SongStructureDialogTest, WhatAGenerationAddsIsOnTheCanvasAndInTheMixerAtOnce)
{
    addSources();
    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    // The number is kept, not the list, because the generation changes the list.
    const auto stripsBefore = main->getSidePanels().getMixer().getStrips().size();
    generateFromTheMenu();

    std::vector<CompositionNode*> added;
    for (const auto* name : { "Bass Pattern 1", "Pad Pattern 1" })
    {
        SCOPED_TRACE (name);
        auto* pattern = findByName (name);
        auto* instrument = fedBy (pattern);
        auto* effect = fedBy (instrument);
        // fedBy passes null along, so this one check also covers a missing pattern or instrument.
        ASSERT_NE (effect, nullptr) << "a pattern, its instrument and its effect";
        ASSERT_EQ (fedBy (effect), &mixer());
        added.insert (added.end(), { pattern, instrument, effect });

        for (auto* node : { pattern, instrument, effect })
        {
            const auto& out = node->outputConnections.front();
            EXPECT_TRUE (hasCable (*node, out.sourcePort, *project().findNode (out.targetId), out.targetPort))
                << node->name << " has its cable";
        }
    }

    // Each chain reaches the mixer through its effect alone, so two chains add two strips, not one
    // for every new node.
    auto& strips = main->getSidePanels().getMixer().getStrips();
    EXPECT_EQ (strips.size(), stripsBefore + 2) << "the two chains have their strips";

    // What the user sees: every new card drawn where the canvas puts it.
    ASSERT_TRUE (main->getCommands().runCommand ("zoomToFit"));
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "song-structure-generated-canvas");

    for (auto* node : added)
    {
        auto* card = canvas().findNodeComponent (node);
        ASSERT_NE (card, nullptr) << node->name << " has a card";
        // The card's area in main window coordinates, cut to the canvas so that pixels of
        // neighbouring panels are not counted.
        const auto area = main->getLocalArea (card, card->getLocalBounds()).getIntersection (canvas().getBounds());
        ASSERT_FALSE (area.isEmpty()) << node->name << " is off screen";
        // The limit grows with the width: an area 120 px wide needs more than 480 pixels unlike
        // the background, as many as four full rows.
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (area), KalvoTheme::background()), area.getWidth() * 4)
            << node->name << " draws nothing";
    }

    for (const auto& strip : strips)
    {
        const auto area = main->getLocalArea (strip.get(), strip->getLocalBounds());
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (area), KalvoTheme::background()), area.getWidth() * 4)
            << strip->getNameLabel().getText() << " strip draws nothing";
    }
}

// A generated song exported at once, before its variations are built: the export
// waits for them and the file has the song in it (the fades the generator draws
// into the matrix are left out of the song, not a reason for silence).
TEST_F (SongStructureDialogTest, AnExportStraightAfterGeneratingHasTheSongInIt)
{
    addSources();
    generateFromTheMenu();
    // The generation has turned song mode on; the test never does so itself.
    ASSERT_TRUE (project().getSongController()->isSongModeEnabled());

    // The modifier state is global in JUCE, so it is set before the key goes to the window's peer
    // and cleared straight after; otherwise later events would seem to have Ctrl held. The
    // character 0x05 is what Ctrl+E types, E being the fifth letter.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    main->getPeer()->handleKeyPress ('e', (juce::juce_wchar) 0x05);
    juce::ModifierKeys::currentModifiers = {};
    auto* window = findDialog ("Export Audio");
    ASSERT_NE (window, nullptr) << "Ctrl+E opens the export window";
    auto* panel = dynamic_cast<AudioExportPanel*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);

    const auto file = juce::File::createTempFile (".wav");
    // Stands in for the file chooser and answers at once with the temporary file, so no native
    // dialog blocks the test.
    panel->chooseTarget = [file] (const juce::File&, std::function<void (const juce::File&)> chosen) { chosen (file); };
    // The synchronous notification lets the panel take in the length before the export is started.
    panel->getLengthSlider().setValue (8.0, juce::sendNotificationSync);
    juce::String report;
    // The callback writes to a local of this test, so the panel must not outlive it; the loop at
    // the end deletes the window first.
    panel->onStatus = [&report] (const juce::String& text) { report = text; };
    panel->getExportButton().triggerClick();
    // The long limit leaves time for the variations to be built as well as for the export itself.
    ASSERT_TRUE (pumpUntil ([&report] { return report.isNotEmpty(); }, 120000));
    EXPECT_TRUE (report.startsWith ("Exported ")) << report;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // The reader holds the file open, and Windows refuses to delete an open file, so it goes
    // first.
    reader.reset();
    file.deleteFile();
    // Silence lies far below -40 dB, so this level shows that the song really sounds in the file.
    EXPECT_GT (engine::audiotest::rmsDb (audio, 0, 0, audio.getNumSamples()), -40.0f) << report;

    // Deletes until no such window is found, in case more than one is open.
    while (auto* open = findDialog ("Export Audio"))
        delete open;
}

TEST (SongStructureDialogLayout, TheControlsSitWhereTheLayoutPutsThemAndNoProjectIsRefused)
{
    SongStructureDialog dialog (nullptr, {});
    dialog.setSize (SongStructureDialog::defaultWidth, SongStructureDialog::defaultHeight);

    // Bounds are x, y, width and height at the default size. The full-width rows and the Cancel
    // button all end at x 448, for instance 142 + 306 and 368 + 80, and Generate ends 8 px before
    // Cancel.
    const struct
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { &dialog.getTemplateBox(), { 92, 50, 356, 24 } },       { &dialog.getPreview(), { 12, 82, 436, 60 } },
        { &dialog.getVariationSlider(), { 142, 150, 306, 24 } }, { &dialog.getDurationSlider(), { 162, 182, 286, 24 } },
        { &dialog.getScaleBox(), { 52, 214, 160, 24 } },         { &dialog.getRootBox(), { 260, 214, 188, 24 } },
        { &dialog.getSeedEditor(), { 52, 246, 120, 24 } },       { &dialog.getRandomButton(), { 176, 246, 70, 24 } },
        { &dialog.getAutoCreateToggle(), { 12, 278, 436, 24 } }, { &dialog.getResultBox(), { 12, 314, 436, 148 } },
        { &dialog.getGenerateButton(), { 260, 470, 100, 30 } },  { &dialog.getCancelButton(), { 368, 470, 80, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.bounds) << c.control->getName();

    // The boxes start on the first template and on "Auto-detect", and pass exact texts.
    EXPECT_EQ (dialog.getTemplateBox().getNumItems(), 10);
    EXPECT_EQ (dialog.getScaleBox().getText(), "Auto-detect");
    EXPECT_EQ (dialog.readOptions().scaleName, "");
    EXPECT_EQ (dialog.readOptions().rootNote, -1);
    dialog.getScaleBox().setSelectedItemIndex (3);
    // Item ids and root notes are two apart here: id 11 is read as root note 9.
    dialog.getRootBox().setSelectedId (11);
    EXPECT_EQ (dialog.readOptions().scaleName, dialog.getScaleBox().getItemText (3));
    EXPECT_EQ (dialog.readOptions().rootNote, 9);

    // The fourth value is one past the largest 64-bit number and must stay at that largest number,
    // where wrapping round would give 0. Leading zeros add nothing, so twenty characters can still
    // mean 42.
    const struct
    {
        const char* text;
        std::uint64_t seed;
    } seeds[] = { { "", 0 },
                  { "0", 0 },
                  { "18446744073709551615", ~0ull },
                  { "18446744073709551616", ~0ull },
                  { "99999999999999999999", ~0ull },
                  { "00000000000000000042", 42 } };
    for (const auto& s : seeds)
        EXPECT_EQ (SongStructureDialog::parseSeed (s.text), s.seed) << s.text;

    // Called directly and not through the button's delayed click, so the result can be read on the
    // next line without pumping messages.
    dialog.generate();
    EXPECT_EQ (dialog.getResultBox().getText(), "No valid template selected.");
}

} // namespace
