/*
 * Turns a project document into a migrated tree, or into a text saying why it was refused. read
 * and readText differ only in where the XML comes from; both end in checkAndMigrate, which checks
 * the root type, then the counts, then runs the migrations. checkWritable applies the same XML and
 * count checks before a save, so the limits for writing and reading must be changed together.
 */
#include "core/persistence/ProjectDocumentReader.h"

#include "base/BoundedXml.h"
#include "base/Logger.h"
#include "core/persistence/ProjectMigrations.h"
#include "core/persistence/ProjectTreeIds.h"

namespace kalvo::ProjectDocumentReader
{

namespace
{
const juce::Identifier connectionsTag ("Connections");

bool refuse (const juce::String& text, juce::String* refusal)
{
    // The text goes in as an argument and not as the format, because document names may contain
    // percent signs. The constant false lets callers return this call directly.
    KALVO_LOG_ERROR ("%s", text.toRawUTF8());

    if (refusal != nullptr)
        *refusal = text;

    return false;
}

bool checkCounts (const juce::ValueTree& root, const juce::String& documentName, juce::String* refusal)
{
    const auto problem = checkNodeCounts (root.getChildWithName (ProjectTreeIds::nodes));

    if (problem.isEmpty())
        return true;

    return refuse (formatMessage ("Refusing to load project %s: %s", documentName.toRawUTF8(), problem.toRawUTF8()),
                   refusal);
}

bool checkAndMigrate (std::unique_ptr<juce::XmlElement> xml, const juce::String& documentName,
                      const juce::String& parseFailure, juce::ValueTree& tree, juce::String* refusal)
{
    if (xml == nullptr)
    {
        // refuse logs and stores the general text first; the parser's reason is logged as a second
        // line and appended to the caller's copy.
        refuse (formatMessage ("Not a readable XML document: %s", documentName.toRawUTF8()), refusal);
        KALVO_LOG_ERROR ("  %s", parseFailure.toRawUTF8());

        if (refusal != nullptr)
            *refusal << " (" << parseFailure << ")";

        return false;
    }

    auto root = juce::ValueTree::fromXml (*xml);
    // The tree is a full conversion, so the XML is freed before the migrations and the two forms
    // of a large project are not held longer than needed.
    xml.reset();

    if (! root.hasType (ProjectTreeIds::project))
        return refuse (formatMessage ("Not a Kalvo project (root <%s>): %s", root.getType().toString().toRawUTF8(),
                                      documentName.toRawUTF8()),
                       refusal);

    // The counts are checked before the migrations, so those do not start on a tree beyond the
    // limits.
    if (! checkCounts (root, documentName, refusal))
        return false;

    juce::String migrationRefusal;

    if (! migrateProjectSchema (root, &migrationRefusal))
    {
        if (refusal != nullptr)
            *refusal = migrationRefusal;

        return false;
    }

    // Assigned last, so a refusal at an earlier step leaves the caller's tree as it was.
    tree = root;
    return true;
}
}

juce::String checkNodeCounts (const juce::ValueTree& nodes, int nodesAlreadyThere)
{
    // Exactly maxNodes is still accepted: 9990 nodes joined by 10 pass, by 20 make 10010 and are
    // refused. An invalid tree counts as no nodes.
    const auto total = nodesAlreadyThere + nodes.getNumChildren();

    if (total > maxNodes)
        return nodesAlreadyThere > 0 ? formatMessage ("with its %d nodes the project would hold %d, more than %d",
                                                      nodes.getNumChildren(), total, maxNodes)
                                     : formatMessage ("it holds %d nodes, more than %d", total, maxNodes);

    for (const auto& node : nodes)
        if (node.getChildWithName (connectionsTag).getNumChildren() > maxConnectionsPerNode)
            return formatMessage ("a node holds more than %d connections", maxConnectionsPerNode);

    return {};
}

juce::String checkWritable (const juce::String& documentText, const juce::ValueTree& projectTree)
{
    // The empty braces ask for the same default limits that read and readText parse with.
    if (const auto refused = BoundedXml::checkWritable (documentText, {}); refused.isNotEmpty())
        return refused;

    return checkNodeCounts (projectTree.getChildWithName (ProjectTreeIds::nodes));
}

bool read (const juce::File& file, juce::ValueTree& tree, juce::String* refusal)
{
    juce::String reason;
    auto xml = BoundedXml::parseFile (file, {}, reason);
    return checkAndMigrate (std::move (xml), file.getFullPathName(), reason, tree, refusal);
}

bool readText (const juce::String& text, const juce::String& documentName, juce::ValueTree& tree, juce::String* refusal)
{
    juce::String reason;
    auto xml = BoundedXml::parse (text, {}, reason);
    return checkAndMigrate (std::move (xml), documentName, reason, tree, refusal);
}

} // namespace kalvo::ProjectDocumentReader
