/*
 * Raises an older project tree to the current schema by running a table of in-place steps, once
 * the song document and the version number have passed their checks. The order of the steps
 * matters: step 2 marks mastering chains that carry no engine version, and step 4 then converts
 * chains and removes the project-wide default that step 2 wrote. The step 4 walk can also be
 * called by itself on a subtree.
 */
#include "core/persistence/ProjectMigrations.h"

#include "base/Logger.h"
#include "composition/nodes/NodeType.h"
#include "core/persistence/MasteringChainMigration.h"
#include "core/persistence/ProjectTreeIds.h"

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier engineVersion ("engineVersion");
static const juce::Identifier defaultMasteringEngineVersion ("defaultMasteringEngineVersion");
static const juce::Identifier arrangerEngineVersion ("arrangerEngineVersion");
static const juce::Identifier compositionNode ("CompositionNode");
static const juce::Identifier type ("type");
}

constexpr const char* songDocumentLists[] = {
    "Sections", "Parts", "Recipes", "Clips", "Performances", "SongAutomation"
};

// Chains saved before versioning were of the first mastering engine.
constexpr int legacyMasteringEngineVersion = 1;

// Passing the tree by value copies only a handle, so the property lands in the caller's tree. A
// chain that already has an engine version keeps it.
void migrateStampLegacyMastering (juce::ValueTree tree)
{
    if (tree.hasType (ProjectTreeIds::masteringChain) && ! tree.hasProperty (ids::engineVersion))
        tree.setProperty (ids::engineVersion, legacyMasteringEngineVersion, nullptr);

    for (auto child : tree)
        migrateStampLegacyMastering (child);
}

void migrateToSchema1 (juce::ValueTree&) {}

void migrateToSchema2 (juce::ValueTree& root)
{
    root.setProperty (ids::defaultMasteringEngineVersion, legacyMasteringEngineVersion, nullptr);
    migrateStampLegacyMastering (root);
}

void migrateToSchema3 (juce::ValueTree& root) { root.setProperty (ids::arrangerEngineVersion, 1, nullptr); }

void migrateToSchema4 (juce::ValueTree& root) { migrateConvertMastering (root); }

struct Migration
{
    int produces;
    const char* description;
    void (*step) (juce::ValueTree&);
};

// Keep these in ascending order: the loop runs them as listed and does not sort. A new last entry
// needs currentProjectSchemaVersion raised to match.
constexpr Migration migrations[] = {
    { 1, "stamp pre-versioning project as schema 1", migrateToSchema1 },
    { 2, "preserve legacy mastering engine", migrateToSchema2 },
    { 3, "retain legacy arranger; add independent song document", migrateToSchema3 },
    { 4, "use current mastering for all projects and scenes", migrateToSchema4 },
};

// Returns false in every case, so a check can log, report and fail in one return statement.
bool refuse (juce::String* refusal, const juce::String& text)
{
    KALVO_LOG_ERROR ("%s", text.toRawUTF8());

    if (refusal != nullptr)
        *refusal = text;

    return false;
}

bool checkSongDocument (const juce::ValueTree& root, juce::String* refusal)
{
    const auto document = root.getChildWithName (ProjectTreeIds::songDocument);

    if (! document.isValid())
        return true;

    const auto version = document[ProjectTreeIds::schemaVersion];

    // Compared as doubles so that 1.5 is refused rather than truncated to 1. A document without a
    // version is accepted.
    if (! version.isVoid() && (double) version != (double) supportedSongDocumentVersion)
        return refuse (refusal, "Refusing to load an unsupported Song document version");

    // A missing list counts as zero children and passes; 10000 entries pass, 10001 do not.
    for (const auto* list : songDocumentLists)
        if (document.getChildWithName (list).getNumChildren() > maxSongDocumentListSize)
            return refuse (refusal, "Refusing to load an oversized Song document");

    return true;
}

/** The stored version as an int; a missing, non-numeric or non-finite one reads 0. */
int readSchemaVersion (const juce::ValueTree& root)
{
    const auto value = (double) root.getProperty (ProjectTreeIds::schemaVersion, 0);

    if (! std::isfinite (value))
        return 0;

    // Clamped before the cast, because converting a double outside int's range is undefined. A
    // stored 1e12 becomes 1e9 and is then refused as too new; 3.9 becomes 3.
    return (int) juce::jlimit (-1.0e9, 1.0e9, value);
}
}

bool migrateProjectSchema (juce::ValueTree& projectTree, juce::String* refusal)
{
    const auto version = readSchemaVersion (projectTree);

    if (! checkSongDocument (projectTree, refusal))
        return false;

    if (version > currentProjectSchemaVersion)
        return refuse (refusal, formatMessage ("Refusing to load project: schema version %d newer than supported %d",
                                               version, currentProjectSchemaVersion));

    for (const auto& migration : migrations)
    {
        // A tree at version 2 skips the first two entries and runs 3 and 4; one at 0 or below runs
        // all four.
        if (migration.produces <= version)
            continue;

        KALVO_LOG_INFO ("Migrating project schema %d -> %d: %s", migration.produces - 1, migration.produces,
                        migration.description);
        migration.step (projectTree);
    }

    if (version != currentProjectSchemaVersion)
        projectTree.setProperty (ProjectTreeIds::schemaVersion, currentProjectSchemaVersion, nullptr);

    return true;
}

void migrateConvertMastering (juce::ValueTree tree)
{
    if (tree.hasType (ProjectTreeIds::masteringChain))
    {
        const auto converted = convertLegacyMasteringChain (tree);

        // Copying into the existing node keeps its place in the parent, whose children are being
        // iterated by the caller. An invalid result leaves the chain untouched.
        if (converted.isValid())
            tree.copyPropertiesAndChildrenFrom (converted, nullptr);

        return;
    }

    if (tree.hasType (ProjectTreeIds::project))
    {
        tree.removeProperty (ids::defaultMasteringEngineVersion, nullptr);
        tree.setProperty (ProjectTreeIds::schemaVersion, currentProjectSchemaVersion, nullptr);
    }

    // The chain is appended before the loop below starts, since adding a child during iteration
    // could invalidate the iterators. The loop then visits the new chain too.
    if (tree.hasType (ids::compositionNode) && (int) tree.getProperty (ids::type, -1) == NodeType::mixer
        && ! tree.getChildWithName (ProjectTreeIds::masteringChain).isValid())
        if (auto chain = makeBypassedDefaultMasteringChain(); chain.isValid())
            tree.appendChild (chain, nullptr);

    for (auto child : tree)
        migrateConvertMastering (child);
}

} // namespace kalvo
