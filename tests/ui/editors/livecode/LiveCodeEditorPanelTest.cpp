/*
 * Checks the live-code editor panel together with a real node, from a key press to the notes that
 * sound. Text typed into the editor is compiled by the node, and the panel turns the result into a
 * status line, its colour and an underline. Playback is advanced in small steps of beats, so that
 * a test can tell when a new text takes over from the old one. Static helpers for the error
 * position and the playhead ticks are tested without a panel.
 */
#include "ui/editors/livecode/LiveCodeEditorPanel.h"

#include "UiTestHelpers.h"
#include "composition/generators/LiveCode.h"
#include "composition/mininotation/LiveCodeSnippets.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "support/KeyEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Holds a project with one live-code node and a panel opened on it, and records what both report.
// The project is declared before the node pointer, because members are initialised in that order
// and the project owns the node.
struct LiveCodePanelFixture : public ::testing::Test
{
    ManualClockProject p;
    LiveCode* node =
        dynamic_cast<LiveCode*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::liveCode)));
    std::unique_ptr<LiveCodeEditorPanel> panel;
    juce::StringArray changes;
    // The start beat and pitch of each note-on heard during playTo. It grows across calls until a
    // test clears it.
    std::vector<std::pair<double, int>> onsets;

    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so the tests can use the node
        // and the panel without checking.
        ASSERT_NE (node, nullptr);
        panel = std::make_unique<LiveCodeEditorPanel> (node);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (600, panel->getPreferredHeight());
    }

    /** Types as a person does: one key press per character, each reaching the editor. */
    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            // Key code 0 with a character makes a plain text key. JUCE's editor inserts the
            // character and needs no real key behind it.
            panel->getCodeEditor().keyPressed (juce::KeyPress (0, {}, c));
            // The editor reports its changes through the message queue. Flushing after each key
            // makes the node see every intermediate text, as it does while a person types.
            pump();
        }
    }

    void eraseLast (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            panel->getCodeEditor().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
            pump();
        }
    }

    static void pump() { flushMessages(); }

    /** The clock's part: note-ons from the node while it moves to that beat in small steps. */
    void playTo (double from, double to)
    {
        // Set again on each call, since the node is moved here and not by the project's clock.
        node->setNoteEventCallback (
            [this] (const NoteEvent& e)
            {
                if (e.isNoteOn)
                    onsets.push_back ({ e.note.start, e.note.pitch });
            });
        // Only the distance counts: the node goes on from where it stands, so successive calls
        // must join up, as 0 to 1 and then 1 to 8. The small tolerance stops rounding in the
        // summed steps from adding one step too many.
        for (auto beat = from; beat < to - 1e-9; beat += 0.01)
            node->advance (0.01);
    }
};
} // namespace

TEST (LiveCodeEditorPanelText, TheUnderlineCoversTheErrorTokenWithinItsLimits)
{
    struct Case
    {
        const char* text;
        int position;
        int start, end; // empty when start == end
    };

    // Ranges are half open. In the first case the token "]g" starts at 4 and the space at 6 ends
    // it. In the long one the limit gives 2 + 12 = 14. A position at or past the end moves back to
    // the last character, so there is something to underline.
    const Case cases[] = {
        { "c e ]g b", 4, 4, 6 }, // up to the next space
        { "c e ]", 5, 4, 5 }, // at the end: the last character
        { "c e ]", 40, 4, 5 }, // past the end
        { "c e", -1, 0, 0 }, // no position
        { "", 0, 0, 0 }, // no text
        { "c averyveryverylongtoken", 2, 2, 14 }, // at most 12 characters
        { "c\n]x d", 2, 2, 4 },
    };

    for (const auto& c : cases)
    {
        const auto range = LiveCodeEditorPanel::errorUnderline (c.text, c.position);
        // Where an empty range lies has no meaning, so it is compared as 0, 0.
        EXPECT_EQ (range.getStart() == range.getEnd() ? 0 : range.getStart(), c.start) << c.text << " @" << c.position;
        EXPECT_EQ (range.getStart() == range.getEnd() ? 0 : range.getEnd(), c.end) << c.text << " @" << c.position;
    }
}

