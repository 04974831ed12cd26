/*
 * Follows files dropped on the canvas to the callback that receives them. The extension decides
 * the kind of a file, and the node under the drop point decides whether a sample goes into that
 * node or onto the empty canvas. The fixture turns each callback into one line of text, so a test
 * compares kind, file name, target and order in a single list.
 */
#include "CanvasTestSupport.h"
#include "ui/canvas/FileDropRules.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
struct DropFixture : public ::testing::Test
{
    test::CanvasRig rig;
    juce::StringArray calls;

    DropFixture()
    {
        rig.canvas.setSize (800, 600);
        auto& c = rig.canvas;
        c.onDroppedMidiFile = [this] (const juce::File& f, juce::Point<float> p) { note ("midi", f, p.toString()); };
        c.onDroppedAudioFile = [this] (const juce::File& f, juce::Point<float> p) { note ("audio", f, p.toString()); };
        c.onDroppedRexFile = [this] (const juce::File& f, juce::Point<float> p) { note ("rex", f, p.toString()); };
        c.onAudioDroppedOnWaveform = [this] (const juce::File& f, CompositionNode* n)
        { note ("waveform", f, n->name); };
        c.onAudioDroppedOnSlicer = [this] (const juce::File& f, CompositionNode* n) { note ("slicer", f, n->name); };
    }

    // The last part is the drop position for files on the empty canvas and the node's name for
    // files that went into a node.
    void note (const char* kind, const juce::File& f, const juce::String& where)
    {
        calls.add (juce::String (kind) + " " + f.getFileName() + " " + where);
    }
};
} // namespace

TEST (FileDropRules, KindsComeFromTheExtensionWhateverItsCase)
{
    using Kind = FileDropRules::Kind;
    const std::pair<const char*, Kind> cases[] = {
        { "/a/song.mid", Kind::midi },    { "/a/SONG.MIDI", Kind::midi },  { "/a/LOOP.WAV", Kind::audio },
        { "/a/x.aif", Kind::audio },      { "/a/x.aiff", Kind::audio },    { "/a/x.flac", Kind::audio },
        { "/a/x.mp3", Kind::audio },      { "/a/x.Ogg", Kind::audio },     { "/a/beat.rex", Kind::rexLoop },
        { "/a/beat.RX2", Kind::rexLoop }, { "/a/notes.txt", Kind::other }, { "/a/folder", Kind::other },
    };

    // A path without an extension, such as the folder, counts as other, just like an unknown
    // extension.
    for (const auto& [path, kind] : cases)
        EXPECT_EQ (FileDropRules::classify (path), kind) << path;

    // One usable file is enough to make a mixed set interesting; the rest are passed over at the
    // drop.
    EXPECT_FALSE (FileDropRules::isInteresting ({ "/a/notes.txt", "/a/folder" }));
    EXPECT_TRUE (FileDropRules::isInteresting ({ "/a/notes.txt", "/a/take.wav" }));
}

TEST_F (DropFixture, FilesOnEmptyCanvasLineUpFromTheDropPoint)
{
    // The view is shifted so that screen and world positions differ: a drop at 200 lands at 200 -
    // (-100) = 300 in the world, which is what the callbacks must get.
    rig.canvas.setView ({ -100.0f, -100.0f }, 1.0f);
    rig.canvas.filesDropped ({ "/x/song.mid", "/x/notes.txt", "/x/take.wav", "/x/beat.rx2" }, 200, 200);

    // Each accepted file is placed 180 to the right of the one before: 300, 480, 660. The text
    // file is skipped and takes up no place in the row.
    const juce::StringArray expected { "midi song.mid 300, 300", "audio take.wav 480, 300", "rex beat.rx2 660, 300" };
    EXPECT_EQ (calls, expected);
    EXPECT_FALSE (rig.canvas.isFileDragHovering());
}

TEST_F (DropFixture, AudioOnASampleNodeGoesIntoThatNode)
{
    auto& waveform = rig.add (std::make_unique<GenericNode> (NodeType::waveform), 100, 100);
    auto& slicer = rig.add (std::make_unique<GenericNode> (NodeType::slicer), 400, 100);
    const auto slicerEdge = rig.card (slicer).getBoundsInParent();

    // The two samples go into the waveform and use up no place in the row, so the MIDI file, which
    // the node does not take, still lands exactly on the drop point.
    rig.canvas.filesDropped ({ "/x/a.wav", "/x/b.flac", "/x/song.mid" }, 150, 150);
    // A drop slightly beside a card still counts as on it: 5 past the right edge reaches the
    // slicer, 9 past it does not. The edge is at 560, so the last file is reported at 569, 120 on
    // the empty canvas. The slicer also takes the REX loop, whatever the case of its extension.
    rig.canvas.filesDropped ({ "/x/c.wav", "/x/loop.REX" }, slicerEdge.getRight() + 5, slicerEdge.getY() + 20);
    rig.canvas.filesDropped ({ "/x/d.wav" }, slicerEdge.getRight() + 9, slicerEdge.getY() + 20);

    const juce::StringArray expected { "waveform a.wav Waveform", "waveform b.flac Waveform", "midi song.mid 150, 150",
                                       "slicer c.wav Slicer",     "slicer loop.REX Slicer",   "audio d.wav 569, 120" };
    EXPECT_EQ (calls, expected);
    juce::ignoreUnused (waveform);
}

TEST_F (DropFixture, AREXLoopOnAWaveformGoesToTheREXLoaderNotTheAudioReader)
{
    rig.add (std::make_unique<GenericNode> (NodeType::waveform), 100, 100);
    // Unlike the slicer, the waveform does not receive the loop: it is reported with the drop
    // position, as if the canvas were empty there.
    rig.canvas.filesDropped ({ "/x/break.rx2" }, 150, 150);
    EXPECT_EQ (calls, juce::StringArray { "rex break.rx2 150, 150" });
}

TEST_F (DropFixture, TheDropOverlayFollowsTheDrag)
{
    EXPECT_FALSE (rig.canvas.isInterestedInFileDrag ({ "/x/readme.txt" }));
    ASSERT_TRUE (rig.canvas.isInterestedInFileDrag ({ "/x/readme.txt", "/x/kick.wav" }));

    // Entering sets the hover state and leaving clears it. A drop must clear it too, as no exit
    // call need follow a drop; the test of files on the empty canvas checks that.
    rig.canvas.fileDragEnter ({ "/x/kick.wav" }, 10, 10);
    EXPECT_TRUE (rig.canvas.isFileDragHovering());
    rig.canvas.fileDragExit ({ "/x/kick.wav" });
    EXPECT_FALSE (rig.canvas.isFileDragHovering());
}
