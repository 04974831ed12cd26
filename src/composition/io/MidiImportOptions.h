#pragma once

namespace kalvo
{

/** How MidiImporter fills a pattern. */
struct MidiImportOptions
{
    bool clearExisting = true; // empty the pattern's active state first
    int trackIndex = -1; // the only track to import, or -1 for every track
    int notesHeldElsewhere = 0; // notes the destination keeps beyond the target's (for a scratch target)
};

} // namespace kalvo
