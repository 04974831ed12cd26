#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/samples/WaveLaneControlStrip.h"
#include "ui/editors/samples/WaveformDisplay.h"
#include "ui/widgets/EditorToolbar.h"
#include "ui/widgets/FileDragButton.h"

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
class WaveformEditorPanel : public NodeEditorPanel, public juce::FileDragAndDropTarget
{
public:
    static constexpr int wideWidth = 1000, buttonRowWidth = 160, laneHeight = 32, rowHeight = 30;

    explicit WaveformEditorPanel (CompositionNode* node);
    ~WaveformEditorPanel() override;

    /** Before a reload removes the node's tracks (the window lets go of them). */
    std::function<void()> onBeforeReload;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;

    /** Loads the file into the node; false (node unchanged, status message) when it has no usable audio. */
    bool loadFile (const juce::File& file);
    /** The library entry of a menu item id (index + 1); ids outside do nothing. */
    void loadLibraryWave (int itemId);
    void loadRandomLibraryWave();
    void showLoadFileDialog();
    void showSaveWavDialog();
    void showWaveLibraryMenu();
    void resetRegions();
    void halveLength();
    void doubleLength();
    void toggleStretch();
    void toggleRouting();
    void convertToSlicer();
    void refreshModeButtons();
    void setRecordingActive (bool active);
    /** The scrubber on (needs audio and a project) or off; leaving keeps a recorded take as the audio. */
    void toggleScrubMode();
    /** The scrubber's recording becomes the node's audio; false (audio kept) when none could be written. */
    bool commitScrubTake();
    bool isScrubMode() const noexcept { return scrubMode; }

    Waveform* getWaveform() const;
    WaveformDisplay& getDisplay() noexcept { return display; }
    EditorToolbar& getToolbar() noexcept { return toolbar; }
    WaveLaneControlStrip& getLaneStrip (int lane) noexcept { return *laneStrips[(size_t) lane]; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    FileDragButton& getWavButton() noexcept { return wavButton; }
    juce::TextButton* getStretchButton() noexcept { return stretchButton; }
    juce::TextButton* getRoutingButton() noexcept { return routingButton; }
    juce::TextButton* getDownloadButton() noexcept { return downloadButton; }
    juce::TextButton* getScrubButton() noexcept { return scrubButton; }
    juce::Slider& getScrubWindowSlider() noexcept { return scrubWindowSlider; }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    static bool isAudioFileName (const juce::String& path);

private:
    template <typename Load>
    bool reload (Load&& load);
    void regionEdited();
    void laneChanged();
    /** Views holding the node's tracks let go of them: they are about to be made again. */
    void releaseTracks();
    void report (bool commit);
    void status (const juce::String& text);
    void buildToolbar();
    void buildScrubControls();
    /** The scrubber on the node's track, or null. */
    TapewalkPlugin* findScrubber() const;
    void scrubTo (double position, double height, bool down);

    WaveformDisplay display;
    EditorToolbar toolbar;
    juce::TextButton *libraryButton = nullptr, *downloadButton = nullptr, *stretchButton = nullptr,
                     *routingButton = nullptr, *scrubButton = nullptr;
    juce::Slider scrubWindowSlider;
    bool scrubMode = false;
    FileDragButton wavButton { "WAV" };
    juce::TextButton recordButton;
    std::array<std::unique_ptr<WaveLaneControlStrip>, 4> laneStrips;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformEditorPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformEditorPanel)
};

} // namespace kalvo
