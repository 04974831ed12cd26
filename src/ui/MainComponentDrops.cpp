/*
 * Turns files dropped on the canvas into nodes, gives existing waveforms and slicers new audio,
 * and applies presets to the selected node. A new node is loaded first, then placed on the canvas,
 * handed to the project and finally connected or grouped. A reload stops playback, loads the new
 * audio, renews the tracks and routing, and starts playback again if it was running. Refused files
 * are logged, named in the status line and explained in an error dialog.
 */
#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "composition/io/MidiImporter.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "core/presets/PresetManager.h"
#include "ui/FileDialogs.h"

namespace kalvo
{

namespace
{
// JUCE reads the semicolon as a list of alternatives and ignores case, so "Loop.RX2" matches as
// well.
bool isRexLoop (const juce::File& file) { return file.hasFileExtension (".rex;.rx2"); }

constexpr const char* midiImportMessage = "It isn't a Standard MIDI File Kalvo can read, or it has no notes in it.";
constexpr const char* audioImportMessage = "It isn't an audio file Kalvo can read.";
}

// The first three handlers receive a drop position and make a new node there; the last two receive
// the node that was hit and replace its audio.
void MainComponent::setupDropHandlers()
{
    // The canvas outlives no callback: it is owned here and goes first.
    canvas->onDroppedMidiFile = [this] (const juce::File& f, juce::Point<float> p) { importMidiFileAt (f, p); };
    canvas->onDroppedAudioFile = [this] (const juce::File& f, juce::Point<float> p) { createWaveformFromFile (f, p); };
    canvas->onDroppedRexFile = [this] (const juce::File& f, juce::Point<float> p) { createSlicerFromFile (f, p); };
    canvas->onAudioDroppedOnWaveform = [this] (const juce::File& f, CompositionNode* n) { reloadWaveformAudio (f, n); };
    canvas->onAudioDroppedOnSlicer = [this] (const juce::File& f, CompositionNode* n) { reloadSlicerAudio (f, n); };
}

// Shared by dropped waveforms and slicers, and expects a node that the project already owns.
// Imported MIDI patterns do not pass through here: they join the current group but are not
// connected to the Mixer.
void MainComponent::addDroppedNode (CompositionNode* node)
{
    // Its tracks first: the Mixer connection routes them.
    project->wireUpNodeForPlayback (node);
    assignNodeToCurrentGroup (node);
    connectToMixer (node);
    nodesConnected (node, mixerNode);
}

//==============================================================================
void MainComponent::importMidiFileAt (const juce::File& file, juce::Point<float> position)
{
    // Null is the one sign of failure. Nothing has been added to the canvas or project at that
    // point, so there is nothing to take back.
    auto pattern = MidiImporter::createPatternFromFile (file);

    if (pattern == nullptr)
    {
        KALVO_LOG_WARN ("MIDI import failed: %s", file.getFullPathName().toRawUTF8());
        setStatus ("Failed to import MIDI: " + file.getFileName());
        dialogs::showImportError (file.getFileName(), midiImportMessage);
        return;
    }

    // The drop point is stored before the component is made, so the canvas already has it when it
    // looks for free space.
    pattern->posX = position.x;
    pattern->posY = position.y;
    // The unique_ptr is empty once it has been moved into addNode, so the later steps work with
    // this plain pointer.
    auto* raw = pattern.get();
    canvas->addNodeComponentInFreeSpace (raw);

    if (project->addNode (std::move (pattern)) == nullptr)
    {
        canvas->removeNodeComponent (raw);
        setStatus ("Failed to import MIDI: " + file.getFileName());
        return;
    }

    assignNodeToCurrentGroup (raw);
    pushUndoSnapshot();
    setStatus ("Imported: " + file.getFileNameWithoutExtension());
}

void MainComponent::createWaveformFromFile (const juce::File& file, juce::Point<float> position)
{
    auto waveform = std::make_unique<Waveform>();
    // Loaded before the canvas or project knows the node, so a refused file leaves both unchanged.
    // The length test below is written as a negated "greater than" so that NaN is refused along
    // with zero and negative lengths.
    waveform->loadAudioFile (file);

    // An empty node would play nothing and look like success.
    if (waveform->numChannels <= 0 || ! (waveform->lengthInSeconds > 0.0))
    {
        KALVO_LOG_WARN ("Audio drop refused, no readable audio: %s", file.getFullPathName().toRawUTF8());
        setStatus ("Failed to load audio: " + file.getFileName());
        dialogs::showImportError (file.getFileName(), audioImportMessage);
        return;
    }

    // Has to follow the loading, because the length being fitted to the tempo is that of the
    // audio.
    waveform->snapLengthToTempo (project->getTempo());
    waveform->posX = position.x;
    waveform->posY = position.y;
    auto* raw = waveform.get();
    canvas->addNodeComponentInFreeSpace (raw);

    if (project->addNode (std::move (waveform)) == nullptr)
    {
        canvas->removeNodeComponent (raw);
        setStatus ("Failed to load audio: " + file.getFileName());
        return;
    }

    addDroppedNode (raw);
    setStatus ("Loaded audio: " + file.getFileNameWithoutExtension());
}

void MainComponent::createSlicerFromFile (const juce::File& file, juce::Point<float> position)
{
    auto slicer = std::make_unique<Slicer>();
    juce::String error;
    const auto loaded = isRexLoop (file) ? slicer->loadRexFile (file, &error) : slicer->loadAudioFile (file, &error);

    if (! loaded)
    {
        KALVO_LOG_WARN ("Slicer drop refused: %s (%s)", file.getFullPathName().toRawUTF8(), error.toRawUTF8());
        setStatus ("Failed to load audio: " + file.getFileName());
        // The loader's own reason is shown when it gives one; an empty error falls back to the
        // general message.
        dialogs::showImportError (file.getFileName(), error.isNotEmpty() ? error : juce::String (audioImportMessage));
        return;
    }

    if (! isRexLoop (file))
        slicer->applyTransientDetection();

    slicer->setName (makeUniqueNodeName ("Slicer"));
    slicer->posX = position.x;
    slicer->posY = position.y;
    auto* raw = slicer.get();
    canvas->addNodeComponentInFreeSpace (raw);

    if (project->addNode (std::move (slicer)) == nullptr)
    {
        canvas->removeNodeComponent (raw);
        setStatus ("Failed to load audio: " + file.getFileName());
        return;
    }

    addDroppedNode (raw);
    setStatus ("Loaded slicer audio: " + file.getFileNameWithoutExtension());
}

//==============================================================================
void MainComponent::reloadWaveformAudio (const juce::File& file, CompositionNode* node)
{
    auto* waveform = dynamic_cast<Waveform*> (node);

    // The cast gives null for a null node as well as for another type, so node can be dereferenced
    // in the second test. That test makes sure the project holds this very node.
    if (waveform == nullptr || project->findNode (node->getId()) != node)
        return;

    // Clock and audio threads stay off the tracks that are about to go.
    const auto wasPlaying = project->isPlaying();
    // The playing state is read first, because it is lost after stop(). Both ways out from here,
    // success and reportFailedReload, start playback again if it was running.
    project->stop();

    // A file without usable audio leaves the node, its tracks and the history as they were.
    if (! waveform->loadAudioFile (file))
    {
        reportFailedReload (file, wasPlaying);
        return;
    }

    // The old tracks go first, then the length is fitted to the tempo, so the new tracks are wired
    // with the final length. Routing comes last because it needs those tracks.
    project->removeWaveformTracks (*waveform);
    waveform->snapLengthToTempo (project->getTempo());
    project->wireUpWaveform (waveform);
    project->updateWaveformRouting (waveform);

    if (wasPlaying)
        project->play();

    // The component was made for the previous audio and has to read the node again.
    if (auto* component = canvas->findNodeComponent (node))
        component->refreshFromNode();

    pushUndoSnapshot();
    setStatus ("Reloaded audio: " + file.getFileNameWithoutExtension());
}

void MainComponent::reloadSlicerAudio (const juce::File& file, CompositionNode* node)
{
    // Follows the same course as reloadWaveformAudio, with the same checks and the same handling
    // of playback, but passes the loader's reason on when it fails.
    auto* slicer = dynamic_cast<Slicer*> (node);

    if (slicer == nullptr || project->findNode (node->getId()) != node)
        return;

    const auto wasPlaying = project->isPlaying();
    project->stop();

    juce::String error;
    const auto rex = isRexLoop (file);
    const auto loaded = rex ? slicer->loadRexFile (file, &error) : slicer->loadAudioFile (file, &error);

    if (! loaded)
    {
        reportFailedReload (file, wasPlaying, error);
        return;
    }

    // As on empty canvas: a REX loop keeps its own slices, other audio is sliced at its transients.
    if (! rex)
        slicer->applyTransientDetection();

    // The slicer's track is made again around the new audio.
    project->wireUpSlicer (slicer);
    project->updateSlicerRouting (slicer);

    if (wasPlaying)
        project->play();

    if (auto* component = canvas->findNodeComponent (node))
        component->refreshFromNode();

    pushUndoSnapshot();
    setStatus ("Reloaded slicer audio: " + file.getFileNameWithoutExtension());
}

// Ends a failed reload of either kind. Playback resumes before the error dialog is shown, so a
// refused file interrupts the music only for the loading attempt. An empty reason is replaced by
// general texts in the log and the dialog.
void MainComponent::reportFailedReload (const juce::File& file, bool wasPlaying, const juce::String& reason)
{
    if (wasPlaying)
        project->play();

    KALVO_LOG_WARN ("Audio reload refused: %s (%s)", file.getFullPathName().toRawUTF8(),
                    reason.isNotEmpty() ? reason.toRawUTF8() : "no readable audio");
    setStatus ("Failed to load audio: " + file.getFileName());
    dialogs::showImportError (file.getFileName(), reason.isNotEmpty() ? reason : juce::String (audioImportMessage));
}

//==============================================================================
void MainComponent::applyPresetToSelectedNode (const PresetInfo& preset)
{
    // Three conditions must hold in turn: a selected node that the project holds, a matching type,
    // and success reported by the preset manager. Each failure has its own status text and returns
    // before the undo snapshot, so a refused preset adds no undo step.
    auto* selected = canvas->getPrimarySelection();
    auto* node = selected != nullptr ? selected->getNode() : nullptr;

    if (node == nullptr || project->findNode (node->getId()) != node)
    {
        setStatus ("Select a node first to load a preset");
        return;
    }

    // The names must be equal, so a preset of one node type is not applied to a node of another.
    if (PresetManager::getNodeTypeName (node) != preset.category)
    {
        setStatus ("Preset type mismatch  -  select a " + preset.category + " node");
        return;
    }

    const auto result = engineHost->getPresetManager().applyPresetToNode (preset, node);

    if (result.failed())
    {
        KALVO_LOG_WARN ("Preset not applied: %s", result.getErrorMessage().toRawUTF8());
        setStatus ("Preset not applied: " + result.getErrorMessage());
        return;
    }

    // The component has to read the node again, since the preset changed the node behind it.
    if (selected != nullptr)
        selected->refreshFromNode();

    canvas->repaint();
    // After the change: the snapshot is the preset's state, one undo step.
    pushUndoSnapshot();
    setStatus ("Loaded preset: " + preset.name);
}

} // namespace kalvo
