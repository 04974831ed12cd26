#pragma once

#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class KalvoProject;
struct ArrangementSection;

namespace song
{
struct SongSection;
}

/** The strip in the transport bar that shows the project's arrangement at a
    glance: the song's sections when the song has any, else the sections of the
    scene arrangement, with the playhead. "Arr" switches song mode (or the scene
    arrangement) on and off; "..." opens the song view.

    It reads the project on every paint and frame and keeps only its scroll
    offset, its zoom and the section it last saw playing. Message thread. */
class ArrangementPanel : public juce::Component, private UiFrameClock::Listener
{
public:
    static constexpr int frameHz = 15;
    static constexpr float minPixelsPerBar = 4.0f, maxPixelsPerBar = 80.0f;

    explicit ArrangementPanel (KalvoProject* project);
    ~ArrangementPanel() override;

    /** Opens the song view (the owner does nothing when it is open already). */
    std::function<void()> onOpenView;

    /** The toggle follows song mode or the scene arrangement's flag; then a repaint. */
    void refreshSongModeState();
    /** Back to the start (a cleared project). */
    void resetScroll();

    juce::Rectangle<int> getOverviewBounds() const;
    /** The length shown, in bars: the song's content, else the scene arrangement's. */
    double getLengthInBars() const;
    void clampScroll();

    /** Where a song section is drawn in the overview. */
    static juce::Rectangle<float> songSectionBounds (const song::SongSection&, int beatsPerBar, float pixelsPerBar,
                                                     float scrollOffset, juce::Rectangle<int> overview);
    /** "Verse [3] ×3": the name, the scene counted from 1, the repeats above one. */
    static juce::String sectionLabel (const ArrangementSection&);

    float getScrollOffset() const noexcept { return scrollOffset; }
    float getPixelsPerBar() const noexcept { return pixelsPerBar; }
    void setScrollOffset (float offset);
    juce::TextButton& getEnableToggle() noexcept { return enableToggle; }
    juce::TextButton& getOpenButton() noexcept { return openButton; }

    /** One frame, as the UI frame clock runs it while the panel shows. */
    void frameTick() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }
    bool hasSongSections() const;
    bool isArrangementActive() const;
    void enableToggled();
    void openView();
    void paintSongSections (juce::Graphics&, juce::Rectangle<int> overview);
    void paintArrangementSections (juce::Graphics&, juce::Rectangle<int> overview);

    KalvoProject* project = nullptr;
    juce::TextButton enableToggle { "Arr" }, openButton { "..." };
    float scrollOffset = 0.0f;
    float pixelsPerBar = 30.0f;
    int shownSectionIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementPanel)
};

} // namespace kalvo
