#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/widgets/EditorToolbar.h"
#include "ui/widgets/FileDragButton.h"

#include <functional>

namespace kalvo
{

class SampleSourceNode;
class TapewalkPlugin;

/** What the editors of the sample sources (Waveform, Slicer, Granular) share: a
    toolbar, the "WAV" save-or-drag button, an optional hold-to-record button,
    file drops, the wave library menu and the reload of the node's audio.

    A reload stops the transport and loads; only a load that worked lets the
    window drop the node's tracks, makes them again, restarts the transport and
    reports one undo step. A file without usable audio leaves node, tracks and
    history as they were and says why in the status line. Message thread. */
class SampleSourceEditorPanel : public NodeEditorPanel, public juce::FileDragAndDropTarget
{
public:
    ~SampleSourceEditorPanel() override;

    /** Before a reload removes the node's tracks (the window lets go of them). */
    std::function<void()> onBeforeReload;

    /** False (node unchanged, status message) when the file has no usable audio. */
    virtual bool loadFile (const juce::File& file) = 0;
    /** The library entry of a menu item id (index + 1); ids outside do nothing. */
    virtual void loadLibraryWave (int itemId) = 0;
    /** A library wave drawn at random, loaded as its menu item would be. */
    void loadRandomLibraryWave();
    void showWaveLibraryMenu();
    void setRecordingActive (bool active);

    /** The Tapewalk scrubber on (needs audio and a project) or off; leaving keeps a recorded
        take as the node's audio. */
    void toggleScrubMode();
    /** The scrubber's recording becomes the node's audio; false (audio kept) when none could be written. */
    bool commitScrubTake();
    bool isScrubMode() const noexcept { return scrubMode; }
    juce::TextButton* getScrubButton() noexcept { return scrubButton; }
    juce::TextButton* getDownloadButton() noexcept { return downloadButton; }
    juce::Slider& getScrubWindowSlider() noexcept { return scrubWindowSlider; }

    EditorToolbar& getToolbar() noexcept { return toolbar; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    FileDragButton& getWavButton() noexcept { return wavButton; }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    SampleSourceEditorPanel (CompositionNode* node, bool withRecordButton);

    virtual bool acceptsFileName (const juce::String& path) const;
    /** Makes the node's tracks again (the old ones are gone or about to be replaced). */
    virtual void rewireNode() = 0;
    /** After a reload: the controls show the node again. */
    virtual void nodeReloaded() {}
    /** Whether the node has audio to scrub. */
    virtual bool canScrub() const { return false; }
    virtual void showScrubMode (bool) {}

    SampleSourceNode* getSampleNode() const;
    bool reload (const std::function<bool (SampleSourceNode&)>& load);
    /** reload with a file, and the status line: success text + the name, or why it failed. */
    bool reloadFile (const juce::File& file, const juce::String& successText,
                     const std::function<bool (SampleSourceNode&, juce::String& error)>& load);
    /** reload with a library entry, which becomes the node's wave (and, renamed, its name). */
    bool reloadLibraryWave (int itemId, bool rename, const std::function<void (SampleSourceNode&)>& after = {});
    void showLoadFileDialog (const juce::String& patterns);
    /** The "WAV" button: a click saves the node's whole file, a drag exports it. */
    void setupWavButton (const juce::String& title);
    void showSaveWholeFileDialog();
    /** Views holding the node's tracks let go of them: they are about to be made again. */
    void releaseTracks();
    /** The toolbar's "Wave Library" button, the download button (there, but disabled) and
        the dice that loads a random library wave (randomTip: its tooltip). */
    void addLibraryButtons (const juce::String& randomTip);
    /** The toolbar's "Tapewalk" button (scrubButton). */
    void addScrubButton();
    /** The "Tapewalk" toolbar button, the window slider and the display's scrub hooks. */
    void addScrubControls (juce::TextButton& button, std::function<void (double, double, bool)>& onScrub,
                           std::function<float()>& scrubPosition);
    TapewalkPlugin* findScrubber() const;
    void report (bool commit);
    void status (const juce::String& text);

    EditorToolbar toolbar;
    juce::TextButton* libraryButton = nullptr;
    juce::TextButton* downloadButton = nullptr;
    FileDragButton wavButton { "WAV" };
    juce::TextButton recordButton;
    juce::TextButton* scrubButton = nullptr;
    juce::Slider scrubWindowSlider;
    bool scrubMode = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSourceEditorPanel)
};

} // namespace kalvo
