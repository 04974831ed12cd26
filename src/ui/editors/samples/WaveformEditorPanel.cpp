/*
 * Connects the toolbar, the display and the lane strips to one node and carries their edits to the
 * project. The children ask getWaveform for the node when they need it, so none of them holds a
 * pointer that setNode would have to replace. An edit changes the node first, with region and
 * length writes under the graph lock, then has the project update clips or wiring, and reports
 * last. Region and lane edits end in regionEdited and laneChanged, which pass different flags to
 * report.
 */
#include "ui/editors/samples/WaveformEditorPanel.h"

#include "audio/samples/TapewalkPlugin.h"
#include "composition/io/MidiExporter.h"
#include "composition/sampling/Waveform.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/project/KalvoProject.h"
#include "ui/FileDialogs.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/samples/SampleSourcePanelSupport.h"
#include "ui/editors/samples/WaveformRegionExport.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
constexpr int modeButtonWidth = 60;
} // namespace

WaveformEditorPanel::WaveformEditorPanel (CompositionNode* node) : SampleSourceEditorPanel (node, true)
{
    // Capturing this is fine for the display's and strips' callbacks, because the panel owns those
    // components and they end with it.
    display.nodeSource = [this] { return getWaveform(); };
    display.onRegionEdited = [this] { regionEdited(); };
    addAndMakeVisible (display);

    // Has to come before refreshModeButtons, which uses the stretch and routing buttons that are
    // null until they are built here.
    buildToolbar();
    addAndMakeVisible (toolbar);

    setupWavButton ("Save WAV");
    wavButton.onClick = [this] { showSaveWavDialog(); };

    for (size_t i = 0; i < laneStrips.size(); ++i)
    {
        // All strips must exist before refreshModeButtons and resized run, since both dereference
        // every entry without a check.
        laneStrips[i] = std::make_unique<WaveLaneControlStrip> ((int) i);
        laneStrips[i]->nodeSource = [this] { return getWaveform(); };
        laneStrips[i]->onChange = [this] { laneChanged(); };
        addAndMakeVisible (*laneStrips[i]);
    }

    addScrubControls (*scrubButton, display.onScrub, display.scrubPosition);
    refreshModeButtons();
}

WaveformEditorPanel::~WaveformEditorPanel() = default;

void WaveformEditorPanel::buildToolbar()
{
    auto& load = toolbar.addButton ("Load File", "Load an audio file from disk", [this] { showLoadFileDialog(); });
    load.setTitle ("Load Audio File");
    addLibraryButtons ("Random wave from the library");
    toolbar.addSeparator();
    toolbar.addButton ("Reset", "Reset the loop region", [this] { resetRegions(); });
    toolbar.addButton ("/2", "Halve the loop length", [this] { halveLength(); }).setTitle ("Halve Duration");
    toolbar.addButton ("x2", "Double the loop length", [this] { doubleLength(); }).setTitle ("Double Duration");
    // The pointer is kept because the text changes with the node; "Repitch" is only the label
    // until refreshModeButtons runs with a node.
    stretchButton = &toolbar.addButton (
        "Repitch", "Repitch playback to the project tempo", [this] { toggleStretch(); }, modeButtonWidth);
    stretchButton->setTitle ("Stretch Mode");
    toolbar.addSeparator();
    routingButton = &toolbar.addButton (
        "Merged", "Toggle merged or per-lane output routing", [this] { toggleRouting(); }, modeButtonWidth);
    routingButton->setTitle ("Toggle Routing View");
    toolbar.addButton ("To Slicer", "Send this audio to a Slicer node", [this] { convertToSlicer(); })
        .setTitle ("Convert to Slicer");
    addScrubButton();
}

bool WaveformEditorPanel::canScrub() const
{
    const auto* w = getWaveform();
    // A node that still names a file which is no longer on disk can't be scrubbed.
    return w != nullptr && w->audioFile.existsAsFile();
}

// Null means there is no Waveform to edit, and callers have to check for it.
Waveform* WaveformEditorPanel::getWaveform() const { return kindCast<Waveform> (getNode()); }

