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

/** Why a tree of saved nodes is refused, empty when it is not: more than
    maxNodes nodes together with the nodesAlreadyThere it joins, or a node with
    more than maxConnectionsPerNode outputs. Projects, patches and pastes alike. */
juce::String checkNodeCounts (const juce::ValueTree& nodes, int nodesAlreadyThere = 0);

/** Why a project document about to be written (its XML text and its tree) would
    not be read back, empty when it would: larger than the reader takes, nested
    too deeply, too many elements, nodes or connections. Every writer of project
    documents asks first, so that Kalvo never writes a file it refuses to open. */
juce::String checkWritable (const juce::String& documentText, const juce::ValueTree& projectTree);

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
