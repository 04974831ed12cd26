/*
 * Resizes one clip of a song, opens the Export Audio window with Ctrl+E and checks that a song
 * ending inside a bar is offered with that bar counted in full. The fixture sends the key through
 * the main window's peer and hands back the panel inside the dialog. Each case deletes its window
 * before the next one opens, so the lookup by title finds the panel made for the current length.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "core/song/SongController.h"
#include "ui/dialogs/AudioExportPanel.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The text under the length: "From bar 1: ..." */
juce::String readout (AudioExportPanel& panel)
{
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getText().startsWith ("From bar"))
            return label->getText();
    return {};
}

class SongExportMainWindowTest : public MainWindowOnDesktopTest
{
public:
    void TearDown() override
    {
        // An ASSERT that fails leaves the test early with its window still open, so whatever is
        // left is deleted here.
        while (auto* window = findDialog ("Export Audio"))
            delete window;

        juce::ModifierKeys::currentModifiers = {};
    }

    /** Ctrl+E as the X11 peer delivers it: the key 'e' with text character 0x05 and Ctrl held. */
    AudioExportPanel* pressCtrlE()
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
        main->getPeer()->handleKeyPress ('e', (juce::juce_wchar) 0x05);
        // The modifiers are static state in JUCE, so Ctrl would stay held for later events.
        juce::ModifierKeys::currentModifiers = {};
        flushMessages();
        auto* window = findDialog ("Export Audio");
        return window != nullptr ? dynamic_cast<AudioExportPanel*> (window->getContentComponent()) : nullptr;
    }
};
} // namespace

TEST_F (SongExportMainWindowTest, ASongEndingInsideABarOffersItsLastBarToo)
{
    auto* pattern = add (NodeCatalogue::pattern);
    auto* synth = add (900); // the four-oscillator synth
    ASSERT_NE (pattern, nullptr);
    ASSERT_NE (synth, nullptr);
    main->getGraph().addWiredConnection (pattern, 0, synth, 0);

    auto& song = *project().getSongController();
    song.refreshParameterBridge();
    ASSERT_FALSE (song.getStateChoices().empty());
    const auto clip = song.addClipForState (song.getStateChoices().front(), 0.0, 4.0);
    ASSERT_FALSE (clip.isNull());
    ASSERT_TRUE (song.isSongModeEnabled());

    // Beats are divided by 4 and rounded up: 53 beats are 13.25 bars and become 14, while 48 are
    // exactly 12 and stay 12.
    const struct
    {
        double songBeats;
        double offeredBars;
    } cases[] = { { 54.0, 14.0 }, { 53.0, 14.0 }, { 48.0, 12.0 }, { 1.0, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.songBeats / 4.0) + " bars");
        auto& document = song.getDocument();
        ASSERT_TRUE (document.resizeClip (clip, 0.0, c.songBeats, true));
        song.documentChanged (false);

        auto* panel = pressCtrlE();
        ASSERT_NE (panel, nullptr) << "Ctrl+E opens the export window";
        EXPECT_EQ (panel->getLengthSlider().getValue(), c.offeredBars);
        EXPECT_TRUE (readout (*panel).contains ("(the song: " + juce::String ((int) c.offeredBars) + " bars)"))
            << readout (*panel);
        // 14 bars are 56 beats, so a song of 54 gets two more beats, up to the bar line.
        EXPECT_DOUBLE_EQ (panel->getLengthBeats(), c.offeredBars * 4.0) << "the whole song is rendered";

        if (c.songBeats == 54.0)
            savePng (panel->createComponentSnapshot (panel->getLocalBounds()), "song-export-length");

        delete findDialog ("Export Audio");
    }
}
