#include "core/persistence/ProjectTreeIO.h"

#include "core/song/SongController.h"

#include "base/FiniteRange.h"
#include "base/Logger.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeTempFolder.h"
#include "core/persistence/EditEmbedding.h"
#include "core/project/KalvoProject.h"
#include "core/persistence/ProjectMigrations.h"
#include "core/persistence/ProjectTreeIds.h"
#include "base/SampleStateIO.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/control/OscService.h"
#include "platform/MTSManager.h"

#include <set>

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier randomSeed ("randomSeed");
static const juce::Identifier tempo ("tempo");
static const juce::Identifier masterKeyEnabled ("masterKeyEnabled");
static const juce::Identifier masterKeyRoot ("masterKeyRoot");
static const juce::Identifier masterKeyScale ("masterKeyScale");
static const juce::Identifier conductorEnabled ("conductorEnabled");
static const juce::Identifier conductorHarmonicRhythmBars ("conductorHarmonicRhythmBars");
static const juce::Identifier conductorProgressionTemplate ("conductorProgressionTemplate");
static const juce::Identifier conductorEnergy ("conductorEnergy");
static const juce::Identifier mtsMode ("mtsMode");
static const juce::Identifier mtsEnabled ("mtsEnabled");
static const juce::Identifier mtsSCLFile ("mtsSCLFile");
static const juce::Identifier mtsKBMFile ("mtsKBMFile");
static const juce::Identifier linkMode ("linkMode");
static const juce::Identifier linkEnabled ("linkEnabled");
static const juce::Identifier linkStartStopSync ("linkStartStopSync");
static const juce::Identifier metronomeEnabled ("metronomeEnabled");
static const juce::Identifier metronomeGain ("metronomeGain");
static const juce::Identifier projectDetails ("projectDetails");
static const juce::Identifier canvasCentreX ("canvasCentreX");
static const juce::Identifier canvasCentreY ("canvasCentreY");
static const juce::Identifier canvasZoom ("canvasZoom");
static const juce::Identifier canvasPanX ("canvasPanX");
static const juce::Identifier canvasPanY ("canvasPanY");
static const juce::Identifier audioFile ("audioFile");
}

constexpr double defaultTempoBpm = 120.0;
constexpr float maxCanvasCoordinate = 1.0e7f;
constexpr float minCanvasZoom = 0.01f, maxCanvasZoom = 100.0f;
constexpr float maxHarmonicRhythmBars = 1024.0f;
constexpr int maxProgressionTemplate = 1024;

const juce::Identifier midiCCBindingsTree ("MidiCCBindings"), oscServiceTree ("OscService");

/** Children written in this order after the modulation matrix. The scenes,
    the legacy arrangement and the song document are the project's; the MIDI CC bindings
    and the OSC settings come from their live owners while those are attached
    to the project; every other child (and those two while detached) is
    carried from the last restored tree until its part of Kalvo joins the project. */
const juce::Identifier childOrder[] = { midiCCBindingsTree, ProjectTreeIds::sceneManager, "SongArrangement",
                                        "SongDocument", oscServiceTree };

bool isProjectChild (const juce::Identifier& name)
{
    return name == ProjectTreeIds::songArrangement || name == ProjectTreeIds::songDocument;
}

/** A sample node's audio goes into the sample store beside its path. */
juce::ValueTree withStoredAudio (juce::ValueTree state, const juce::String& displayName)
{
    if (const auto path = state[ids::audioFile].toString(); juce::File::isAbsolutePath (path))
        SampleStateIO::writeSampleReference (state, juce::File (path), displayName);

    return state;
}

/** The stored audio of a sample node brought back into the scratch folder, its
    path pointing there; the state as it was when the store has none. Older files
    embed the audio as text instead, without a hash and often without a path. */