void WaveformEditorPanel::setNode (CompositionNode* node)
{
    // The base class goes first, so that the display and the buttons find the new node through
    // getWaveform.
    NodeEditorPanel::setNode (node);
    display.nodeChanged();

    if (getWaveform() != nullptr)
        refreshModeButtons();
}

//==============================================================================
void WaveformEditorPanel::rewireNode()
{
    if (auto* w = getWaveform(); w != nullptr && project != nullptr)
    {
        // The old tracks go before new ones are wired up, and the routing comes last because it
        // applies to the tracks just made.
        project->removeWaveformTracks (*w);
        project->wireUpWaveform (w);
        project->updateWaveformRouting (w);
    }
}

void WaveformEditorPanel::nodeReloaded()
{
    display.nodeChanged();
    refreshModeButtons();
}

bool WaveformEditorPanel::loadFile (const juce::File& file)
{
    // The loader holds file by reference, so reloadFile has to run it before this method returns.
    // The loader's result tells whether the node took the file, and error receives the reason if
    // not.
    return reloadFile (file, "Loaded audio: ",
                       [&file] (SampleSourceNode& node, juce::String& error)
                       {
                           auto* w = kindCast<Waveform> (&node);
                           return w != nullptr && w->loadAudioFile (file, &error);
                       });
}

void WaveformEditorPanel::loadLibraryWave (int itemId) { reloadLibraryWave (itemId, true); }

void WaveformEditorPanel::showLoadFileDialog()
{
    SampleSourceEditorPanel::showLoadFileDialog (samplepanel::audioPatterns);
}

void WaveformEditorPanel::showSaveWavDialog()
{
    const auto* w = getWaveform();

    if (w == nullptr || ! w->audioFile.existsAsFile())
        return;

    // A node without a name is offered as "export.wav".
    const auto suggested = (w->name.isEmpty() ? juce::String ("export") : w->name) + ".wav";
    dialogs::launchSaveDialog ("Save WAV File",
                               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (suggested),
                               "*.wav",
                               [safe = juce::WeakReference<WaveformEditorPanel> (this)] (const juce::File& target)
                               {
                                   // The panel may be deleted while the dialog is open, hence the
                                   // weak reference. An empty target means that no file was
                                   // chosen.
                                   if (safe == nullptr || target == juce::File())
                                       return;

                                   // The node is looked up again when the dialog ends. If the
                                   // panel shows another node by then, the region of that node is
                                   // written.
                                   const auto* node = safe->getWaveform();
                                   const auto written = node != nullptr && writeRegionAsWav (*node, target);
                                   safe->status (written ? "Saved WAV: " + target.getFileName()
                                                         : "Could not save WAV: " + target.getFullPathName());
                               });
}

//==============================================================================
void WaveformEditorPanel::resetRegions()
{
    auto* w = getWaveform();

    if (w == nullptr)
        return;

    {
        // The lock has its own block, so it is released before the project updates the clips. All
        // four values change under one lock, so the clock thread can't see a half-reset region.
        const CompositionNode::ScopedGraphLock lock (*w);
        w->sampleStart = 0.0;
        w->sampleEnd = -1.0;
        w->loopStart = 0.0;
        w->loopEnd = -1.0;
    }

    if (project != nullptr)
        project->updateWaveformClips (w);

    display.repaint();
    report (true);
}

void WaveformEditorPanel::halveLength()
{
    if (auto* w = getWaveform())
    {
        {
            const CompositionNode::ScopedGraphLock lock (*w);
            // The length never drops below one beat: 3 becomes 1.5, then 1, and stays there.
            // Doubling undoes a halving only above that floor, as 1.5 halves to 1 and doubles to
            // 2.
            w->length = std::max (w->length * 0.5, 1.0);
        }
        regionEdited();
    }
}

void WaveformEditorPanel::doubleLength()
{
    if (auto* w = getWaveform())
    {
        {
            const CompositionNode::ScopedGraphLock lock (*w);
            w->length *= 2.0;
        }
        // Called after the lock's block has ended, as in halveLength.
        regionEdited();
    }
}

void WaveformEditorPanel::toggleStretch()
{
    if (auto* w = getWaveform())
    {
        // Any value other than 1 counts as repitch and switches to 1, matching the test in
        // refreshModeButtons.
        w->timeStretchMode = w->timeStretchMode == 1 ? 0 : 1;
        refreshModeButtons();
        regionEdited();
    }
}

