#pragma once

#include "ui/editors/samples/ThumbnailPeakCache.h"
#include "ui/editors/samples/ZoomedView.h"
#include "ui/widgets/ZoomScrollStrip.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

namespace kalvo
{

class Waveform;

/** A Waveform node's audio over its length in beats: the sample region
    (handles below the ruler), the loop region (edited in the 14 px ruler at
    the top, snapped to quarter beats while dragged and to the nearest zero
    crossing on release), the lanes' playheads, zoom (1 to 32) and scroll
    through the strip at the bottom, the wheel and Ctrl+wheel. In scrub mode a
    press or drag reports a position and height instead.

    The node comes from nodeSource each time (the owner looks it up by id), so
    a node that is gone is simply not drawn. Region writes take the graph lock:
    the clock thread reads them. The waveform comes from the node's thumbnail,
    never from the file, so a paint costs the same for an hour of audio.
    Message thread. */
class WaveformDisplay : public juce::Component, private juce::Timer
{
public:
    enum class DragMode
    {
        none,
        loopStart,
        loopEnd,
        sampleStart,
        sampleEnd,
        scrub
    };

    static constexpr int rulerHeight = 14, stripHeight = 14, timerHz = 30;
    static constexpr float minZoom = ZoomedView::minZoom, maxZoom = ZoomedView::maxZoom;
    /** The shortest loop a drag or a press in the ruler makes, in beats. */
    static constexpr double minLoopBeats = 0.25;

    WaveformDisplay();
    ~WaveformDisplay() override;

    /** The node to show; null for none. */
    std::function<Waveform*()> nodeSource;
    std::function<void()> onRegionEdited, onSampleRegionEdited;
    /** position 0..1 of the length, height 0 (top) .. 1 (above the strip), button down. */
    std::function<void (double, double, bool)> onScrub;

    /** The node changed (or another one is shown): the view is clamped again. */
    void nodeChanged();
    void setScrubMode (bool on);
    bool isScrubMode() const noexcept { return scrubMode; }
    /** The scrubber's play position (0..1 of the audio), looked up at each paint; unset for none. */
    std::function<float()> scrubPosition;

    float getZoom() const noexcept { return view.getZoom(); }
    double getViewStart() const noexcept { return view.getStart(); }
    DragMode getDragMode() const noexcept { return dragMode; }
    ZoomScrollStrip& getZoomStrip() noexcept { return zoomStrip; }
    const std::array<double, 4>& getLanePlayheads() const noexcept { return lanePlayheads; }

    juce::Rectangle<float> getFrame() const;
    juce::Rectangle<float> getWaveformArea() const;
    double beatsToX (double beats) const;
    double xToBeats (double x) const;
    void zoomAround (float factor, double x);
    void clampView();
    /** One tick of the 30 Hz timer. */
    void tick() { timerCallback(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    static const std::array<juce::uint32, 4> laneColours;

private:
    void timerCallback() override;
    Waveform* node() const { return nodeSource ? nodeSource() : nullptr; }
    /** The beats the whole view spans (the node's length, 4 without one). */
    double totalBeats() const;
    double viewLength() const { return totalBeats() / view.getZoom(); }
    double stripTop() const;
    void scrubAt (juce::Point<float> position, bool down);
    void dragTo (Waveform&, double beats);
    void snapToZeroCrossing (Waveform&);
    void paintRegions (juce::Graphics&, const Waveform&);
    void paintPlayheads (juce::Graphics&, const Waveform&);

    std::array<double, 4> lanePlayheads {};
    ZoomedView view;
    ZoomScrollStrip zoomStrip;
    DragMode dragMode = DragMode::none;
    double valueAtPress = 0.0;
    bool scrubMode = false;

    ThumbnailPeakCache peaks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};

} // namespace kalvo
