#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo
{

class KalvoProject;

/** The project's saved form: the "KalvoProject" tree of project files and
    undo snapshots, written from the project and restored into it in place.

    The legacy arrangement and the song document are read into the project
    and written from it; a song that cannot be read is reported (log and
    status line) and kept as stored, so that a save does not replace it. The
    MIDI CC bindings and the OSC settings are read into and written from
    their live owners while those are attached; children that belong to parts
    of Kalvo not in the project yet (scenes), and those two while detached,
    are kept as the tree brought them and written back unchanged, so a save
    never loses what a file held. The metronome's switch
    and gain and, in MTS master mode, the scale and keyboard-map files are
    applied to the live objects; while the MTS-ESP library is missing, a tuning
    mode or file that could not be taken is written back as the tree brought it.

    Threads: message thread. The node list is replaced under the graph lock in
    one step, so a clock tick sees either the old graph or the new one; the
    nodes themselves are built before the lock is taken.
*/
class ProjectTreeIO
{
public:
    explicit ProjectTreeIO (KalvoProject&);
    ~ProjectTreeIO();

    /** The tree without the edit. Changes nothing in the project. */
    juce::ValueTree save() const;

    /** Restores a tree in place; a tree of another schema is migrated on a copy
        first. False (nothing changed) when it is not a project tree or the
        migration refuses it. */
    bool restore (const juce::ValueTree& tree);

    /** The embedded edit of the last restored tree (invalid when it had none):
        the reconnection rebuilds plug-ins that the edit in use lost from it. */
    const juce::ValueTree& getRestoredEditState() const noexcept { return restoredEditState; }
    void forgetRestoredEditState() { restoredEditState = {}; }

    /** A new project: nothing is kept from the last tree. */
    void forgetCarriedState();
    /** The user set the tuning: what the file held for it is no longer written back. */
    void forgetCarriedTuning();

private:
    void readSettings (const juce::ValueTree& tree);
    void restoreNodes (const juce::ValueTree& nodesTree);
    /** The child a live owner writes (arrangement, song, MIDI CC bindings, OSC), invalid when none is attached. */
    juce::ValueTree liveChild (const juce::Identifier& name) const;
    void carry (const juce::ValueTree& tree);
    void restoreSongDocument (const juce::ValueTree& storedSong);

    KalvoProject& project;
    std::vector<juce::ValueTree> carriedChildren;
    juce::ValueTree restoredEditState;
    /** The tree's tuning mode and files while the MTS-ESP library is missing: written
        back where the live tuning has none (a client mode, a file that did not load). */
    juce::NamedValueSet carriedTuning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectTreeIO)
};

} // namespace kalvo
