#pragma once

#include "ui/editors/samples/ThumbnailPeakCache.h"
#include "ui/editors/samples/ZoomedView.h"
#include "ui/widgets/UiFrameClock.h"
#include "ui/widgets/ZoomScrollStrip.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kalvo
{

class Slicer;

/** A Slicer node's audio with its slices: markers (every one but the first can
    be dragged; a released marker snaps to a zero crossing, always within the
    limits of SliceMarkerLimits), a press in a slice auditions it until the
    release, note-name labels, the slices the plug-in plays lit, zoom (1 to 32)
    and scroll over fractions of the audio. In scrub mode a press or drag
    reports a position and height instead.

    The node comes from nodeSource each time, so a node that is gone is simply
    not drawn. Message thread. */
class SlicerWaveformDisplay : public juce::Component, public UiFrameClock::Listener
{
public:
    static constexpr int stripHeight = 14, labelHeight = 16, frameHz = 30;
    static constexpr float grabRadius = 6.0f;
    static constexpr int minLabelWidth = 16;

    SlicerWaveformDisplay();
    ~SlicerWaveformDisplay() override;

    std::function<Slicer*()> nodeSource;
    /** A marker moved: while dragged (false) and once released and snapped (true). */
    std::function<void (bool released)> onMarkersChanged;
    std::function<void (int slice, bool on)> onSliceAudition;
    /** position 0..1 of the audio, height 0 (top) .. 1 (above the strip), button down. */
    std::function<void (double, double, bool)> onScrub;
    /** The scrubber's play position (0..1), looked up at each paint; unset for none. */
    std::function<float()> scrubPosition;

    void nodeChanged();
    void setScrubMode (bool on);
    bool isScrubMode() const noexcept { return scrubMode; }

    float getZoom() const noexcept { return view.getZoom(); }
    double getViewStart() const noexcept { return view.getStart(); }
    int getDraggedMarker() const noexcept { return draggedMarker; }
    int getAuditionedSlice() const noexcept { return auditionedSlice; }
    ZoomScrollStrip& getZoomStrip() noexcept { return zoomStrip; }

    juce::Rectangle<float> getFrame() const;
    juce::Rectangle<float> getWaveformArea() const;
    juce::Rectangle<float> getLabelStrip() const;
    double fracToX (double fraction) const;
    double xToFrac (double x) const;
    void zoomAround (float factor, double x);
    void clampView();

    /** The label of slice i: the note that plays it (48 + i), slice 0 "C2". */
    static juce::String sliceLabel (int slice);

    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    Slicer* node() const { return nodeSource ? nodeSource() : nullptr; }
    void scrubAt (juce::Point<float>, bool down);
    void moveMarker (Slicer&, std::int64_t wanted);
    /** The indices of the slices that reach into the frame. */
    juce::Range<size_t> visibleSlices (const std::vector<std::int64_t>& markers, double frames) const;
    /** The slices' tints; litOnly: only those sounding (bit i of active). */
    void paintSlices (juce::Graphics&, const std::vector<std::int64_t>& markers, double frames, std::uint64_t active,
                      bool litOnly);
    void paintMarkers (juce::Graphics&, const std::vector<std::int64_t>& markers, double frames);

    ZoomedView view;
    ZoomScrollStrip zoomStrip;
    ThumbnailPeakCache peaks;

    /** What the cached image of slices, waveform and markers shows. */
    struct LayerKey
    {
        juce::Rectangle<int> bounds;
        double start = 0.0;
        float zoom = 0.0f;
        std::uint64_t markers = 0;
        juce::int64 samplesFinished = -1, source = 0;
        std::array<juce::uint32, 4> colours {};
        float scale = 0.0f;

        bool operator== (const LayerKey&) const = default;
    };
    LayerKey layerKey;
    juce::Image layer;
    int draggedMarker = -1;
    std::int64_t markerAtPress = 0;
    int auditionedSlice = -1;
    bool scrubMode = false, scrubbing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlicerWaveformDisplay)
};

} // namespace kalvo