juce::ValueTree withMaterialisedAudio (const juce::ValueTree& state, const juce::File& scratchFolder)
{
    const auto stored =
        state.hasProperty (ids::audioFile) && SampleStateIO::isValidHash (state[SampleStateIO::sampleHash]);
    const auto embedded = state[SampleStateIO::embeddedAudio].toString().isNotEmpty();

    if (! stored && ! embedded)
        return state;

    const auto file = SampleStateIO::materialiseSample (state, scratchFolder);

    if (file == juce::File())
        return state;

    auto copy = state.createCopy();
    copy.setProperty (ids::audioFile, file.getFullPathName(), nullptr);
    return copy;
}

/** A setting within its range; a damaged one (not a number, infinite, out of
    range) reads as the fallback or the nearest bound, with a warning. */
double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback, double low, double high)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto stored = (double) tree[key];
    const auto value = limitFinite (low, high, stored, fallback);

    if (! (value == stored))
        KALVO_LOG_WARN ("Project setting %s=\"%s\" is out of range; using %g", key.toString().toRawUTF8(),
                        tree[key].toString().toRawUTF8(), value);

    return value;
}

float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback, float low, float high)
{
    return (float) readDouble (tree, key, fallback, low, high);
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high)
{
    return (int) readDouble (tree, key, fallback, low, high);
}

/** The tuning file a restored master loads, unless it is the one loaded already
    (an undo snapshot names the file in use: nothing is read again). */
void loadTuningFileIfNew (const juce::String& path, bool scale)
{
    auto& mts = MTSManager::instance();
    const auto current = scale ? mts.getSclFilePath() : mts.getKbmFilePath();

    if (path.isEmpty() || path == current)
        return;

    const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    const auto loaded = file != juce::File() && (scale ? mts.loadSclFile (file) : mts.loadKbmFile (file));

    if (! loaded)
        KALVO_LOG_WARN ("The project's tuning %s file could not be loaded: %s", scale ? "scale" : "keyboard-map",
                        path.toRawUTF8());
}
}

ProjectTreeIO::ProjectTreeIO (KalvoProject& p) : project (p) {}

ProjectTreeIO::~ProjectTreeIO() = default;

void ProjectTreeIO::forgetCarriedTuning() { carriedTuning.clear(); }

void ProjectTreeIO::forgetCarriedState()
{
    carriedChildren.clear();
    carriedTuning.clear();
    restoredEditState = {};
}

