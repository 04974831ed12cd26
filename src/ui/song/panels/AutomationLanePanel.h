#pragma once

#include "composition/modulation/AutomationSource.h"
#include "ui/widgets/ZoomScrollStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kalvo
{

class KalvoProject;

/** Shows and edits the breakpoint curve of one automation source: beats across,
    values -1..1 upward, drawn as the source interpolates it. A tool row ("Rec",
    "Clear", a button that opens a larger editor window, the interpolation
    chooser), the plot, and a zoom-and-scroll strip at the bottom.

    The panel keeps a weak reference to its source and does nothing once the
    source is gone; it never keeps a copy of the points between paints, so two
    panels on one source see each other's edits. Message thread only. */
class AutomationLanePanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerHz = 15;
    static constexpr float hitRadius = 6.0f;
    static constexpr double strokeStepBeats = 0.1;
    static constexpr float strokeTolerance = 0.02f;
    static constexpr float minZoom = 1.0f, maxZoom = 16.0f;
    static constexpr double minContentBeats = 32.0;

    explicit AutomationLanePanel (AutomationSource* source);
    ~AutomationLanePanel() override;

    /** After a finished edit of the curve, its interpolation or its recording (one undo step). */
    std::function<void()> onEdited;

    /** The project whose transport and sections the panel follows (playhead, "Rec" state, section
        markers, the length of the arrangement); may be null. */
    void setProject (KalvoProject* project);
    KalvoProject* getProject() const noexcept { return project; }

    struct SectionMarker
    {
        double beat;
        juce::String name;
    };
    /** Where the project's sections start: the song's sections while song mode is on, else those of the
        enabled scene arrangement; none without a project. */
    std::vector<SectionMarker> getSectionMarkers() const;
    /** The length in beats of what the markers come from; 0 without sections. */
    double getArrangementBeats() const;

    /** Opens a second editor on the same source in a window of its own. */
    void openInWindow();

    /** Content length from the source's points and the project's arrangement, then the visible range. */
    void recomputeContentLength();
    void updateVisibleRange();
    void zoomAround (float factor, float x);

    //==============================================================================
    juce::Rectangle<float> getPlotBounds() const;
    float beatToX (double beat) const;
    double xToBeat (float x) const;
    float valueToY (float value) const;
    float yToValue (float y) const;

    double getViewStart() const noexcept { return viewStart; }
    double getViewEnd() const noexcept { return viewEnd; }
    double getContentLength() const noexcept { return contentLength; }
    float getZoom() const noexcept { return zoom; }
    int getDraggedPoint() const noexcept { return draggedPoint; }
    bool isDrawing() const noexcept { return drawing; }
    AutomationSource* getSource() const noexcept { return source.get(); }

    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getWindowButton() noexcept { return windowButton; }
    juce::ComboBox& getInterpolationBox() noexcept { return interpolationBox; }
    ZoomScrollStrip& getZoomStrip() noexcept { return zoomStrip; }

    /** One tick of the 15 Hz timer. */
    void refreshTick();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void timerCallback() override { refreshTick(); }
    int findPointNear (juce::Point<float> position) const;
    void paintSectionMarkers (juce::Graphics&, juce::Rectangle<float> plot);
    void paintCurve (juce::Graphics&, const std::vector<AutomationSource::Breakpoint>&, juce::Rectangle<float> plot);
    void reportEdit();

    juce::WeakReference<AutomationSource> source;
    KalvoProject* project = nullptr;
    juce::TextButton recordButton { "Rec" }, clearButton { "Clear" }, windowButton;
    juce::ComboBox interpolationBox;
    int draggedPoint = -1;
    bool drawing = false, editedInGesture = false;
    double lastDrawnBeat = -1.0;
    double arrangementBeats = 0.0;
    double viewStart = 0.0, viewEnd = minContentBeats, contentLength = minContentBeats;
    float zoom = 1.0f;
    float bottomValue = -1.0f, topValue = 1.0f;
    ZoomScrollStrip zoomStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationLanePanel)
};

} // namespace kalvo
