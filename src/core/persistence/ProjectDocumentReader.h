#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** Reads a ".klv" project document from outside and checks it before anything
    of the open project is touched: bounded XML (size, nesting, element count,
    no DOCTYPE), the root "KalvoProject", at most maxNodes nodes and
    maxConnectionsPerNode outputs per node, and the schema migrations (which
    refuse newer files and bring older ones up to date).

    Every refusal is logged at ERROR; the same text is given to the caller for
    the status line. Any thread.
*/
namespace ProjectDocumentReader
{
inline constexpr int maxNodes = 10000;
inline constexpr int maxConnectionsPerNode = 4096;

/** Parses, checks and migrates; on success the migrated tree is assigned to tree. */
bool read (const juce::File& file, juce::ValueTree& tree, juce::String* refusal = nullptr);

/** The same for a document's text; documentName stands for the path in the texts. */
bool readText (const juce::String& text, const juce::String& documentName, juce::ValueTree& tree,
               juce::String* refusal = nullptr);
} // namespace ProjectDocumentReader

/** The project loader's first step, also called by the main window before a
    load to give a precise message. */
inline bool readProjectDocument (const juce::File& file, juce::ValueTree& tree, juce::String* refusal = nullptr)
{
    return ProjectDocumentReader::read (file, tree, refusal);
}

} // namespace kalvo