//==============================================================================
juce::ValueTree ProjectTreeIO::save() const
{
    juce::ValueTree root (ProjectTreeIds::project);

    root.setProperty (ProjectTreeIds::schemaVersion, currentProjectSchemaVersion, nullptr);
    root.setProperty (ids::randomSeed, (juce::int64) project.getRandomSeed(), nullptr);
    root.setProperty (ids::tempo, project.getTempo(), nullptr);

    project.getModulation().writeTempoDriftRange (root);

    root.setProperty (ids::masterKeyEnabled, project.isMasterKeyEnabled(), nullptr);
    root.setProperty (ids::masterKeyRoot, project.getMasterKeyRoot(), nullptr);
    root.setProperty (ids::masterKeyScale, project.getMasterKeyScale(), nullptr);

    auto& conductor = project.getConductor();
    root.setProperty (ids::conductorEnabled, conductor.enabled.load(), nullptr);
    root.setProperty (ids::conductorHarmonicRhythmBars, (double) conductor.harmonicRhythmBars.load(), nullptr);
    root.setProperty (ids::conductorProgressionTemplate, conductor.progressionTemplate.load(), nullptr);
    root.setProperty (ids::conductorEnergy, (double) conductor.energy.load(), nullptr);

    // The scale and keyboard-map files are those of the tuning master (empty unless it is one).
    auto& mts = MTSManager::instance();
    root.setProperty (ids::mtsMode, MTSManager::modeToString (mts.getMode()), nullptr);
    root.setProperty (ids::mtsSCLFile, mts.getSclFilePath(), nullptr);
    root.setProperty (ids::mtsKBMFile, mts.getKbmFilePath(), nullptr);

    // What the file held and this machine could not take (a client mode, a tuning
    // file that is not here) stays, unless the user has set the tuning since.
    if (! mts.isLibraryAvailable())
        for (const auto& property : carriedTuning)
            if (root[property.name].toString() == MTSManager::modeToString (MTSManager::off)
                || root[property.name].toString().isEmpty())
                root.setProperty (property.name, property.value, nullptr);

    root.setProperty (ids::linkMode, linkModeName (project.getLinkMode()), nullptr);
    root.setProperty (ids::linkStartStopSync, project.isLinkStartStopSyncEnabled(), nullptr);

    const auto& metronome = project.getMetronome();
    root.setProperty (ids::metronomeEnabled, metronome.isEnabled(), nullptr);
    root.setProperty (ids::metronomeGain, (double) metronome.getGain(), nullptr);

    if (project.projectDetails.isNotEmpty())
        root.setProperty (ids::projectDetails, project.projectDetails, nullptr);

    if (const auto view = project.getCanvasView(); view.hasView && ! view.isLegacyPan)
    {
        root.setProperty (ids::canvasCentreX, (double) view.centreX, nullptr);
        root.setProperty (ids::canvasCentreY, (double) view.centreY, nullptr);
        root.setProperty (ids::canvasZoom, (double) view.zoom, nullptr);
    }

    // The master track's mastering chain is in the first Mixer node's state:
    // KalvoProject::saveToStateWithEdit stores it there first.

    juce::ValueTree nodesTree (ProjectTreeIds::nodes);

    for (const auto& node : project.getNodes())
        nodesTree.appendChild (withStoredAudio (node->saveState(), node->name), nullptr);

    root.appendChild (nodesTree, nullptr);
    project.getModulation().appendMatrixState (root);

    for (const auto& name : childOrder)
    {
        if (const auto live = liveChild (name); live.isValid())
        {
            root.appendChild (live, nullptr);
            continue;
        }

        for (const auto& child : carriedChildren)
            if (child.hasType (name))
                root.appendChild (child.createCopy(), nullptr);
    }

    return root;
}

//==============================================================================
bool ProjectTreeIO::restore (const juce::ValueTree& given)
{
    if (! given.hasType (ProjectTreeIds::project))
        return false;

    auto tree = given;

    if ((int) given.getProperty (ProjectTreeIds::schemaVersion, 0) != currentProjectSchemaVersion)
    {
        tree = given.createCopy();

        if (! migrateProjectSchema (tree))
            return false;
    }

    // The song controller releases its playback here once it exists.

    readSettings (tree);

    if (auto* edit = project.getEdit())
    {
        edit->getTransport().stop (false, false, true);
        edit->getTransport().freePlaybackContext();
    }

    restoreNodes (tree.getChildWithName (ProjectTreeIds::nodes));

    // A missing child leaves the bindings as they are.
    if (auto* bindings = project.getMidiCCBindingManager())
        if (const auto child = tree.getChildWithName (midiCCBindingsTree); child.isValid())
            bindings->fromValueTree (child);

    // The modulation matrix with the tempo drift band and every node's targets
    // (plug-in parameters join when the reconnection binds the plug-ins).
    project.getModulation().restoreFromProjectTree (tree);

    // Children this version does not read are carried as they are.
    carry (tree);

    // A missing child leaves the scenes as they are.
    if (const auto scenes = tree.getChildWithName (ProjectTreeIds::sceneManager); scenes.isValid())
        project.getSceneManager().restoreFromXml (scenes);

    restoredEditState = EditEmbedding::findEmbeddedState (tree);

    {
        // The clock reads the arrangement on every step.
        const juce::ScopedLock sl (project.getGraphLock());

        if (const auto arrangement = tree.getChildWithName (ProjectTreeIds::songArrangement); arrangement.isValid())
            project.getArrangement().fromValueTree (arrangement);
        else
            project.getArrangement().clear();
    }

    restoreSongDocument (tree.getChildWithName (ProjectTreeIds::songDocument));

    project.getArrangementPlayer().resetState();
    project.refreshPlaybackEnd();

    // A project without OSC settings brings the defaults, not the last project's listener.
    if (auto* osc = project.getOscService())
        osc->applyProjectSettings (tree.getChildWithName (oscServiceTree));

    // MIDI-effect hosting is resolved here once hosting on instruments is part of the project.

    project.markChanged();
    project.getNoteRouter().refresh();
    return true;
}

