#pragma once

#include "engine/Edit.h"
#include "engine/PluginManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kalvo
{

/** The edit inside a project tree: the tracks and plug-ins with every
    plug-in's own state, as a child of the tree marked "kalvoEditMarker".
    Saved files and undo snapshots carry it, so a reopened project and an
    undone delete bring their plug-ins back with their settings.

    Audio a plug-in plays from a file (the sampler's sounds) is kept in the
    sample store and named by its hash beside its path, so the edit still finds
    it when the original file has gone.

    Threads: message thread (the edit's model belongs to it).
*/
namespace EditEmbedding
{
/** A copy of the edit's state, every plug-in's settings flushed into it, marked as embedded. */
juce::ValueTree createEmbeddedState (engine::Edit& edit);

/** The first child of the project tree marked as an embedded edit (invalid when none). */
juce::ValueTree findEmbeddedState (const juce::ValueTree& projectTree);

/** A new edit from the marked child of the project tree, or null when there
    is none (or it is not an edit). Its media come back from the sample store
    into the project's temporary folder, else through resolveEditFilePath. */
std::unique_ptr<engine::Edit> createEdit (engine::Engine& engine, const juce::ValueTree& projectTree,
                                          const juce::File& projectTempFolder);

/** Makes every hosted plug-in of an edit state one the user has installed and
    scanned: a description that names a file is replaced by the known
    plug-in's (by identifier, else by format, name and unique id), or loses
    its file, so that a project can never make Kalvo load a binary of its
    choosing. Plug-ins left without a file load by name from the known
    plug-ins, or stay silent as missing. */
void restrictToKnownPlugins (juce::ValueTree editState, engine::PluginManager& manager);

/** Points every media path of an edit state at a file that exists, where one can be found. */
void resolveMediaPaths (juce::ValueTree editState, const juce::File& projectTempFolder,
                        const juce::File& fallbackFolder);

/** The track of an embedded edit that belongs to the node with that id, or an invalid tree. */
juce::ValueTree findTrackOfNode (const juce::ValueTree& editState, const juce::String& nodeId);
} // namespace EditEmbedding

/** The file a media path stored in an edit stands for: the path itself when it
    exists (an absolute one), else resolved against the fallback folder and the
    working folder (a relative one), else a file of the same name in the
    project's temporary folder or in "kalvo_waves" of the system's temporary
    folder; otherwise the first candidate, which need not exist. An empty path
    gives an empty file. Paths written on Windows are taken apart at either
    separator. */
juce::File resolveEditFilePath (const juce::String& storedPath, const juce::File& projectTempFolder,
                                const juce::File& fallbackFolder);

} // namespace kalvo
