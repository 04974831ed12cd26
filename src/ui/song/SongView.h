#pragma once

#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class KalvoProject;
class SongClipEditor;

/** The song workspace: a full-window timeline of the project's song with its
    sections, part lanes with clips, automation lanes, the loop and the song
    end; a library of states and scenes to place; the transport; and the
    commands on the selection. Every edit goes through the project's song
    controller and ends in a commit (revision, undo step, rebuild).

    The clip editor pane below the timeline hosts the clip editor the factory
    makes, on the first selected clip; without a factory it shows a hint.

    Ticks at 30 Hz on the UI frame clock while showing. Message thread only. */
class SongView : public juce::Component,
                 public juce::DragAndDropContainer,
                 public juce::DragAndDropTarget,
                 public juce::SettableTooltipClient,
                 private UiFrameClock::Listener
{
public:
    static constexpr int frameHz = 30;

    SongView();
    ~SongView() override;

    /** Asks the owner to close the view and show the canvas. */
    std::function<void()> onCloseRequested;
    /** After the user changed the song: true asks for an undo snapshot. */
    std::function<void (bool)> onSongChanged;
    /** Asks the owner to open the song-structure dialog. */
    std::function<void()> onGenerateRequested;
    /** Makes the clip editor the pane hosts (null: none), once it is first needed; the view
        then drives it with the selection and takes its status texts and layout changes. */
    std::function<std::unique_ptr<SongClipEditor>()> clipEditorFactory;

    void setProject (KalvoProject*);
    /** Reloads everything from the song controller. */
    void refresh();
    /** Selects an automation lane, expands every part and scrolls the lane into view. */
    void focusNode (const juce::Uuid& laneId);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;
    void visibilityChanged() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    struct Impl;
    /** The view's state and controls, for tests and benchmarks. */
    Impl& getImpl() noexcept { return *impl; }

private:
    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongView)
};

} // namespace kalvo