TEST (LiveCodeEditorPanelText, TheLocationNamesTheLineOnlyForTextsWithALineBreak)
{
    struct Case
    {
        const char* text;
        int position;
        const char* location;
    };

    const Case cases[] = {
        { "c e g b ]x", 7, "col 8" },       { "c e", 0, "col 1" },
        { "c e\ng ]", 6, "line 2, col 3" }, { "c e\n", 4, "line 2, col 1" },
        { "a\nb\nc", 1, "line 1, col 2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LiveCodeEditorPanel::errorLocation (c.text, c.position), c.location) << c.text;
}

TEST_F (LiveCodePanelFixture, OpeningReadsTheNodeAndReportsNothing)
{
    node->setCode ("c4 e4");
    node->setParameterValue ("transpose", 5.0f);
    node->liveCodeMode = LiveCode::slicesMode;
    // The whole saved state is compared, so that a write to any saved setting during opening shows
    // up, not just one to the text.
    const auto before = node->saveState().toXmlString();

    // The node was changed without the panel's knowledge, so it is set again to make the panel
    // read it as on opening.
    panel->setNode (node);
    pump();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (node->saveState().toXmlString(), before);
    EXPECT_EQ (panel->getCodeEditor().getText(), "c4 e4");
    EXPECT_DOUBLE_EQ (panel->getKnob (1).getValue(), 5.0);
    EXPECT_EQ (panel->getModeButton().getButtonText(), "Slices");
    EXPECT_EQ (panel->getStatusLabel().getText(), "2 slices/cycle");

    // Switching the mode flips the wording at once and is one step.
    panel->getModeButton().triggerClick();
    pump();
    EXPECT_EQ (node->liveCodeMode.load(), LiveCode::notesMode);
    EXPECT_EQ (panel->getStatusLabel().getText(), "2 events/cycle");
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST_F (LiveCodePanelFixture, AnEmptyStateAsksForAPattern)
{
    EXPECT_EQ (panel->getStatusLabel().getText(), "Type a pattern: c4 e4 g4 b4");
    EXPECT_TRUE (panel->getShownUnderline().isEmpty());
}

TEST_F (LiveCodePanelFixture, TypedNotesPlayFromTheNextCycleAndATypingErrorKeepsThemPlaying)
{
    type ("c e");
    EXPECT_EQ (node->getStateText(), "c e");
    playTo (0.0, 1.0); // the first text plays at once: c at 0, e at 2 of a 4-beat cycle
    ASSERT_EQ (onsets.size(), 1u);
    // The pitches below are given relative to this one, which keeps the test independent of the
    // octave that a bare note name gets.
    const auto c = onsets[0].second;

    // Appended to the text, giving four steps of one beat in the 4-beat cycle. The third is shared
    // by g and b, half a beat each, which makes five events.
    type (" [g b] e");
    EXPECT_EQ (node->getStateText(), "c e [g b] e");
    EXPECT_EQ (panel->getStatusLabel().getText(), "5 events/cycle");
    EXPECT_FALSE (changes.isEmpty());
    EXPECT_FALSE (changes.contains ("commit")); // typing is a live edit
    onsets.clear();
    playTo (1.0, 8.0);

    // The old cycle ends with its e at 2; the new text starts at 4.
    using Onsets = std::vector<std::pair<double, int>>;
    // Pitches are semitones above c: e is 4, g is 7, b is 11. The new c waits for beat 4 even
    // though the text was complete at beat 1.
    const Onsets expected = {
        { 2.0, c + 4 }, { 4.0, c }, { 5.0, c + 4 }, { 6.0, c + 7 }, { 6.5, c + 11 }, { 7.0, c + 4 },
    };
    // The offset lets one list serve for later cycles. A wrong count ends only this lambda, before
    // it would index past the recorded notes, and the test goes on.
    auto expectOnsets = [this] (const Onsets& wanted, double offset)
    {
        ASSERT_EQ (onsets.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            EXPECT_NEAR (onsets[i].first, wanted[i].first + offset, 1e-6) << i;
            EXPECT_EQ (onsets[i].second, wanted[i].second) << i;
        }
    };
    expectOnsets (expected, 0.0);

    // A typing error: the status names its column with the parser's text, the token is underlined.
    type (" [a");
    const auto text = node->getStateText();
    const auto info = node->getActiveStateInfo();
    ASSERT_FALSE (info.valid);
    // Guards the column and underline checks below, which need a real position.
    ASSERT_GE (info.errorPosition, 0);
    // The node's position counts from 0 and the status from 1, hence the added one.
    EXPECT_EQ (panel->getStatusLabel().getText(),
               "Error at col " + juce::String (info.errorPosition + 1) + ": " + info.error);
    EXPECT_EQ (panel->getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::error());
    EXPECT_FALSE (panel->getShownUnderline().isEmpty());
    EXPECT_EQ (panel->getShownUnderline(), LiveCodeEditorPanel::errorUnderline (text, info.errorPosition));

    onsets.clear();
    playTo (8.0, 12.0);
    // Leaves out the first entry, the e of the old two-note text, and shifts the rest by one
    // cycle: 8, 9, 10, 10.5 and 11.
    expectOnsets (Onsets (expected.begin() + 1, expected.end()), 4.0); // the old pattern goes on

    savePng (panel->createComponentSnapshot (panel->getLocalBounds()), "livecode-panel-error");
}

TEST_F (LiveCodePanelFixture, ATextTooDenseToPlayWholeSaysSoWhilePlaybackThinsIt)
{
    // Four nested repeats of 64 make 64 x 64 x 64 x 64 = 16777216 events.
    type ("[[[[a*64]*64]*64]*64]");
    EXPECT_EQ (panel->getStatusLabel().getText(),
               "16777216 events/cycle: too dense, Kalvo plays at most 256 notes a beat")
        << "said from the count, before it plays";

    playTo (0.0, 2.0);
    // The last small step may already reach notes at beat 2, so these are left out of the count.
    const auto inFirstTwoBeats = std::count_if (onsets.begin(), onsets.end(), [] (auto& o) { return o.first < 2.0; });
    EXPECT_EQ (inFirstTwoBeats, 2 * LiveCode::maxNotesPerBeat);
    // The panel isn't on screen, so the test runs the frame itself. The warning must survive it
    // and not be replaced by the plain count.
    panel->getPlayheadStrip().frameTick(); // what the frame clock runs while the panel shows
    EXPECT_EQ (panel->getStatusLabel().getText(),
               "16777216 events/cycle: too dense, Kalvo plays at most 256 notes a beat");
    EXPECT_EQ (panel->getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::error());
    savePng (panel->createComponentSnapshot (panel->getLocalBounds()), "livecode-panel-too-dense");

    // A lighter text plays whole from the next cycle, and the warning goes.
    panel->getCodeEditor().selectAll();
    type ("c e g");
    // The cycle is 4 beats, so playing to 6 passes the start at 4 where the lighter text takes
    // over.
    playTo (2.0, 6.0);
    panel->getPlayheadStrip().frameTick();
    EXPECT_EQ (panel->getStatusLabel().getText(), "3 events/cycle");
    EXPECT_EQ (panel->getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::success());
}

TEST_F (LiveCodePanelFixture, ACountOverWhatACyclePlaysSaysTooDenseInTheErrorColour)
{
    // The default cycle of 4 beats plays at most 4 x 256 = 1024 notes.
    ASSERT_EQ (node->getCycleLength(), 4.0);
    const juce::String tooDense (": too dense, Kalvo plays at most 256 notes a beat");

    struct Case
    {
        const char* what;
        const char* text;
        juce::String status;
        bool error;
    };

    // 32 x 32 = 1024 is just allowed, and one more note is too many. In the last case 64 to the
    // sixth power is about 68.7 billion, more than an int holds, so the count stops at 2147483647
    // and must not wrap to a small or negative number that would look playable.
    const Case cases[] = {
        { "at the limit", "[a*32]*32", "1024 events/cycle", false },
        { "just over", "[a*32]*32 a", "1025 events/cycle" + tooDense, true },
        { "far over", "[[[[a*64]*64]*64]*64]", "16777216 events/cycle" + tooDense, true },
        { "saturated", "[[[[[[a*64]*64]*64]*64]*64]*64]", "2147483647 events/cycle" + tooDense, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel->getCodeEditor().selectAll();
        type (c.text);
        // Makes sure that the whole text arrived, since the status would otherwise be that of
        // another pattern.
        ASSERT_EQ (node->getStateText(), c.text);
        EXPECT_EQ (panel->getStatusLabel().getText(), c.status);
        EXPECT_EQ (panel->getStatusLabel().findColour (juce::Label::textColourId),
                   c.error ? KalvoTheme::error() : KalvoTheme::success());
    }

    // What a person sees of the saturated count: its readout drawn in the error colour, none in the success colour.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "livecode-panel-saturated-count");
    // The label's area in the panel's coordinates, which are also those of the snapshot.
    const auto readout = panel->getLocalArea (&panel->getStatusLabel(), panel->getStatusLabel().getLocalBounds());
    // Sums the differences of the three channels and accepts less than 60, so that the slightly
    // blended pixels at the edges of letters count as well.
    const auto near = [] (juce::Colour p, juce::Colour c)
    {
        return std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen())
                   + std::abs (p.getBlue() - c.getBlue())
               < 60;
    };
    int errorPixels = 0, successPixels = 0;
    for (int y = readout.getY(); y < readout.getBottom(); ++y)
        for (int x = readout.getX(); x < readout.getRight(); ++x)
        {
            errorPixels += near (image.getPixelAt (x, y), KalvoTheme::error()) ? 1 : 0;
            successPixels += near (image.getPixelAt (x, y), KalvoTheme::success()) ? 1 : 0;
        }
    EXPECT_GT (errorPixels, 20);
    EXPECT_EQ (successPixels, 0);

    // A shorter cycle plays fewer: the count at the limit of 4 beats is over that of 2.
    panel->getCodeEditor().selectAll();
    type ("[a*32]*32");
    juce::Slider* cycle = nullptr;
    // The knob is found by its title, so the test doesn't depend on its place in the panel.
    for (auto* slider : findAllInside<juce::Slider> (*panel))
        if (slider->getTitle() == "Cycle Length")
            cycle = slider;
    ASSERT_NE (cycle, nullptr);
    // Two beats allow 2 x 256 = 512 notes, so the same 1024 are now too many. The status has to
    // follow the cycle length without a change to the text.
    cycle->setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->getStatusLabel().getText(), "1024 events/cycle" + tooDense);
    EXPECT_EQ (panel->getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::error());
}

TEST_F (LiveCodePanelFixture, APasteBeyondWhatTheEditorHoldsIsCutAndTheStatusSaysSo)
{
    // Without a display the clipboard can't carry the text to the editor, so the paste would test
    // nothing.
    if (! haveDisplay())
        GTEST_SKIP() << "the clipboard needs a display";

    // A megabyte of notes on the clipboard, pasted with Ctrl+V as the X11 peer delivers it.
    const auto megabyte = juce::String::repeatedString ("c e ", 250000);
    juce::SystemClipboard::copyTextToClipboard (megabyte);
    // Two characters already in the editor leave 16384 - 2 = 16382 for the paste, the number the
    // status has to name.
    type ("g ");
    panel->getCodeEditor().keyPressed (x11Key ('v', juce::ModifierKeys::ctrlModifier));
    pump();

    const auto text = node->getStateText();
    EXPECT_EQ (text.length(), LiveCodeEditorPanel::maxTextLength);
    // The typed start is still there, so the cut took the end of the pasted text and not what
    // stood before it.
    EXPECT_TRUE (text.startsWith ("g c e c e"));
    EXPECT_EQ (panel->getStatusLabel().getText(),
               "Pasted text cut to its first 16382 characters: a live-code text holds at most 16384");
    EXPECT_EQ (panel->getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::error());

    // A key beyond the limit is refused and said; the next edit brings the compile status back.
    type ("a");
    // The text is exactly full, so the key must leave it untouched and not push out another
    // character.
    EXPECT_EQ (node->getStateText(), text);
    EXPECT_EQ (panel->getStatusLabel().getText(), "A live-code text holds at most 16384 characters");
    // Taking one character away is an accepted edit, which lets the compile status replace the
    // message about the limit.
    panel->getCodeEditor().keyPressed (x11Key (juce::KeyPress::backspaceKey));
    pump();
    // (Thousands of events a cycle: the status says too dense as well.)
    EXPECT_TRUE (panel->getStatusLabel().getText().contains (" events/cycle")) << panel->getStatusLabel().getText();
}

TEST_F (LiveCodePanelFixture, ASnippetReplacesTheTextAndIsOneStep)
{
    type ("c d");
    // Drops the reports of the typing, so that only those of the snippet are compared.
    changes.clear();

    const auto menu = LiveCodeEditorPanel::createSnippetMenu();
    juce::StringArray categories;
    // Visits the top level of the menu only, which holds the categories.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        categories.add (it.getItem().text);
    auto sorted = categories;
    sorted.sort (false);
    EXPECT_EQ (categories, sorted);
    EXPECT_EQ (categories[0], "Alternation");

    const auto& snippets = getLiveCodeSnippets();
    // Snippets are numbered from 1, so 3 is the entry at index 2.
    panel->applySnippet (3);
    EXPECT_EQ (panel->getCodeEditor().getText(), snippets[2].text);
    EXPECT_EQ (node->getStateText(), snippets[2].text);
    EXPECT_TRUE (node->getActiveStateInfo().valid);
    // The new text is first reported as a live edit, then a single commit closes it as one step.
    EXPECT_EQ (changes.joinIntoString (" "), "live commit");

    changes.clear();
    // 0 is what a JUCE menu returns when it is dismissed without a choice. That and a number one
    // past the last snippet must change nothing.
    panel->applySnippet (0);
    panel->applySnippet ((int) snippets.size() + 1);
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (LiveCodePanelFixture, KnobsWriteTheirParametersAsLiveEdits)
{
    struct Case
    {
        int knob;
        const char* parameter;
        double value;
    };

    const Case cases[] = {
        { 0, "cycleLength", 2.5 }, { 1, "transpose", -7 }, { 2, "velocity", 0.4 }, { 3, "swing", 0.3 }
    };

    for (const auto& c : cases)
    {
        changes.clear();
        panel->getKnob (c.knob).setValue (c.value, juce::sendNotificationSync);
        // Allows for the rounding of values such as 0.4, which have no exact binary form.
        EXPECT_NEAR (node->getParameterValue (c.parameter), c.value, 1e-6) << c.parameter;
        // One change of a knob gives one report, and it is live, not a commit.
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.parameter;
    }
}

TEST_F (LiveCodePanelFixture, SwitchingStateLoadsItsTextWithoutSendingItBack)
{
    type ("c e");
    node->addState();
    // setCode writes to the active state, so the second state is made active to receive its text,
    // and then the first one again.
    node->setActiveState (1);
    node->setCode ("g a");
    node->setActiveState (0);
    // The states were added on the node directly, so the panel has to read them before its
    // selector can move to the second.
    panel->refreshFromNode();
    changes.clear();

    panel->getStateSelector().getNextButton().triggerClick();
    pump();
    EXPECT_EQ (node->getActiveState(), 1);
    EXPECT_EQ (panel->getCodeEditor().getText(), "g a");
    // A single commit for the switch. If loading the text were taken for typing, a "live" would
    // stand here too.
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST (LiveCodePlayheadStrip, OneTickUpToOneBeatAndOnePerBeatUpToSixteen)
{
    struct Case
    {
        double cycle;
        int ticks;
    };

    // Short cycles still get one tick, and 2.4 beats give 2. A length of 0 gives none, so there is
    // nothing to draw.
    const Case cases[] = { { 0.25, 1 }, { 1.0, 1 }, { 2.4, 2 }, { 16.0, 16 }, { 0.0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (LiveCodeEditorPanel::PlayheadStrip::tickCount (c.cycle), c.ticks) << c.cycle;
}

TEST_F (LiveCodePanelFixture, AGoneNodeLeavesThePanelInert)
{
    // The id is read while the node is still in the project. After the removal the pointer isn't
    // used again, and the lookup by id confirms that the node is gone.
    const auto id = node->getId();
    p.project->removeNode (node);
    ASSERT_EQ (p.project->findNode (id), nullptr);
    changes.clear();

    // The panel still holds what it was given for the removed node, so each of these inputs must
    // find that the node is gone before it writes or reports.
    type ("c");
    panel->getModeButton().triggerClick();
    panel->applySnippet (1);
    panel->getKnob (0).setValue (3.0, juce::sendNotificationSync);
    panel->getPlayheadStrip().frameTick();
    EXPECT_TRUE (changes.isEmpty());
}
