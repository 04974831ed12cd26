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
    KALVO_LOG_ERROR ("%s", text.toRawUTF8());

    if (refusal != nullptr)
        *refusal = text;

    return false;
}

bool checkCounts (const juce::ValueTree& root, const juce::String& documentName, juce::String* refusal)
{
    const auto nodes = root.getChildWithName (ProjectTreeIds::nodes);

    if (nodes.getNumChildren() > maxNodes)
        return refuse (formatMessage ("Refusing to load project %s: it holds %d nodes, more than %d",
                                      documentName.toRawUTF8(), nodes.getNumChildren(), maxNodes),
                       refusal);

    for (const auto& node : nodes)
        if (node.getChildWithName (connectionsTag).getNumChildren() > maxConnectionsPerNode)
            return refuse (formatMessage ("Refusing to load project %s: a node holds more than %d connections",
                                          documentName.toRawUTF8(), maxConnectionsPerNode),
                           refusal);

    return true;
}

bool checkAndMigrate (std::unique_ptr<juce::XmlElement> xml, const juce::String& documentName,
                      const juce::String& parseFailure, juce::ValueTree& tree, juce::String* refusal)
{
    if (xml == nullptr)
    {
        refuse (formatMessage ("Not a readable XML document: %s", documentName.toRawUTF8()), refusal);
        KALVO_LOG_ERROR ("  %s", parseFailure.toRawUTF8());

        if (refusal != nullptr)
            *refusal << " (" << parseFailure << ")";

        return false;
    }

    auto root = juce::ValueTree::fromXml (*xml);
    xml.reset();

    if (! root.hasType (ProjectTreeIds::project))
        return refuse (formatMessage ("Not a Kalvo project (root <%s>): %s", root.getType().toString().toRawUTF8(),
                                      documentName.toRawUTF8()),
                       refusal);

    if (! checkCounts (root, documentName, refusal))
        return false;

    juce::String migrationRefusal;

    if (! migrateProjectSchema (root, &migrationRefusal))
    {
        if (refusal != nullptr)
            *refusal = migrationRefusal;

        return false;
    }

    tree = root;
    return true;
}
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
