#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "core/song/SongController.h"
#include "ui/performance/PerformanceView.h"
#include "ui/song/SongView.h"
#include "ui/song/SongViewImpl.h"
#include "ui/window/PerformanceWorkspace.h"
#include "ui/window/SongWorkspace.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class MainWindowSongTest : public MainWindowOnDesktopTest
{
public:
    void TearDown() override { juce::ModifierKeys::currentModifiers = {}; }

    SongView* view() { return main->getSong().getView(); }
    song::SongController& controller() { return *project().getSongController(); }
};
} // namespace

TEST_F (MainWindowSongTest, TheSongTabOpensTheViewWhichTakesKeysEditsWithUndoAndClosesWithEscape)
{
    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    EXPECT_TRUE (view()->isShowing());
    EXPECT_FALSE (canvas().isVisible());
    EXPECT_EQ (view()->getY(), WorkspaceLayout::topStripHeight);
    EXPECT_EQ (view()->getBottom(), main->getHeight());
    EXPECT_TRUE (main->getWorkspace().getSongTab().getToggleState());
    ASSERT_TRUE (pumpUntil ([this] { return view()->hasKeyboardFocus (true); }));

    // Keys the window does not take reach the view: the cursor moves by the snap (a beat).
    key (juce::KeyPress::rightKey);
    key (juce::KeyPress::rightKey);
    EXPECT_DOUBLE_EQ (view()->getImpl().cursorBeat, 2.0);

    // "+ Section" adds an 8-bar section with an undo step and opens its name editor.
    auto& impl = view()->getImpl();
    click (impl.addSectionButton);
    ASSERT_EQ (controller().getDocument().sections.size(), 1u);
    EXPECT_EQ (controller().getDocument().sections[0].name, "Section 1");
    EXPECT_DOUBLE_EQ (controller().getDocument().sections[0].lengthBeats, 32.0);
    EXPECT_TRUE (impl.nameEditor.isVisible());
    ASSERT_TRUE (impl.nameEditor.hasKeyboardFocus (false));
    impl.nameEditor.insertTextAtCaret ("Verse"); // over the selected old name
    key (juce::KeyPress::returnKey); // the editor answers Return with a posted message
    ASSERT_TRUE (pumpUntil ([&] { return controller().getDocument().sections[0].name == "Verse"; }));
    EXPECT_FALSE (impl.nameEditor.isVisible());

    // Undo (Ctrl+Z) works in the song view: the name, then the section, go back.
    key ('Z', juce::ModifierKeys::commandModifier);
    ASSERT_NE (view(), nullptr);
    ASSERT_EQ (controller().getDocument().sections.size(), 1u);
    EXPECT_EQ (controller().getDocument().sections[0].name, "Section 1");
    key ('Z', juce::ModifierKeys::commandModifier);
    EXPECT_TRUE (controller().getDocument().sections.empty());

    // Escape with nothing selected leaves for the canvas.
    ASSERT_TRUE (pumpUntil ([this] { return view() != nullptr && view()->hasKeyboardFocus (true); }));
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (view(), nullptr);
    EXPECT_TRUE (canvas().isVisible());

    // The performance view and the song view never show together.
    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    click (main->getWorkspace().getPerformanceTab());
    EXPECT_EQ (view(), nullptr);
    ASSERT_NE (main->getPerformance().getView(), nullptr);
    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    EXPECT_EQ (main->getPerformance().getView(), nullptr);

    // The back button returns to the canvas.
    click (view()->getImpl().backButton);
    ASSERT_TRUE (pumpUntil ([this] { return view() == nullptr; }));
    EXPECT_TRUE (canvas().isVisible());
}
