/*
 * Sends editing commands to the song view as keys, menu results, clicks and drops, and compares
 * the resulting song written out as short texts. Each case first arranges a song through the
 * controller, waits until nothing is being prepared, and only then gets a new view to act on.
 * Afterwards the clips, the status message and the document's revision tell whether the command
 * was carried out or refused. All cases run in one test on the same project and controller, so the
 * loop has to clear what the case before left behind.
 */
#include "SongViewFixture.h"

#include "song/document/SongTime.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{

/** The song view's fixture with a second voice (its own pattern and synth), so
    that the song has two parts. */
struct SongCommandsFixture : public test::SongViewFixture
{
    // The base set-up comes first because it provides the project whose mixer the second voice is
    // added to. A failed ASSERT here keeps the test body from running without that voice.
    void SetUp() override
    {
        SongViewFixture::SetUp();
        auto* mixer = project.findMixerNode();
        ASSERT_NE (mixer, nullptr);
        second = test::addPatternVoice (project, mixer, { 0.0, 1.0, 2.0, 3.0 }, 67, 1);
        ASSERT_NE (second, nullptr);
    }

    /** The index in the state list of the node's first state. */
    int choiceIndex (const PluginNode* endpoint)
    {
        // Positions in this list are also what a drop's description ends with, so the drop cases
        // use this index too.
        const auto& choices = controller().getStateChoices();

        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].endpointNodeId == endpoint->getId())
                return (int) i;

        ADD_FAILURE() << "no state of " << endpoint->getId().toString();
        return -1;
    }

    // Goes through the controller, as opposed to writing into the document. A null id means that
    // the clip was refused; this is recorded as a failure, but the case goes on.
    juce::Uuid place (const PluginNode* endpoint, double start, double length)
    {
        const auto id = controller().addClipForState (controller().getStateChoices()[(size_t) choiceIndex (endpoint)],
                                                      start, length);
        EXPECT_FALSE (id.isNull()) << "placing at " << start;
        return id;
    }

    // Writes the section straight into the document, so the controller has to be told with
    // documentChanged afterwards.
    juce::Uuid addSection (double start, double length)
    {
        song::SongSection section;
        section.id = juce::Uuid();
        section.startBeat = start;
        section.lengthBeats = length;
        controller().getDocument().sections.push_back (section);
        controller().documentChanged();
        return section.id;
    }

    /** A lane of the first synth's gain: it comes with an envelope over the song's content. */
    void addGainLane()
    {
        controller().getOrCreateAutomationLane ({ synth->getId(), "gain" }, juce::Uuid::null());
        controller().documentChanged();
    }

    /** The clips as "start+length pP rR sS" in document order: the part's index among
        the parts, the recipe's by first use, the section's among the sections (or "-"). */
    std::vector<juce::String> song()
    {
        const auto& doc = controller().getDocument();
        // Ids are random, so recipes are numbered in the order in which clips first use them.
        // Linked clips then show the same number, and independent ones differ: "r0 r0 r1 r2".
        std::vector<juce::Uuid> recipes;
        std::vector<juce::String> out;
        // Gives "-" for an id that is not in the list, which is how a clip outside every section
        // reads.
        const auto indexIn = [] (const auto& list, const juce::Uuid& id)
        {
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].id == id)
                    return juce::String ((int) i);
            return juce::String ("-");
        };

        for (const auto& clip : doc.clips)
        {
            // For a recipe not seen before, find returns the end, so the number equals the list's
            // size; adding the recipe right after makes that number its index.
            auto recipe = std::find (recipes.begin(), recipes.end(), clip.recipeId) - recipes.begin();
            if (recipe == (long) recipes.size())
                recipes.push_back (clip.recipeId);
            out.push_back (juce::String (clip.startBeat) + "+" + juce::String (clip.lengthBeats) + " p"
                           + indexIn (doc.parts, clip.partId) + " r" + juce::String ((int) recipe) + " s"
                           + indexIn (doc.sections, clip.sectionId));
        }

        return out;
    }

    // The pointer leads into the document's own list of parts, so it must not be kept across an
    // edit that changes that list.
    const song::SongPart* partOf (const PluginNode* endpoint)
    {
        for (const auto& part : controller().getDocument().parts)
            if (part.endpointNodeId == endpoint->getId())
                return &part;

        return nullptr;
    }

    /** A point on the endpoint's part row at the beat. */
    juce::Point<float> onPart (const PluginNode* endpoint, double beat)
    {
        // Needs a view, since the rows come from its model. A part without a row is recorded as a
        // failure and gives y 0 instead of using a null pointer.
        const auto* part = partOf (endpoint);
        const auto* row = part != nullptr ? impl().model.partRow (part->id) : nullptr;
        EXPECT_NE (row, nullptr);
        const auto y = row != nullptr ? (float) impl().model.rowBounds (*row).getCentreY() : 0.0f;
        return { impl().model.xAtBeat (beat), y };
    }

    juce::Point<float> onSectionBand (double beat)
    {
        return { impl().model.xAtBeat (beat), (float) impl().areas.sectionBand.getCentreY() };
    }

    // The view has to report each key as used, and that includes keys whose command is then
    // refused, such as a paste over a clip.
    void key (int k, int mods = 0) { EXPECT_TRUE (view->keyPressed (test::x11Key (k, juce::ModifierKeys (mods)))); }

    // Hands over the chosen item's number without opening a menu. In the cases below 4 copies, 6
    // pastes at the playhead and 2 duplicates a section independently.
    void menu (int item) { impl().handleMenuResult (item); }

    // The position is in the view's own coordinates, cut to whole pixels.
    void drop (const juce::String& description, juce::Point<float> at)
    {
        view->itemDropped ({ description, view.get(), at.toInt() });
    }

    PluginNode* second = nullptr;
};

