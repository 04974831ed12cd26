#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/widgets/StateSelector.h"
#include "ui/widgets/UiFrameClock.h"

#include <array>

namespace kalvo
{

class LiveCode;

/** The editor of a live-code node: the state selector, four knobs (cycle
    length, transpose, velocity, swing), a strip with the cycle's playhead and
    the steps just played, the code editor, the compile status, the input mode
    and the snippet library.

    Every change of the text is handed to the node, which compiles it at once:
    a text that parses plays from the next cycle, one that does not keeps the
    old pattern playing while the status names the error and the editor
    underlines its token. The panel finds its node through its id each time.
    Message thread. */
class LiveCodeEditorPanel : public NodeEditorPanel
{
public:
    static constexpr int preferredHeight = 298;
    static constexpr int maxUnderlineLength = 12;
    /** Characters the code editor holds: a long live-code text is a few hundred, and
        every keystroke compiles the whole text. A paste or key that would go beyond
        it is cut, and the status says so. */
    static constexpr int maxTextLength = 16384;

    /** The cycle playhead and the recently played steps, repainted at 30 Hz while showing. */
    class PlayheadStrip : public juce::Component, public UiFrameClock::Listener
    {
    public:
        static constexpr int frameHz = 30;

        explicit PlayheadStrip (LiveCodeEditorPanel& owner);
        ~PlayheadStrip() override;

        void paint (juce::Graphics&) override;
        void frameTick() override;
        bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }

        /** Beat ticks the strip draws for a cycle length. */
        static int tickCount (double cycleLength);

    private:
        LiveCodeEditorPanel& owner;
        double lastProgress = -1.0;
        int lastStepCount = 0;
    };

    explicit LiveCodeEditorPanel (CompositionNode* node);
    ~LiveCodeEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return preferredHeight; }
    void resized() override;
    void lookAndFeelChanged() override;

    /** Reads the text, mode and knobs from the node without notifying anyone. */
    void refreshFromNode();
    /** The status line and the error underline from the node's compile result. */
    void refreshStatus();

    /** The bound live-code node, looked up by id; null once it is gone or of another kind. */
    LiveCode* getLiveCode() const;

    /** The characters to underline for an error at that position in the text (empty for none). */
    static juce::Range<int> errorUnderline (const juce::String& text, int errorPosition);
    /** "col 8", or "line 2, col 3" when the text has a line break. */
    static juce::String errorLocation (const juce::String& text, int errorPosition);

    /** The snippet menu: a submenu per category in name order, item ids the library index + 1. */
    static juce::PopupMenu createSnippetMenu();
    /** Runs a snippet menu choice; 0 (dismissed) does nothing. */
    void applySnippet (int itemId);
    void showSnippetLibrary();

    juce::TextEditor& getCodeEditor() noexcept { return codeEditor; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getModeButton() noexcept { return modeButton; }
    juce::TextButton& getSnippetsButton() noexcept { return snippetsButton; }
    StateSelector& getStateSelector() noexcept { return stateSelector; }
    PlayheadStrip& getPlayheadStrip() noexcept { return playheadStrip; }
    /** 0 cycle, 1 transpose, 2 velocity, 3 swing. */
    juce::Slider& getKnob (int index) noexcept { return knobs[(size_t) index].slider; }
    juce::Range<int> getShownUnderline() const noexcept { return shownUnderline; }

private:
    struct Knob
    {
        juce::Label label;
        juce::Slider slider;
    };

    /** Cuts what would take the text beyond maxTextLength and tells the panel. */
    struct LengthLimit : public juce::TextEditor::InputFilter
    {
        explicit LengthLimit (LiveCodeEditorPanel& p) : panel (p) {}
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
        LiveCodeEditorPanel& panel;
    };

    void textEdited();
    void toggleMode();
    void applyCodeColours();

    StateSelector stateSelector;
    std::array<Knob, 4> knobs;
    PlayheadStrip playheadStrip { *this };
    juce::TextEditor codeEditor;
    juce::Label statusLabel;
    juce::TextButton modeButton { "Notes" }, snippetsButton { "Snippets" };
    juce::Range<int> shownUnderline;
    bool shownThinning = false; // the status says the pattern is too dense to play whole
    LengthLimit lengthLimit { *this };
    juce::String insertCut; // what the last insert lost to the length limit, for the status

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveCodeEditorPanel)
};

} // namespace kalvo
