#pragma once

#include "ui/editors/samples/SampleSourceEditorPanel.h"
#include "ui/editors/samples/SlicerWaveformDisplay.h"

namespace kalvo
{

class Slicer;
class TapewalkPlugin;

/** The editor of a Slicer node: load audio or a REX loop (dialog, drop, the wave
    library or a random library wave), slice at transients (with a sensitivity)
    or at straight eighths or sixteenths, drag markers and audition slices in
    the display, To Waveform, Tapewalk scrubbing, hold-to-record, and save or
    drag out the audio as WAV.

    A load pauses the transport, lets the window drop the node's track, makes it
    again and reports one undo step; a file without usable audio changes nothing
    and says why in the status line. Re-slicing only hands the plug-in the new
    slices: the track stays and the transport keeps running. Message thread. */
class SlicerEditorPanel : public SampleSourceEditorPanel
{
public:
    using SlicerWaveformDisplay = kalvo::SlicerWaveformDisplay;

    static constexpr int wideWidth = 1000, buttonRowWidth = 160, rowHeight = 30;

    explicit SlicerEditorPanel (CompositionNode* node);
    ~SlicerEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;

    /** A REX loop (".rex", ".rx2", any case) with its own slices, other audio sliced at its
        transients; false (node unchanged, status message) when it has no usable audio. */
    bool loadFile (const juce::File& file) override;
    void loadLibraryWave (int itemId) override;
    void showLoadFileDialog();
    void showSaveWavDialog();
    void detectTransients();
    /** mode 1: eighths, 2: sixteenths. */
    void sliceStraight (int mode);
    void setSensitivity (float value);
    void sendToWaveform();
    /** Plays slice (note 48 + slice on channel 1) through the node's slicer plug-in, or stops it. */
    void auditionSlice (int slice, bool on);

    Slicer* getSlicer() const;
    SlicerWaveformDisplay& getDisplay() noexcept { return display; }
    juce::Slider& getSensitivitySlider() noexcept { return sensitivitySlider; }

    static bool isRexFileName (const juce::String& path);
    static bool isAcceptedFileName (const juce::String& path);
    void resized() override;

private:
    bool acceptsFileName (const juce::String& path) const override { return isAcceptedFileName (path); }
    void rewireNode() override;
    void nodeReloaded() override;
    bool canScrub() const override;
    void showScrubMode (bool on) override { display.setScrubMode (on); }
    /** The new slices reach the plug-in; the track is left as it is. */
    template <typename Slice>
    void reslice (Slice&& slice, bool commit);
    void publishSlices();
    void buildToolbar();

    SlicerWaveformDisplay display;
    juce::Slider sensitivitySlider;
    juce::Label sensitivityLabel { {}, "Sensitivity" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlicerEditorPanel)
};

} // namespace kalvo
