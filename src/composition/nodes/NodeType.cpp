/*
 * Names a node type by using its code as an index into a table.
 */
#include "composition/nodes/NodeType.h"

namespace kalvo
{

juce::String NodeType::getName (int code)
{
    // The order must match NodeType::Code: code 6 gives "Rhythm".
    static const char* const names[] = { "Pattern",        "Generator",    "Playhead", "Transformer", "Plugin",
                                         "Mixer",          "Rhythm",       "Waveform", "Slicer",      "Sequencer",
                                         "MidiOutput",     "MidiInput",    "Group",    "GroupInput",  "GroupOutput",
                                         "LiveCode",       "Granular",     "OscInput", "OscOutput",   "AudioInput",
                                         "LinkAudioInput", "MidiSplitter", "MidiCCOut" };

    // The bound follows the table: with 23 names, 22 is the last known code.
    if (code < 0 || code >= (int) std::size (names))
        return "Unknown";

    return names[code];
}

} // namespace kalvo
