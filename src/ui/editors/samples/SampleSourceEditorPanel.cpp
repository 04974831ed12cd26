/*
 * Carries what the sample editors share: swapping a node's audio, library and file loading, the
 * scrub mode, WAV export, file drops and hold-to-record. New audio goes through reload, which
 * stops the project, loads, has the old tracks released, lets the subclass rewire, and reports one
 * committed change at the end. Subclasses supply the loading itself through loadFile and
 * loadLibraryWave, usually built on reloadFile and reloadLibraryWave. Scrub mode adds a plug-in to
 * the node for as long as it is on, and its take comes back through the same loadFile path.
 */
#include "ui/editors/samples/SampleSourceEditorPanel.h"

#include "audio/samples/TapewalkPlugin.h"
#include "composition/io/MidiExporter.h"
#include "composition/sampling/SampleSourceNode.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/project/KalvoProject.h"
#include "ui/FileDialogs.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/samples/SampleSourcePanelSupport.h"

#include <random>

namespace kalvo
{

SampleSourceEditorPanel::SampleSourceEditorPanel (CompositionNode* node, bool withRecordButton) : NodeEditorPanel (node)
{
    if (withRecordButton)
    {
        samplepanel::setupRecordButton (recordButton);
        // The button's presses reach mouseDown and mouseUp of this panel through this listener,
        // which is how holding it records.
        recordButton.addMouseListener (this, false);
        addAndMakeVisible (recordButton);
    }
}

SampleSourceEditorPanel::~SampleSourceEditorPanel()
{
    recordButton.removeMouseListener (this);

    // Leaving without Done drops the scrubber and any take.
    if (scrubMode && project != nullptr && getNode() != nullptr)
        project->removeTapewalkPlugin (getNode());
}

SampleSourceNode* SampleSourceEditorPanel::getSampleNode() const { return kindCast<SampleSourceNode> (getNode()); }

void SampleSourceEditorPanel::releaseTracks()
{
    // Whoever holds on to the node's tracks has to let go here, before rewireNode replaces them.
    if (onBeforeReload)
        onBeforeReload();

    if (actions != nullptr)
        actions->releaseNodeTracks (getNodeId());
}

void SampleSourceEditorPanel::report (bool commit)
{
    if (onNodeChanged)
        onNodeChanged (commit);
}

void SampleSourceEditorPanel::status (const juce::String& text)
{
    if (onStatusMessage)
        onStatusMessage (text);
}

//==============================================================================
bool SampleSourceEditorPanel::reload (const std::function<bool (SampleSourceNode&)>& load)
{
    // The steps below depend on their order. The load callback runs first, while the old tracks
    // are still in place, so a failure can return without anything to rebuild.
    auto* node = getSampleNode();

    if (node == nullptr)
        return false;

    // Clock and audio threads stay off the tracks that are about to go.
    const auto wasPlaying = project != nullptr && project->isPlaying();

    if (project != nullptr)
        project->stop();

    // On failure neither the tracks nor the undo history are touched, and playback goes on if it
    // was running.
    if (! load (*node))
    {
        if (wasPlaying && project != nullptr)
            project->play();
        return false;
    }

    releaseTracks();
    // The subclass builds the new tracks between the release and the notice that they are rebuilt,
    // so nobody is told of tracks that do not exist yet.
    rewireNode();

    if (actions != nullptr)
        actions->nodeTracksRebuilt (getNodeId());

    refreshTitle();
    nodeReloaded();

    // Playback starts again only after the new tracks and the panel are in place.
    if (wasPlaying && project != nullptr)
        project->play();

    // Reported last, so the undo step holds the finished state, including whatever the load
    // callback changed in the node.
    report (true);
    return true;
}

bool SampleSourceEditorPanel::reloadFile (const juce::File& file, const juce::String& successText,
                                          const std::function<bool (SampleSourceNode&, juce::String&)>& load)
{
    juce::String error;
    // reload runs the callback before it returns, so error is already filled in when the message
    // below is put together.
    const auto loaded = reload ([&] (SampleSourceNode& node) { return load (node, error); });

    // Without a sample node nothing was tried, so no message is shown.
    if (loaded)
        status (successText + file.getFileNameWithoutExtension());
    else if (getSampleNode() != nullptr)
        status ("Could not load " + file.getFileName() + ": " + (error.isNotEmpty() ? error : "no usable audio"));

    return loaded;
}

bool SampleSourceEditorPanel::reloadLibraryWave (int itemId, bool rename,
                                                 const std::function<void (SampleSourceNode&)>& after)
{
    const auto& library = getWaveLibrary();

    // Item ids count from 1: with 40 waves, 1 to 40 are valid and id 1 is library[0]. Zero, which
    // a JUCE menu returns when it is dismissed, is turned away here.
    if (itemId < 1 || itemId > (int) library.size())
        return false;

    const auto& entry = library[(size_t) itemId - 1];
    return reload (
        [&] (SampleSourceNode& node)
        {
            // A copy taken before the load, so the node's own name can be put back when the wave's
            // name is not wanted.
            const auto name = node.name;

            // A wave that cannot be read changes nothing: the node keeps its audio, name and wave.
            if (! node.loadLibraryWave (entry))
            {
                status ("Could not load " + entry.displayName + ": the library wave cannot be read");
                return false;
            }

            node.presetWaveId = entry.id;
            node.setName (rename ? entry.displayName : name);

            if (node.changeCounter != nullptr)
                node.changeCounter->fetch_add (1);

            // Runs inside the load callback, before the rewiring and the report, so its edits
            // belong to the same undo step as the wave.
            if (after)
                after (node);
            return true;
        });
}

void SampleSourceEditorPanel::showLoadFileDialog (const juce::String& patterns)
{
    dialogs::launchOpenDialog (
        "Load Audio File", {}, patterns,
        [safe = juce::Component::SafePointer<SampleSourceEditorPanel> (this)] (const dialogs::PickedFile& picked)
        {
            if (safe != nullptr)
                safe->loadFile (picked.file);
        });
}

void SampleSourceEditorPanel::loadRandomLibraryWave()
{
    // One generator for all panels, seeded on first use.
    static std::mt19937 random { std::random_device {}() };
    loadLibraryWave (samplepanel::randomLibraryItem (random));
}

void SampleSourceEditorPanel::addLibraryButtons (const juce::String& randomTip)
{
    libraryButton = &toolbar.addButton ("Wave Library", "Load a sample from the built-in wave library",
                                        [this] { showWaveLibraryMenu(); });
    // Downloading from the web is not offered: the button stays, disabled, and says so.
    downloadButton = &toolbar.addButton (
        "YT", "Downloading audio from a web link is not available: Kalvo makes no downloads from the web", [] {});
    downloadButton->setTitle ("Download from URL");
    downloadButton->setEnabled (false);
    toolbar.addRandomizeButton ([this] { loadRandomLibraryWave(); }, randomTip);
}

void SampleSourceEditorPanel::addScrubButton()
{
    scrubButton = &toolbar.addButton ("Tapewalk", "Scrub the waveform with the mouse", [this] { toggleScrubMode(); });
    scrubButton->setTitle ("Tapewalk Audio Scrubber");
}

void SampleSourceEditorPanel::showWaveLibraryMenu()
{
    // The menu opens at the button when there is one; its answer can also come after the panel has
    // gone, hence the SafePointer.
    samplepanel::showWaveLibraryMenu (libraryButton,
                                      [safe = juce::Component::SafePointer<SampleSourceEditorPanel> (this)] (int id)
                                      {
                                          if (safe != nullptr)
                                              safe->loadLibraryWave (id);
                                      });
}

//==============================================================================
void SampleSourceEditorPanel::addScrubControls (juce::TextButton& button,
                                                std::function<void (double, double, bool)>& onScrub,
                                                std::function<float()>& scrubPosition)
{
    // For a panel that brings its own button instead of calling addScrubButton. Both callbacks
    // capture this panel, so their owner must not call them after the panel is destroyed.
    scrubButton = &button;
    samplepanel::setupScrubWindowSlider (scrubWindowSlider, [this] { return findScrubber(); });
    // Added hidden; toggleScrubMode shows it while the mode is on.
    addChildComponent (scrubWindowSlider);
    onScrub = [this] (double position, double height, bool down)
    { samplepanel::scrubTo (findScrubber(), position, height, down); };
    scrubPosition = [this]
    {
        // Looked up on each call because the plug-in exists only during scrub mode; without it the
        // position reads 0.
        const auto* scrubber = findScrubber();
        return scrubber != nullptr ? scrubber->playhead.load (std::memory_order_relaxed) : 0.0f;
    };
}

TapewalkPlugin* SampleSourceEditorPanel::findScrubber() const { return samplepanel::findScrubber (project, getNode()); }

void SampleSourceEditorPanel::toggleScrubMode()
{
    auto* node = getSampleNode();

    // Turning the mode on needs a sample node, a project and the subclass's consent. Turning it
    // off needs none of them, so the mode can still be left after the node has gone.
    if (! scrubMode)
    {
        if (node == nullptr || project == nullptr || ! canScrub())
            return;

        scrubMode = true;
        showScrubMode (true);
        // The project gives the scrubber the node's audio and a fresh take; the window is the panel's.
        project->ensureTapewalkPlugin (node);

        // Set after the plug-in has been ensured, as there may be nothing to receive the value
        // before that.
        if (auto* scrubber = findScrubber())
            scrubber->grainLengthMs.store ((float) scrubWindowSlider.getValue(), std::memory_order_relaxed);
    }
    else
    {
        // The take is held by the scrubber, so it has to be written out before the plug-in is
        // removed below. A record position of 0 means nothing was recorded, and the node keeps its
        // audio.
        if (auto* scrubber = findScrubber(); scrubber != nullptr && scrubber->getRecordPosition() > 0)
            commitScrubTake();

        scrubMode = false;
        showScrubMode (false);

        if (project != nullptr && getNode() != nullptr)
            project->removeTapewalkPlugin (getNode());
    }

    if (scrubButton != nullptr)
        samplepanel::showScrubButtonActive (*scrubButton, scrubMode);

    scrubWindowSlider.setVisible (scrubMode);
    // The slider has just appeared or gone without a change in the panel's size, so the layout is
    // run by hand before the owner is told.
    resized();

    if (onLayoutChanged)
        onLayoutChanged();
}

bool SampleSourceEditorPanel::commitScrubTake()
{
    auto* scrubber = findScrubber();

    if (scrubber == nullptr || getSampleNode() == nullptr)
        return false;

    // An empty File means no take was written. Otherwise it is loaded like a file the user picked,
    // with its own undo step and status message.
    const auto file = samplepanel::writeScrubTake (*scrubber);
    return file != juce::File() && loadFile (file);
}

//==============================================================================
void SampleSourceEditorPanel::setupWavButton (const juce::String& title)
{
    wavButton.setTooltip ("Click to save WAV; drag to a DAW or Finder to export the audio");
    wavButton.setTitle (title);
    // Asked on each export, so it follows the node's present audio file and name and not those
    // from when the button was set up.
    wavButton.fileProvider = [this]
    {
        const auto* node = getSampleNode();
        return node != nullptr ? MidiExporter::makeAudioExportFile (node->audioFile, node->name) : juce::File();
    };
    addAndMakeVisible (wavButton);
}

void SampleSourceEditorPanel::showSaveWholeFileDialog()
{
    const auto* node = getSampleNode();

    if (node == nullptr || ! node->audioFile.existsAsFile())
        return;

    const auto suggested = (node->name.isEmpty() ? juce::String ("audio") : node->name) + ".wav";
    dialogs::launchSaveDialog (
        "Save WAV File", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (suggested),
        "*.wav",
        [safe = juce::Component::SafePointer<SampleSourceEditorPanel> (this)] (const juce::File& chosen)
        {
            if (safe == nullptr || chosen == juce::File())
                return;

            // "kick" and "kick.aif" both become "kick.wav", since withFileExtension replaces an
            // ending that is there; "kick.WAV" stays, as the check ignores case.
            const auto target = chosen.hasFileExtension (".wav") ? chosen : chosen.withFileExtension (".wav");
            // Looked up again because the node may have gone while the dialog was open; that is
            // then reported as a failed save.
            const auto* source = safe->getSampleNode();
            const auto written = source != nullptr && MidiExporter::writeAudioFileAsWav (source->audioFile, target);
            safe->status (written ? "Saved WAV: " + target.getFileName()
                                  : "Could not save WAV: " + target.getFullPathName());
        });
}

void SampleSourceEditorPanel::setRecordingActive (bool active)
{
    samplepanel::showRecordingActive (recordButton, active);
}

//==============================================================================
bool SampleSourceEditorPanel::acceptsFileName (const juce::String& path) const
{
    return samplepanel::isAudioFileName (path);
}

bool SampleSourceEditorPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the drag; the drop then loads the first such file and
    // ignores the others.
    return samplepanel::firstAccepted (files, [this] (const juce::String& p) { return acceptsFileName (p); })
        .isNotEmpty();
}

void SampleSourceEditorPanel::filesDropped (const juce::StringArray& files, int, int)
{
    const auto path =
        samplepanel::firstAccepted (files, [this] (const juce::String& p) { return acceptsFileName (p); });

    if (path.isNotEmpty())
        loadFile (juce::File (path));
}

void SampleSourceEditorPanel::mouseDown (const juce::MouseEvent& e)
{
    // The panel hears its own mouse events and the record button's, and eventComponent tells them
    // apart. Recording lasts from this press to the release in mouseUp.
    if (e.eventComponent == &recordButton)
    {
        if (actions != nullptr && getSampleNode() != nullptr)
            actions->setAudioRecording (getNodeId(), true);
        // Returns even when nothing could be started, so a press on the button is not handled as a
        // press on the panel.
        return;
    }

    NodeEditorPanel::mouseDown (e);
}

void SampleSourceEditorPanel::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, so recording also stops when the
    // mouse has left the button by then.
    if (e.eventComponent == &recordButton)
    {
        if (actions != nullptr && getSampleNode() != nullptr)
            actions->setAudioRecording (getNodeId(), false);
        return;
    }

    NodeEditorPanel::mouseUp (e);
}

} // namespace kalvo
