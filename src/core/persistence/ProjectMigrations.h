#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** The layout version of project trees this build writes and reads. */
inline constexpr int currentProjectSchemaVersion = 4;

/** Limits of the song document a project may carry: its schema version and
    the number of children in each of its lists. */
inline constexpr int supportedSongDocumentVersion = 1;
inline constexpr int maxSongDocumentListSize = 10000;

/** Brings a project tree (root "KalvoProject") up to the current schema in
    place, one table step per version, logging each step. Refuses (false, with
    the reason logged and, when asked, given) a tree of a newer schema or with
    an unsupported or oversized song document; every check runs before the
    first step, so a refused tree is left as it was.

    Any thread; the tree must not be shared while it is migrated. */
bool migrateProjectSchema (juce::ValueTree& projectTree, juce::String* refusal = nullptr);

/** Step 4 on any tree: every "MasteringChain" is brought to the current chain
    form, and every Mixer node without a chain gets a bypassed default chain.
    Also reaches chains inside scene snapshots. */
void migrateConvertMastering (juce::ValueTree tree);

} // namespace kalvo