juce::ValueTree ProjectTreeIO::liveChild (const juce::Identifier& name) const
{
    if (name == ProjectTreeIds::sceneManager)
        return project.getSceneManager().createXml();

    if (name == midiCCBindingsTree)
        if (const auto* bindings = project.getMidiCCBindingManager())
            return bindings->toValueTree();

    if (name == oscServiceTree)
        if (const auto* osc = project.getOscService())
            return osc->toValueTree();

    if (name == ProjectTreeIds::songArrangement)
        return project.getArrangement().toValueTree();

    if (name == ProjectTreeIds::songDocument)
        return project.getSongDocumentStore().save();

    return {};
}

void ProjectTreeIO::readSettings (const juce::ValueTree& tree)
{
    // The seed only: the nodes bring their own.
    project.getArrangementPlayer().setRandomSeed ((std::uint64_t) (juce::int64) tree.getProperty (ids::randomSeed, 0));
    project.setTempo (readDouble (tree, ids::tempo, defaultTempoBpm, TempoDriftRange::minBpm, TempoDriftRange::maxBpm));

    project.restoreMasterKey ((bool) tree.getProperty (ids::masterKeyEnabled, false),
                              readInt (tree, ids::masterKeyRoot, 0, 0, 11),
                              tree.getProperty (ids::masterKeyScale, "Major").toString());

    auto& conductor = project.getConductor();
    conductor.enabled = (bool) tree.getProperty (ids::conductorEnabled, false);
    conductor.harmonicRhythmBars =
        readFloat (tree, ids::conductorHarmonicRhythmBars, 1.0f, 1.0f / 16.0f, maxHarmonicRhythmBars);
    conductor.progressionTemplate = readInt (tree, ids::conductorProgressionTemplate, -1, -1, maxProgressionTemplate);
    conductor.energy = readFloat (tree, ids::conductorEnergy, 0.5f, 0.0f, 1.0f);

    carriedTuning.clear();

    if (! MTSManager::instance().isLibraryAvailable())
    {
        // Read before the mode is applied; save() writes back only what did not take.
        if (tree.hasProperty (ids::mtsMode))
            carriedTuning.set (ids::mtsMode, tree[ids::mtsMode]);
        else if ((bool) tree.getProperty (ids::mtsEnabled, false))
            carriedTuning.set (ids::mtsMode, MTSManager::modeToString (MTSManager::client));

        for (const auto& id : { ids::mtsSCLFile, ids::mtsKBMFile })
            if (tree.hasProperty (id))
                carriedTuning.set (id, tree[id]);
    }

    if (tree.hasProperty (ids::mtsMode))
    {
        const auto mode = MTSManager::modeFromString (tree[ids::mtsMode].toString());

        if (mode == MTSManager::master && ! project.restoreAllowsMtsMaster)
        {
            KALVO_LOG_INFO ("Project asks for MTS Master; not allowed by the restore policy (plugin build) - MTS mode "
                            "left as is");
        }
        else
        {
            MTSManager::instance().setMode (mode);

            // A master publishes the project's scale, then its keyboard map.
            if (mode == MTSManager::master && MTSManager::instance().getMode() == MTSManager::master)
            {
                loadTuningFileIfNew (tree[ids::mtsSCLFile].toString(), true);
                loadTuningFileIfNew (tree[ids::mtsKBMFile].toString(), false);
            }
        }
    }
    else if ((bool) tree.getProperty (ids::mtsEnabled, false))
    {
        MTSManager::instance().setMode (MTSManager::client);
    }

    if (project.restoreAllowsLink)
    {
        if (tree.hasProperty (ids::linkMode))
            project.setLinkMode (parseLinkMode (tree[ids::linkMode].toString()));
        else if ((bool) tree.getProperty (ids::linkEnabled, false))
            project.setLinkMode (1);
    }

    project.setLinkStartStopSync ((bool) tree.getProperty (ids::linkStartStopSync, false));

    auto& metronome = project.getMetronome();
    metronome.setEnabled ((bool) tree.getProperty (ids::metronomeEnabled, false));
    metronome.setGain (readFloat (tree, ids::metronomeGain, Metronome::defaultGain, 0.0f, 1.0f));

    project.projectDetails = tree.getProperty (ids::projectDetails).toString();

    SavedCanvasView view;

    if (tree.hasProperty (ids::canvasCentreX))
    {
        view.centreX = readFloat (tree, ids::canvasCentreX, 0.0f, -maxCanvasCoordinate, maxCanvasCoordinate);
        view.centreY = readFloat (tree, ids::canvasCentreY, 0.0f, -maxCanvasCoordinate, maxCanvasCoordinate);
        view.zoom = readFloat (tree, ids::canvasZoom, 1.0f, minCanvasZoom, maxCanvasZoom);
        view.hasView = true;
        project.restoreCanvasView (view, true);
    }
    else if (tree.hasProperty (ids::canvasPanX))
    {
        view.zoom = readFloat (tree, ids::canvasZoom, 1.0f, minCanvasZoom, maxCanvasZoom);
        view.panX = readFloat (tree, ids::canvasPanX, 0.0f, -maxCanvasCoordinate, maxCanvasCoordinate);
        view.panY = readFloat (tree, ids::canvasPanY, 0.0f, -maxCanvasCoordinate, maxCanvasCoordinate);
        view.hasView = true;
        view.isLegacyPan = true;
        project.restoreCanvasView (view, true);
    }
    else
    {
        project.restoreCanvasView (view, false);
    }
}