void WaveformEditorPanel::toggleRouting()
{
    if (auto* w = getWaveform())
    {
        // Any value other than 0 counts as per-lane, so a toggle from 2 gives 0, not 1.
        w->outputRouting = w->outputRouting != 0 ? 0 : 1;
        refreshModeButtons();
        // Runs before the rewiring, which affects the tracks this panel may be using.
        releaseTracks();

        if (actions != nullptr)
        {
            // The node is rewired before the two notifications, so whoever receives them finds the
            // new tracks and outputs. Without actions the panel wires the node through the project
            // itself.
            actions->rewireWaveform (w->getId());
            actions->nodeTracksRebuilt (w->getId());
            actions->nodeOutputsChanged (w->getId());
        }
        else if (project != nullptr)
        {
            project->wireUpWaveform (w);
            project->updateWaveformRouting (w);
        }

        report (true);
    }
}

void WaveformEditorPanel::convertToSlicer()
{
    // Only the file is handed over; the regions and lane settings stay with this node.
    if (const auto* w = getWaveform(); w != nullptr && w->audioFile.existsAsFile() && actions != nullptr)
        actions->convertToSlicer (w->audioFile);
}

void WaveformEditorPanel::refreshModeButtons()
{
    const auto* w = getWaveform();

    if (w == nullptr)
        return;

    routingButton->setButtonText (w->outputRouting != 0 ? "Per-Lane" : "Merged");
    stretchButton->setButtonText (w->timeStretchMode == 1 ? "Stretch" : "Repitch");

    // The strips read the node without notification, so this refresh doesn't come back through
    // laneChanged as an edit.
    for (auto& strip : laneStrips)
        strip->refreshFromNode();
}

/** A finished edit of the regions or the length: the lanes' clips follow, one undo step. */
void WaveformEditorPanel::regionEdited()
{
    // Without a project the clip update is skipped, but the edit is still drawn and reported.
    if (auto* w = getWaveform(); w != nullptr && project != nullptr)
        project->updateWaveformClips (w);

    display.repaint();
    report (true);
}

void WaveformEditorPanel::laneChanged()
{
    if (auto* w = getWaveform(); w != nullptr && project != nullptr)
        project->updateWaveformClips (w);

    // Passes false where regionEdited passes true, so lane edits must not be sent through
    // regionEdited.
    report (false);
    display.repaint();
}

//==============================================================================
int WaveformEditorPanel::getPreferredHeight() const
{
    // Before the first layout the width is 0, and 1200 stands in for it, which selects the wide
    // layout unless scrub mode is on.
    const auto width = getWidth() > 0 ? getWidth() : 1200;
    const auto wide = width >= wideWidth && ! scrubMode;
    // The toolbar wraps by width, so its height is asked for the space it will get: 1200 wide
    // leaves 992, while 900 leaves 868. The floor of 200 covers very narrow panels.
    const auto toolbarHeight = toolbar.getHeightForWidth (std::max (width - 32 - (wide ? 176 : 0), 200));
    return wide ? std::max (toolbarHeight, rowHeight) + 388 : toolbarHeight + 426;
}

void WaveformEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    // The narrow layout is chosen by the same test as in getPreferredHeight, written the other way
    // round. Both must change together, or the height asked for won't fit the layout.
    samplepanel::layoutToolbarAndButtons (area, toolbar, recordButton, wavButton,
                                          scrubMode ? &scrubWindowSlider : nullptr, getWidth() < wideWidth || scrubMode,
                                          buttonRowWidth, rowHeight);
    // The lanes take their space before the display does. With only 80 px left, the strips get 32,
    // 32, 16 and 0, and the display gets nothing.
    auto lanes = area.removeFromBottom (std::min (laneHeight * (int) laneStrips.size(), area.getHeight()));

    for (auto& strip : laneStrips)
        strip->setBounds (lanes.removeFromTop (std::min (laneHeight, lanes.getHeight())));

    area.removeFromBottom (std::min (16, area.getHeight()));
    display.setBounds (area);
}

} // namespace kalvo