// JUCE's command modifier is Ctrl on Linux and Windows but the Command key on macOS.
constexpr int ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// The commands on the selection, each driven as the view's keys (as X11 delivers
// them), its menu's items or a drop from the States list do: what the song holds
// afterwards, the status, and whether the edit was committed. A refused command
// leaves the song as it was.
TEST_F (SongCommandsFixture, PastesDuplicatesAndPlacementsDoWhatTheySayOrSayWhyNot)
{
    const juce::String copied ("Copied. Paste creates independent recipes; Shift+Paste makes linked copies.");

    struct Case
    {
        const char* name;
        // `arrange` runs while there is no view; `act` runs on the view made afterwards, so clicks
        // and row positions belong in `act` only.
        std::function<void()> arrange, act;
        std::vector<juce::String> song;
        juce::String status;
        // `statusAtOnce` also compares the visible label, not just the stored message. `commits`
        // says whether the document's revision must have changed.
        bool statusAtOnce, commits;
        // Optional: the default is an empty function, which the loop skips.
        std::function<void()> check = {};
    };

    // Captured by reference and filled in by `arrange`, then read by `act` or `check`. The ids are
    // good for one case only, as the next one clears the song.
    juce::Uuid clip, section;
    const auto twoLinkedClips = [&]
    {
        clip = place (synth, 0.0, 8.0);
        // The last argument makes the copy a linked one: both clips start out with recipe r0.
        controller().getDocument().duplicateClip (clip, 8.0, true);
        controller().documentChanged();
    };
    const auto sectionWithAClipAndAutomation = [&]
    {
        // The order matters: the clip joins the section that is already there, and the lane's
        // envelope covers the content present when it is created, here beats 0 to 16.
        section = addSection (0.0, 16.0);
        place (synth, 0.0, 16.0);
        addGainLane();
    };
    const auto clipsOnBothParts = [&]
    {
        clip = place (synth, 0.0, 8.0);
        place (second, 0.0, 8.0);
    };
    const auto copyTheClipAndPasteOnTheSecondPartAt16 = [&]
    {
        // Copying comes before the click on the other row, because that click changes the
        // selection. The click has to land on free space: both clips end at 8, so beat 16 is
        // clear.
        click (clipPoint (0, 20.0f));
        key ('c', ctrl);
        click (onPart (second, 16.0)); // selects the row's part, the cursor at the beat
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_DOUBLE_EQ (impl().cursorBeat, 16.0);
        key ('v', ctrl);
    };

    const std::vector<Case> cases = {
        { "Ctrl+V gives each pasted clip a recipe of its own",
          twoLinkedClips,
          [&]
          {
              key ('a', ctrl);
              key ('c', ctrl);
              // The first copied clip lands on the cursor and the other keeps its distance: 0 and
              // 8 become 36 and 44. Although the originals share r0, the copies get r1 and r2.
              setCursor (36.0);
              key ('v', ctrl);
          },
          { "0+8 p0 r0 s-", "8+8 p0 r0 s-", "36+8 p0 r1 s-", "44+8 p0 r2 s-" },
          "",
          false,
          true },
        { "Ctrl+Shift+V: the pasted clips share the copied clips' recipe",
          twoLinkedClips,
          [&]
          {
              key ('a', ctrl);
              key ('c', ctrl);
              setCursor (36.0);
              // The only difference from the case above is Shift, and all four clips end up with
              // r0.
              key ('v', ctrl | shift);
          },
          { "0+8 p0 r0 s-", "8+8 p0 r0 s-", "36+8 p0 r0 s-", "44+8 p0 r0 s-" },
          "",
          false,
          true },
        { "Copy and Paste at playhead of a section: a section of its own with its clip and automation",
          sectionWithAClipAndAutomation,
          [&]
          {
              click (onSectionBand (4.0));
              ASSERT_EQ (impl().selectedSection, section);
              menu (4);
              // Checked between the two commands, since the case expects an empty status once the
              // paste is done.
              EXPECT_EQ (impl().statusLabel.getText(), copied);
              setCursor (36.0);
              menu (6);
          },
          { "0+16 p0 r0 s0", "36+16 p0 r1 s1" },
          "",
          false,
          true,
          [&]
          {
              const auto& doc = controller().getDocument();
              ASSERT_EQ (doc.sections.size(), 2u);
              EXPECT_DOUBLE_EQ (doc.sections[1].startBeat, 36.0);
              EXPECT_DOUBLE_EQ (doc.sections[1].lengthBeats, 16.0);
              // Counted by the owner of the address, so a second lane for the synth's gain would
              // show up here.
              const auto lanes = std::count_if (doc.automation.begin(), doc.automation.end(),
                                                [&] (const song::SongAutomationLane& l)
                                                { return l.address.ownerId == synth->getId(); });
              EXPECT_EQ (lanes, 1) << "the pasted piece joins the lane of the same parameter";
              const auto& lane = doc.automation.front();
              // Makes sure that both envelopes exist before they are indexed. The second is the
              // copied 16 beats moved to 36, and the first must keep its own length.
              ASSERT_EQ (lane.envelopes.size(), 2u);
              EXPECT_DOUBLE_EQ (lane.envelopes[0].lengthBeats, 16.0);
              EXPECT_DOUBLE_EQ (lane.envelopes[1].startBeat, 36.0);
              EXPECT_DOUBLE_EQ (lane.envelopes[1].lengthBeats, 16.0);
          } },
        { "Paste at playhead of a section inside a section is refused",
          sectionWithAClipAndAutomation,
          [&]
          {
              click (onSectionBand (4.0));
              menu (4);
              // Pasted here, the 16 beats would cover 8 to 24 and overlap the section's second
              // half.
              setCursor (8.0);
              menu (6);
          },
          { "0+16 p0 r0 s0" },
          "Paste needs an empty section range.",
          true,
          false },
        { "A committed MIDI clip pasted while another part is selected goes onto that part",
          clipsOnBothParts,
          copyTheClipAndPasteOnTheSecondPartAt16,
          { "0+8 p0 r0 s-", "0+8 p1 r1 s-", "16+8 p1 r2 s-" },
          "",
          false,
          true },
        { "An audio capture keeps its part: pasting it onto another is refused",
          [&]
          {
              // Runs first because it sets `clip`, which is looked up below.
              clipsOnBothParts();
              auto take = std::make_shared<song::PerformanceRevision>();
              // Naming an audio file is what makes this clip a capture instead of MIDI; the test
              // does not write the file.
              take->audioFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("take.wav");
              controller().getDocument().findClip (clip)->performance = take;
          },
          copyTheClipAndPasteOnTheSecondPartAt16,
          { "0+8 p0 r0 s-", "0+8 p1 r1 s-" },
          "Only committed MIDI clips can be pasted onto another instrument. Audio captures retain their original part.",
          true,
          false },
        { "Ctrl+V over a clip is refused",
          [&] { place (synth, 0.0, 8.0); },
          [&]
          {
              click (clipPoint (0, 20.0f));
              key ('c', ctrl);
              // The 8 beats would cover 4 to 12 and run into the copied clip itself, which ends at
              // 8.
              setCursor (4.0);
              key ('v', ctrl);
          },
          { "0+8 p0 r0 s-" },
          "Paste would overlap an existing clip. Choose an empty range or another part.",
          true,
          false },
        { "Duplicate independently of a section with no room after the song is refused",
          [&]
          {
              section = addSection (0.0, 16.0);
              place (synth, 0.0, 8.0);
              // Ends exactly on the last beat a song may have, so nothing can be added behind it.
              // Lying outside the section's 0 to 16, it shows "s-".
              place (synth, song::maxSongBeat - 8.0, 8.0);
          },
          [&]
          {
              impl().selectSection (section); // as the menu's press on the section band does
              menu (2);
          },
          { "0+8 p0 r0 s0", juce::String (song::maxSongBeat - 8.0) + "+8 p0 r1 s-" },
          "The section cannot be duplicated into that range.",
          false,
          false },
        { "A state dropped on its part fills the rest of the section it lands in",
          [&]
          {
              // The section is there before the clip, so the clip joins it. The drop at 4 then has
              // 32 - 4 = 28 beats left to fill; without a section, as in the next case, it takes 8
              // * 4 = 32.
              addSection (0.0, 32.0);
              place (synth, 0.0, 4.0);
          },
          [&] { drop ("kalvo-song:0:" + juce::String (choiceIndex (synth)), onPart (synth, 4.0)); },
          { "0+4 p0 r0 s0", "4+28 p0 r1 s0" },
          "",
          false,
          true },
        { "A state dropped on another part's row plays on that part, eight bars outside every section",
          [&] { place (second, 0.0, 4.0); },
          [&] { drop ("kalvo-song:0:" + juce::String (choiceIndex (synth)), onPart (second, 8.0)); },
          { "0+4 p0 r0 s-", "8+32 p0 r1 s-" },
          "",
          false,
          true },
        { "A state dropped onto a clip is refused",
          [&] { place (synth, 0.0, 8.0); },
          [&] { drop ("kalvo-song:0:" + juce::String (choiceIndex (synth)), onPart (synth, 4.0)); },
          { "0+8 p0 r0 s-" },
          "The state could not be placed. Choose a free range on a compatible part.",
          false,
          false },
        { "A drop without three parts, or on the ruler, changes nothing",
          [&] { place (synth, 0.0, 8.0); },
          [&]
          {
              // The first description has two parts instead of three. The second is complete, but
              // its position is on the ruler and not on a part's row.
              drop ("kalvo-song:" + juce::String (choiceIndex (synth)), onPart (synth, 16.0));
              drop ("kalvo-song:0:" + juce::String (choiceIndex (synth)),
                    { impl().model.xAtBeat (16.0), (float) impl().areas.ruler.getCentreY() });
          },
          { "0+8 p0 r0 s-" },
          "",
          false,
          false },
        { "Split with the playhead outside every selected clip says where to put it",
          [&] { place (synth, 0.0, 8.0); },
          [&]
          {
              setCursor (12.0);
              // Selects the clip from 0 to 8. The expected refusal relies on the cursor staying at
              // 12: moved to the clicked point, it would lie inside the clip and the split would
              // go ahead.
              click (clipPoint (0, 20.0f));
              key ('s');
          },
          { "0+8 p0 r0 s-" },
          "Place the playhead inside a selected clip to split it.",
          false,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The old view is detached from the project and destroyed before the song is cleared, so
        // no view is left from the previous case while the next song is built.
        if (view != nullptr)
            view->setProject (nullptr);

        view.reset();
        undoSnapshots.clear();
        controller().clearSong();
        controller().refreshParameterBridge();
        c.arrange();
        // Waits for the placed states to be prepared, so that the command meets a settled song.
        ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));
        makeView (1400, 900);
        // Both are taken after the preparation and the new view, so any difference later comes
        // from the command.
        const auto arranged = song();
        const auto revision = controller().getDocument().revision;

        c.act();

        EXPECT_EQ (song(), c.song);
        EXPECT_EQ (impl().statusMessage, c.status);

        if (c.statusAtOnce)
        {
            EXPECT_EQ (impl().statusLabel.getText(), c.status) << "shown at once";
        }

        // Works in both directions: a refused command must leave the revision alone, and a
        // successful one must change it.
        EXPECT_EQ (controller().getDocument().revision != revision, c.commits);

        if (! c.commits)
        {
            // Compares with the song as it really was, in addition to the text written in the
            // case.
            EXPECT_EQ (song(), arranged) << "the song as it was";
        }

        if (c.check)
            c.check();
    }
}

} // namespace