void ProjectTreeIO::restoreNodes (const juce::ValueTree& nodesTree)
{
    std::vector<std::unique_ptr<CompositionNode>> restored;
    std::set<juce::Uuid> ids;

    {
        const ScopedNodeTempFolder scratch (project.getTempFolder());

        for (const auto& child : nodesTree)
        {
            juce::String error;
            auto node = createFromState (withMaterialisedAudio (child, project.getTempFolder()), &error);

            if (node == nullptr)
                continue;

            // Two nodes with one id (or none) would answer each other's connections.
            if (node->getId().isNull() || ! ids.insert (node->getId()).second)
            {
                KALVO_LOG_WARN ("Node '%s' has a missing or repeated id; it gets a new one", node->name.toRawUTF8());
                node->setId (juce::Uuid());
                ids.insert (node->getId());
            }

            restored.push_back (std::move (node));
        }
    }

    project.replaceAllNodes (std::move (restored));
}

void ProjectTreeIO::restoreSongDocument (const juce::ValueTree& storedSong)
{
    auto* controller = project.getSongController();
    const auto error = controller != nullptr ? controller->loadDocument (storedSong)
                                             : project.getSongDocumentStore().restore (storedSong);

    if (error.isEmpty())
        return;

    // The stored song stays in the file as it is: saving writes it back unread.
    KALVO_LOG_ERROR ("The project's song could not be read (%s); it is kept as stored", error.toRawUTF8());

    if (project.statusCallback)
        project.statusCallback ("The song could not be read (" + error + "); it is kept unchanged");
}

void ProjectTreeIO::carry (const juce::ValueTree& tree)
{
    for (const auto& name : childOrder)
    {
        if (isProjectChild (name) || liveChild (name).isValid())
            continue; // its owner keeps it

        const auto child = tree.getChildWithName (name);

        if (! child.isValid())
            continue;

        carriedChildren.erase (std::remove_if (carriedChildren.begin(), carriedChildren.end(),
                                               [&name] (const juce::ValueTree& c) { return c.hasType (name); }),
                               carriedChildren.end());
        carriedChildren.push_back (child.createCopy());
    }
}

} // namespace kalvo
