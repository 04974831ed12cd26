#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "core/song/SongController.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/song/SongView.h"
#include "ui/song/SongViewImpl.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{

/** A pattern with notes on beats 0, 1 and 3 of its four into a synth, a 16-beat
    clip of it in the song, and the song view over it. */
struct TrimFixture : public ::testing::Test
{
    test::ScopedApplicationLook look;
    test::ManualClockProject p;
    bool typesKnown = (KalvoEngine::registerBuiltInPluginTypes (*p.engine), true);
    KalvoProject& project = *p.project;
    std::unique_ptr<SongView> view;

    void SetUp() override
    {
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto node = std::make_unique<Pattern>();
        node->clearNotes();

        for (double beat : { 0.0, 1.0, 3.0 })
            node->addNote ({ beat, 0.25, 60 });

        node->setLength (4.0);
        auto* pattern = dynamic_cast<Pattern*> (project.addNode (std::move (node)));
        project.wireUpPattern (pattern);
        auto* synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);

        auto& song = controller();
        song.refreshParameterBridge();
        ASSERT_FALSE (song.getStateChoices().empty());
        ASSERT_FALSE (song.addClipForState (song.getStateChoices().front(), 0.0, 16.0).isNull());
        ASSERT_TRUE (test::pumpUntil ([&song] { return ! song.isPreparing(); }));

        view = std::make_unique<SongView>();
        view->setSize (1400, 900);
        view->setProject (&project);

        // On the screen, where the view's frames bring in what the song builds.
        if (test::haveDisplay())
        {
            test::ignoreXErrorsAsTheApplicationDoes();
            view->addToDesktop (0);
            view->setVisible (true);
        }
    }

    ~TrimFixture() override
    {
        if (view != nullptr)
        {
            view->removeFromDesktop();
            view->setProject (nullptr);
        }
    }

    song::SongController& controller() { return *project.getSongController(); }
    SongView::Impl& impl() { return view->getImpl(); }
    const song::SongClip& clip() { return controller().getDocument().clips.at (0); }

    /** The song beats, of 0 to 16, at which the picture shows a note in the clip (a note
        at the clip's very start is under its frame). */
    std::vector<int> notesShown (const juce::String& pngName)
    {
        const auto image = view->createComponentSnapshot (view->getLocalBounds(), false, 1.0f);
        test::savePng (image, pngName);
        const auto& doc = controller().getDocument();
        const auto r = impl().model.clipBounds (clip(), doc, nullptr, {});
        const auto ppb = (float) impl().model.pixelsPerBeat;
        std::vector<int> beats;

        for (int beat = 0; beat < 16; ++beat)
        {
            // A column inside a note's bar, against one in the gap after it.
            const auto x = (int) (impl().model.xAtBeat (beat) + 4.0f);
            const auto gap = (int) (impl().model.xAtBeat (beat) + 0.6f * ppb);

            // The clip's first 6 px are its frame, where no note is drawn.
            if (impl().model.xAtBeat (beat) < r.getX() + 6.0f || (float) gap > r.getRight() - 4.0f)
                continue;

            for (auto y = (int) r.getY() + 30; y < (int) r.getBottom() - 8; ++y)
            {
                const auto a = image.getPixelAt (x, y), b = image.getPixelAt (gap, y);

                if (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                        + std::abs (a.getBlue() - b.getBlue())
                    > 60)
                {
                    beats.push_back (beat);
                    break;
                }
            }
        }

        return beats;
    }
};

TEST_F (TrimFixture, TrimmingAClipsStartByTwoBeatsLeavesItsNotesWhereTheyWere)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ASSERT_EQ (notesShown ("song-clip-before-trim"), (std::vector<int> { 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15 }));

    // The left edge, pressed and dragged two beats to the right.
    const auto ppb = (float) impl().model.pixelsPerBeat;
    const auto r = impl().model.clipBounds (clip(), controller().getDocument(), nullptr, {});
    const juce::Point<float> edge (r.getX() + 3.0f, r.getY() + 40.0f);
    const auto to = edge.translated (2.0f * ppb, 0.0f);
    view->mouseDown (test::mouseEventOn (*view, edge, edge));
    view->mouseDrag (test::mouseEventOn (*view, edge.translated (ppb, 0.0f), edge));
    view->mouseDrag (test::mouseEventOn (*view, to, edge));
    view->mouseUp (test::mouseEventOn (*view, to, edge));

    EXPECT_DOUBLE_EQ (clip().startBeat, 2.0);
    EXPECT_DOUBLE_EQ (clip().lengthBeats, 14.0);
    EXPECT_DOUBLE_EQ (clip().sourceOffsetBeats, 2.0);
    ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); }));
    ASSERT_TRUE (test::pumpUntil ([this] { return impl().previewFor (clip()) != nullptr; }))
        << "the clip shows its notes";
    EXPECT_EQ (notesShown ("song-clip-after-trim"), (std::vector<int> { 3, 4, 5, 7, 8, 9, 11, 12, 13, 15 }));
}

} // namespace
