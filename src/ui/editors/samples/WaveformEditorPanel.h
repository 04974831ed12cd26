#pragma once

#include "ui/editors/samples/SampleSourceEditorPanel.h"
#include "ui/editors/samples/WaveLaneControlStrip.h"
#include "ui/editors/samples/WaveformDisplay.h"

#include <array>
#include <memory>

namespace kalvo
{

class TapewalkPlugin;
class Waveform;

/** The editor of a Waveform node: load audio (dialog, drop, the wave library or
    a random library wave), reset the regions, halve or double the length,
    stretch or repitch, merged or per-lane output, To Slicer, save or drag out
    the playing region as WAV, hold-to-record, the waveform display with its
    regions and four lane strips.

    Every reload pauses the transport, calls onBeforeReload, makes the node's
    tracks again and reports one undo step; a file without usable audio
    changes nothing and says why in the status line. Message thread. */
class WaveformEditorPanel : public SampleSourceEditorPanel
{
public:
    static constexpr int wideWidth = 1000, buttonRowWidth = 160, laneHeight = 32, rowHeight = 30;

    explicit WaveformEditorPanel (CompositionNode* node);
    ~WaveformEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;

    bool loadFile (const juce::File& file) override;
    void loadLibraryWave (int itemId) override;
    void showLoadFileDialog();
    void showSaveWavDialog();
    void resetRegions();
    void halveLength();
    void doubleLength();
    void toggleStretch();
    void toggleRouting();
    void convertToSlicer();
    void refreshModeButtons();

    Waveform* getWaveform() const;
    WaveformDisplay& getDisplay() noexcept { return display; }
    WaveLaneControlStrip& getLaneStrip (int lane) noexcept { return *laneStrips[(size_t) lane]; }
    juce::TextButton* getStretchButton() noexcept { return stretchButton; }
    juce::TextButton* getRoutingButton() noexcept { return routingButton; }

    void resized() override;

private:
    void rewireNode() override;
    void nodeReloaded() override;
    bool canScrub() const override;
    void showScrubMode (bool on) override { display.setScrubMode (on); }
    void regionEdited();
    void laneChanged();
    void buildToolbar();

    WaveformDisplay display;
    juce::TextButton *stretchButton = nullptr, *routingButton = nullptr;
    std::array<std::unique_ptr<WaveLaneControlStrip>, 4> laneStrips;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformEditorPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformEditorPanel)
};

} // namespace kalvo
