/*
 * Keeps an in-memory list of the presets found on disk and turns nodes into preset files and back.
 * Files and text go through the bounded XML parser into a value tree, from which infoFromTree
 * takes the metadata used by listing, search and the mismatch check. Saving, importing and
 * deleting change the disk first, then call scanPresets and notifyListeners in that order, because
 * the scan replaces the list and tells nobody. Applying a preset makes its checks before it
 * touches the node, then merges the preset's state with what the node must keep.
 */
#include "core/presets/PresetManager.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "base/AtomicFileWrite.h"
#include "base/BoundedXml.h"
#include "base/FolderScan.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/plugins/InternalInstrumentState.h"
#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/tracks/PluginNodeMatcher.h"

#include <algorithm>

namespace kalvo
{

namespace
{
namespace ids
{
// These strings are the element and attribute names inside saved files; changing one makes presets
// already on disk lose that part when they are read.
static const juce::Identifier preset ("KalvoPreset");
static const juce::Identifier metadata ("Metadata");
static const juce::Identifier nodeState ("NodeState");
static const juce::Identifier pluginState ("PluginState");
static const juce::Identifier connections ("Connections");
static const juce::Identifier name ("name");
static const juce::Identifier category ("category");
static const juce::Identifier author ("author");
static const juce::Identifier description ("description");
static const juce::Identifier favorite ("favorite");
static const juce::Identifier isFactory ("isFactory");
static const juce::Identifier nodeType ("nodeType");
static const juce::Identifier internalType ("internalType");
static const juce::Identifier transformerType ("transformerType");
static const juce::Identifier pluginIdentifier ("pluginIdentifier");
static const juce::Identifier tags ("tags");
static const juce::Identifier nodeGainDb ("nodeGainDb");
static const juce::Identifier nodePan ("nodePan");
static const juce::Identifier pairOutputs ("PairOutputs");
}

/** A node keeps these through a preset: its identity, place and wiring, and its kind and plug-in. */
const juce::Identifier keptProperties[] = {
    "id",
    "name",
    "displayName",
    "posX",
    "posY",
    "ratioNum",
    "ratioDen",
    "type",
    "groupId",
    "outputBus",
    "sendsFollowOutput",
    "pluginIdentifier",
    "internalType",
    "effect",
    "midiEffect",
    "hostInstrumentNodeId",
    "holdingTrackName",
};

/** Presets hold a node's state and at most a few drum samples. */
BoundedXml::Limits presetLimits()
{
    // One set of limits serves reading, saving, importing, exporting and applying, so they agree
    // on what is acceptable. The size cap is 64 * 1024 * 1024 = 67,108,864 bytes; the other limits
    // keep their defaults.
    BoundedXml::Limits limits;
    limits.maxFileBytes = 64 * 1024 * 1024;
    return limits;
}

// Refused or malformed text gives an invalid tree and the reason is dropped. Callers notice
// through a failed type or child lookup, since an invalid tree has neither type nor children.
juce::ValueTree parsePresetText (const juce::String& text)
{
    juce::String reason;
    const auto xml = BoundedXml::parse (text, presetLimits(), reason);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The refusal is written only on failure, so the caller's string must start out empty if an empty
// one is to mean that the file was read.
juce::ValueTree parsePresetFile (const juce::File& file, juce::String* refusal = nullptr)
{
    juce::String reason;
    const auto xml = BoundedXml::parseFile (file, presetLimits(), reason);

    if (xml == nullptr && refusal != nullptr)
        *refusal = reason;

    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

juce::StringArray PresetManager::readTags (const juce::String& text, juce::String& cut)
{
    juce::StringArray tags;
    int found = 0, shortened = 0;

    // Handles one piece between commas per pass. "warm,, dark " gives "warm" and "dark"; the empty
    // piece in the middle does not count towards the limit.
    for (auto rest = text.getCharPointer(); ! rest.isEmpty();)
    {
        auto end = rest;
        while (! end.isEmpty() && *end != ',')
            ++end;

        const auto tag = juce::String (rest, end).trim();
        rest = end.isEmpty() ? end : end + 1;

        // Tags past the limit are still counted, so that the message can give the true total: with
        // 35 tags, 32 are stored and found ends at 35. Duplicates are kept and counted like the
        // others.
        if (tag.isEmpty() || ++found > maxTagsPerPreset)
            continue;

        shortened += tag.length() > maxTagLength ? 1 : 0;
        // The cut can fall just after a space, hence the second trim. A stored tag has no comma,
        // no outer blanks and at most 40 characters, so reading it again returns it unchanged;
        // savePreset relies on this.
        tags.add (tag.substring (0, maxTagLength).trimEnd());
    }

    cut = {};

    // Only one note is given. When there are too many tags, the note does not mention that some of
    // those kept were shortened as well.
    if (found > maxTagsPerPreset)
        cut = formatMessage ("it has %d tags; only the first %d are read", found, maxTagsPerPreset);
    else if (shortened == 1)
        cut = formatMessage ("a tag longer than %d characters was cut", maxTagLength);
    else if (shortened > 1)
        cut = formatMessage ("%d tags longer than %d characters were cut", shortened, maxTagLength);

    return tags;
}

namespace
{
PresetInfo infoFromTree (const juce::ValueTree& root, juce::String* cut = nullptr)
{
    PresetInfo info;
    const auto meta = root.getChildWithName (ids::metadata);

    // Another root type or missing metadata gives a blank record. Its empty name is what makes
    // scanPresets pass over the file.
    if (! root.hasType (ids::preset) || ! meta.isValid())
        return info;

    info.name = meta[ids::name].toString();
    info.category = meta[ids::category].toString();
    info.author = meta[ids::author].toString();
    info.description = meta[ids::description].toString();
    // Attributes read from XML are strings, so the casts parse them: "1" becomes true, and a node
    // type that is not a number becomes 0.
    info.favorite = (bool) meta.getProperty (ids::favorite, false);
    info.isFactory = (bool) meta.getProperty (ids::isFactory, false);
    info.nodeType = (int) meta.getProperty (ids::nodeType, 0);
    info.internalType = meta[ids::internalType].toString();
    info.transformerType = meta[ids::transformerType].toString();
    info.pluginIdentifier = meta[ids::pluginIdentifier].toString();

    juce::String tagsCut;
    info.tags = PresetManager::readTags (meta[ids::tags].toString(), tagsCut);

    if (cut != nullptr)
        *cut = tagsCut;

    return info;
}

/** The plug-in a preset or node names, for messages. */
juce::String describePlugin (const juce::String& internalType, const juce::String& identifier)
{
    // The first non-empty choice wins: the internal type, the name inside the identifier, the raw
    // identifier, then a fixed text. A message built from the result therefore has no gap in it.
    if (internalType.isNotEmpty())
        return internalType;

    const auto parts = PluginNodeMatcher::splitPluginIdentifier (identifier);
    return parts.name.isNotEmpty() ? parts.name : (identifier.isNotEmpty() ? identifier : juce::String ("no plug-in"));
}

// Identical strings match at once, two empty ones included. Otherwise format, name and uid decide,
// so identifiers that differ elsewhere still count as the same plug-in. The name must not be
// empty, or two identifiers without a name part could match on blanks alone.
bool samePlugin (const juce::String& a, const juce::String& b)
{
    if (a == b)
        return true;

    const auto pa = PluginNodeMatcher::splitPluginIdentifier (a);
    const auto pb = PluginNodeMatcher::splitPluginIdentifier (b);
    return pa.name.isNotEmpty() && pa.format == pb.format && pa.name == pb.name && pa.uid == pb.uid;
}

juce::File makeFreeFile (const juce::File& folder, const juce::String& fileName)
{
    auto target = folder.getChildFile (fileName);
    const auto stem = target.getFileNameWithoutExtension();

    // The stem comes from the first candidate and stays fixed, so numbers do not pile up: after
    // "Bass.klp" come "Bass 2.klp" and "Bass 3.klp", not "Bass 2 3.klp".
    for (int counter = 2; target.exists(); ++counter)
        target = folder.getChildFile (stem + " " + juce::String (counter) + PresetManager::presetFileExtension);

    return target;
}

/** One legal folder name for a category; "Imported" for one that leaves only dots. */
juce::File folderForCategory (const juce::File& presets, const juce::String& category)
{
    if (category.isEmpty())
        return presets;

    // Slashes are removed so that a category stays one folder deep: presets of
    // "Transformer/Arpeggiator" go to "TransformerArpeggiator". An empty category has already been
    // sent to the presets folder itself.
    const auto legal = juce::File::createLegalFileName (category.removeCharacters ("/\\"));

    // As folder names, "." would mean the presets folder and ".." the one above it, which the scan
    // does not cover.
    if (legal.isEmpty() || legal.containsOnly ("."))
        return presets.getChildFile (PresetManager::importedCategory);

    return presets.getChildFile (legal);
}

/** A preset's file name: legal, in its folder and never hidden (a leading dot is dropped). */
juce::String presetFileName (const juce::String& presetName)
{
    // Illegal characters go first, because removing them can expose a leading dot: "?.pad" becomes
    // ".pad" and then "pad". A name made only of dots leaves nothing and is saved as "Preset.klp".
    const auto stem = juce::File::createLegalFileName (presetName.trim()).trimCharactersAtStart (". ").trimEnd();
    return (stem.isNotEmpty() ? stem : juce::String ("Preset")) + PresetManager::presetFileExtension;
}

// Logs the same text that it returns, so a refused save or apply leaves a trace even when the
// caller drops the result.
juce::Result refuse (const juce::String& text)
{
    KALVO_LOG_WARN ("PresetManager: %s", text.toRawUTF8());
    return juce::Result::fail (text);
}
}

//==============================================================================
PresetManager::PresetManager (const juce::File& presetsFolder) : folder (presetsFolder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        KALVO_LOG_WARN ("Cannot create the presets folder %s", folder.getFullPathName().toRawUTF8());
}

// Clearing the library destroys its records, and a caller may have passed one of them in by
// reference. Methods here therefore finish using their PresetInfo argument before they call this.
void PresetManager::scanPresets()
{
    library.clear();

    // A link loop in the user's folder (a link to "." or to a folder above) must not hang the scan.
    const auto found = FolderScan::findFiles (folder, juce::String ("*") + presetFileExtension, true);

    if (found.cutShort.isNotEmpty())
        KALVO_LOG_WARN ("PresetManager: the presets folder %s was not searched to the end: %s",
                        folder.getFullPathName().toRawUTF8(), found.cutShort.toRawUTF8());

    leftOut.clear();
    std::vector<LeftOut> cut;

    for (const auto& file : found.files)
    {
        // The notes must be fresh for each file: a successful read does not clear the refusal, so
        // shared notes would carry one file's refusal over to the next readable file.
        ReadNotes notes;
        auto info = readPresetInfo (file, &notes);

        if (notes.refusal.isNotEmpty())
            leftOut.push_back ({ file, notes.refusal });
        else if (info.name.isNotEmpty())
            library.push_back (std::move (info));

        if (notes.cut.isNotEmpty())
            cut.push_back ({ file, notes.cut });
    }

    for (const auto& entry : found.unreachable)
        leftOut.push_back ({ entry.file, entry.reason });

    for (const auto& file : found.namesNotUtf8)
        leftOut.push_back ({ file, "its name is not valid UTF-8" });

    const auto byPath = [] (const LeftOut& a, const LeftOut& b)
    { return a.file.getFullPathName().compare (b.file.getFullPathName()) < 0; };
    // Both lists are put in path order, so the log and getLeftOut do not depend on the order in
    // which the folder was read or on which of the three sources an entry came from.
    std::sort (leftOut.begin(), leftOut.end(), byPath);
    std::sort (cut.begin(), cut.end(), byPath);

    // Named one by one up to a point: a folder of thousands must not flood the log.
    const auto logEach = [] (const std::vector<LeftOut>& entries, const char* what)
    {
        for (size_t i = 0; i < entries.size() && i < (size_t) maxFilesLogged; ++i)
            KALVO_LOG_WARN ("PresetManager: %s %s: %s", what, entries[i].file.getFullPathName().toRawUTF8(),
                            entries[i].reason.toRawUTF8());

        // With 25 entries, 20 lines name a file and one more line counts the remaining 5.
        if (entries.size() > (size_t) maxFilesLogged)
            KALVO_LOG_WARN ("PresetManager: %s %d more files", what, (int) entries.size() - maxFilesLogged);
    };

    logEach (leftOut, "left out");
    logEach (cut, "cut the tags of");

    // Names that differ only in case compare as equal; the stable sort then leaves them in the
    // order in which they were found.
    std::stable_sort (library.begin(), library.end(),
                      [] (const PresetInfo& a, const PresetInfo& b)
                      {
                          const auto byCategory = a.category.compare (b.category);
                          return byCategory != 0 ? byCategory < 0 : a.name.compareIgnoreCase (b.name) < 0;
                      });

    KALVO_LOG_INFO ("PresetManager: scanned %d presets", (int) library.size());
}

PresetInfo PresetManager::readPresetInfo (const juce::File& file, ReadNotes* notes)
{
    auto info = notes != nullptr ? infoFromTree (parsePresetFile (file, &notes->refusal), &notes->cut)
                                 : infoFromTree (parsePresetFile (file));
    info.file = file;
    return info;
}

PresetInfo PresetManager::readPresetInfoFromText (const juce::String& text)
{
    return infoFromTree (parsePresetText (text));
}

juce::StringArray PresetManager::getCategories() const
{
    juce::StringArray categories;

    for (const auto& p : library)
        if (! categories.contains (p.category))
            categories.add (p.category);

    // Duplicates were looked up case-sensitively, so "Pads" and "pads" both stay in the list and
    // merely sort together.
    categories.sort (true);
    return categories;
}

std::vector<PresetInfo> PresetManager::searchPresets (const juce::String& query) const
{
    if (query.isEmpty())
        return library;

    // The query is not trimmed, so blanks in it must match too. The result holds copies, which
    // stay valid after a later scan replaces the library.
    const auto wanted = query.toLowerCase();
    std::vector<PresetInfo> found;

    for (const auto& p : library)
    {
        auto hit = p.name.toLowerCase().contains (wanted) || p.description.toLowerCase().contains (wanted)
                   || p.category.toLowerCase().contains (wanted);

        // Tags are looked at only while nothing else has matched, and the first matching tag ends
        // the loop.
        for (int i = 0; ! hit && i < p.tags.size(); ++i)
            hit = p.tags[i].toLowerCase().contains (wanted);

        if (hit)
            found.push_back (p);
    }

    return found;
}

//==============================================================================
juce::String PresetManager::getNodeTypeName (const CompositionNode* node)
{
    if (node == nullptr)
        return "Unknown";

    switch (node->getType())
    {
        case NodeType::transformer:
        {
            // The kind becomes part of the name, so findMismatch keeps presets of one transformer
            // kind off nodes of another without a check of its own.
            const auto kind = node->saveState()[NodeTreeIds::transformerType].toString();
            return kind.isEmpty() ? juce::String ("Transformer") : "Transformer/" + kind;
        }

        case NodeType::plugin:
        {
            const auto* plugin = node->asPluginNode();

            if (plugin == nullptr)
                return "Plugin";

            // These internal types get a name each. Other plug-in nodes share "Effect" or
            // "Plugin", so the name alone cannot tell them apart and findMismatch also compares
            // the plug-in itself.
            if (plugin->internalType == "quadrel")
                return "Quadrel";
            if (plugin->internalType == "marzel")
                return "Marzel";
            if (plugin->internalType == "dromko")
                return "Dromko";

            return plugin->effect ? "Effect" : "Plugin";
        }

        default: break;
    }

    return NodeType::getName (node->getType());
}

juce::String PresetManager::findMismatch (const PresetInfo& preset, const CompositionNode& node)
{
    const auto typeName = getNodeTypeName (&node);

    if (! typeName.equalsIgnoreCase (preset.category))
        return "Preset type mismatch  -  select a " + preset.category + " node";

    // Internal types must be equal, so a built-in instrument's preset does not fit a hosted
    // plug-in, nor the reverse. Identifiers are compared only when both internal types are empty.
    if (const auto* plugin = node.asPluginNode())
        if (plugin->internalType != preset.internalType
            || (plugin->internalType.isEmpty() && ! samePlugin (plugin->pluginIdentifier, preset.pluginIdentifier)))
            return "Preset is for " + describePlugin (preset.internalType, preset.pluginIdentifier)
                   + "  -  select a node hosting it";

    return {};
}

// The category, node type and plug-in fields come from the node, and whatever the given metadata
// says about them is ignored; it supplies only the name, texts, flags and tags. A failure returns
// before the rescan, so the library and the listeners see no change.
juce::Result PresetManager::savePreset (const CompositionNode& node, const PresetInfo& metadata, juce::File* savedFile)
{
    if (metadata.name.trim().isEmpty())
        return refuse ("A preset needs a name");

    const auto state = node.saveState();
    const auto category = getNodeTypeName (&node);
    const auto* plugin = node.asPluginNode();

    juce::ValueTree root (ids::preset);
    juce::ValueTree meta (ids::metadata);
    meta.setProperty (ids::name, metadata.name.trim(), nullptr);
    meta.setProperty (ids::category, category, nullptr);
    meta.setProperty (ids::author, metadata.author, nullptr);
    meta.setProperty (ids::description, metadata.description, nullptr);
    meta.setProperty (ids::favorite, metadata.favorite, nullptr);
    meta.setProperty (ids::isFactory, metadata.isFactory, nullptr);
    meta.setProperty (ids::nodeType, node.getType(), nullptr);
    meta.setProperty (ids::internalType, plugin != nullptr ? plugin->internalType : juce::String(), nullptr);
    meta.setProperty (ids::transformerType, state[NodeTreeIds::transformerType].toString(), nullptr);
    meta.setProperty (ids::pluginIdentifier, plugin != nullptr ? plugin->pluginIdentifier : juce::String(), nullptr);
    juce::String tagsCut; // the caller bounds the tags it is given; what it writes, the reader reads whole
    // A comma inside a tag splits it, just as it would on reading back: "warm, dark" is stored as
    // the two tags "warm" and "dark".
    meta.setProperty (ids::tags, readTags (metadata.tags.joinIntoString (","), tagsCut).joinIntoString (","), nullptr);
    root.appendChild (meta, nullptr);

    // The state is copied into a tree of the file's own type, since the type cannot be changed on
    // an existing tree. Applying a preset does the reverse.
    juce::ValueTree nodeState (ids::nodeState);
    nodeState.copyPropertiesAndChildrenFrom (state, nullptr);

    if (plugin != nullptr)
    {
        // Gain and pan are added to the saved state here, and applyPresetTextToNode sets them back
        // through the node's setters.
        nodeState.setProperty (ids::nodeGainDb, (double) plugin->getNodeGainDb(), nullptr);
        nodeState.setProperty (ids::nodePan, (double) plugin->getNodePan(), nullptr);

        if (auto* hosted = plugin->getPlugin())
        {
            // The flush must come before the copy: it writes the plug-in's current values into its
            // state tree, and without it the preset could hold outdated ones.
            hosted->flushPluginStateToValueTree();
            juce::ValueTree pluginState (ids::pluginState);
            pluginState.copyPropertiesFrom (hosted->state, nullptr);
            // The id belongs to this one plug-in instance and must not travel to another through
            // the preset.
            pluginState.removeProperty (engine::Plugin::idProperty, nullptr);
            nodeState.appendChild (pluginState, nullptr);
        }
    }

    root.appendChild (nodeState, nullptr);

    const auto target = makeFreeFile (folderForCategory (folder, category), presetFileName (metadata.name));
    const auto text = root.toXmlString();
    juce::String failure;

    // A preset the library would not read back is not written.
    if (const auto unreadable = BoundedXml::checkWritable (text, presetLimits()); unreadable.isNotEmpty())
        return refuse ("The preset " + metadata.name.trim() + " cannot be saved: " + unreadable);

    if (! writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), &failure))
        return refuse (failure);

    KALVO_LOG_INFO ("PresetManager: saved preset '%s' to %s", metadata.name.toRawUTF8(),
                    target.getFullPathName().toRawUTF8());

    if (savedFile != nullptr)
        *savedFile = target;

    scanPresets();
    notifyListeners();
    return juce::Result::ok();
}

juce::Result PresetManager::applyPresetToNode (const PresetInfo& preset, CompositionNode* node)
{
    if (node == nullptr)
        return refuse ("No node to load the preset onto");

    // The file is read once and handed on as text, so the mismatch check and the loading work on
    // the same content even if the file changes meanwhile.
    juce::MemoryBlock bytes;
    juce::String reason;

    if (! RegularFile::readAll (preset.file, presetLimits().maxFileBytes, bytes, reason))
        return refuse ("Cannot read the preset " + preset.file.getFullPathName() + " (" + reason + ")");

    return applyPresetTextToNode (BoundedXml::textOf (bytes.getData(), bytes.getSize()), preset, node);
}

// The refusals all come before loadState, which is what leaves a refused node untouched. A new
// check belongs before that call as well.
juce::Result PresetManager::applyPresetTextToNode (const juce::String& presetText, const PresetInfo& preset,
                                                   CompositionNode* node)
{
    if (node == nullptr)
        return refuse ("No node to load the preset onto");

    const auto root = parsePresetText (presetText);
    const auto nodeState = root.getChildWithName (ids::nodeState);

    if (! nodeState.isValid())
        return refuse ("'" + preset.name + "' is not a readable preset");

    // What the file itself says it is decides, not what the caller believes.
    auto own = infoFromTree (root);

    // The caller's record is used only when the text has no metadata of its own.
    if (! root.getChildWithName (ids::metadata).isValid())
        own = preset;

    if (const auto mismatch = findMismatch (own, *node); mismatch.isNotEmpty())
        return refuse (mismatch);

    // loadState is given a tree of the node type, not "NodeState". The copy is deep, so the edits
    // below do not reach the parsed preset.
    juce::ValueTree tree (NodeTreeIds::compositionNode);
    tree.copyPropertiesAndChildrenFrom (nodeState, nullptr);

    const auto current = node->saveState();

    for (const auto& key : keptProperties)
    {
        // The node's value wins, and where the node has none the preset's is dropped. Without the
        // removal, a preset saved from a node with an "outputBus" could bring that routing to a
        // node that has none.
        if (current.hasProperty (key))
            tree.setProperty (key, current[key], nullptr);
        else
            tree.removeProperty (key, nullptr);
    }

    for (const auto& kept : { ids::connections, ids::pairOutputs })
    {
        // Looks the child up again after each removal, because a file may hold several of the same
        // name and a leftover one would sit beside the node's own.
        for (auto child = tree.getChildWithName (kept); child.isValid(); child = tree.getChildWithName (kept))
            tree.removeChild (child, nullptr);

        // A tree can have only one parent, so a copy is added instead of the child that belongs to
        // the current state.
        if (const auto nodeChild = current.getChildWithName (kept); nodeChild.isValid())
            tree.appendChild (nodeChild.createCopy(), nullptr);
    }

    // From here on the node is changed. The plug-in steps must follow:
    // applyInternalInstrumentState is given only the node, so the preset's state has to be in it
    // by then.
    node->loadState (tree);

    if (auto* plugin = node->asPluginNode())
    {
        if (InternalPluginHelpers::isInternalPluginType (plugin->internalType))
            applyInternalInstrumentState (*plugin);
        else if (engine::Plugin::Ptr hosted { plugin->getPlugin() })
        {
            // A preset saved while no plug-in was loaded has no such child; the hosted plug-in
            // then keeps its present state.
            if (const auto pluginState = tree.getChildWithName (ids::pluginState); pluginState.isValid())
                hosted->restorePluginStateFromValueTree (pluginState);
        }

        // A preset without these values sets both to 0 instead of leaving the node's current gain
        // and pan.
        plugin->setNodeGainDb ((float) (double) tree.getProperty (ids::nodeGainDb, 0.0));
        plugin->setNodePan ((float) (double) tree.getProperty (ids::nodePan, 0.0));
    }

    KALVO_LOG_INFO ("PresetManager: applied preset '%s' to node '%s'", own.name.toRawUTF8(),
                    (node->displayName.isNotEmpty() ? node->displayName : node->name).toRawUTF8());
    return juce::Result::ok();
}

//==============================================================================
bool PresetManager::importPreset (const juce::File& source)
{
    if (! source.existsAsFile() || ! source.hasFileExtension (presetFileExtension))
        return false;

    // The source is parsed before any folder is made, so a file that is refused or is not a preset
    // leaves nothing behind.
    const auto root = parsePresetFile (source);

    if (! root.hasType (ids::preset))
        return false;

    const auto meta = root.getChildWithName (ids::metadata);
    // A category that is present but empty is kept as it is, which puts the file directly in the
    // presets folder; "Imported" is for a missing one.
    const auto category = meta.isValid() && meta.hasProperty (ids::category) ? meta[ids::category].toString()
                                                                             : juce::String (importedCategory);

    const auto targetFolder = folderForCategory (folder, category);

    if (! targetFolder.createDirectory())
        return false;

    const auto target = makeFreeFile (targetFolder, source.getFileName());

    if (juce::String reason; ! RegularFile::copy (source, target, presetLimits().maxFileBytes, reason))
    {
        KALVO_LOG_WARN ("PresetManager: failed to import preset from %s", source.getFullPathName().toRawUTF8());
        return false;
    }

    KALVO_LOG_INFO ("PresetManager: imported preset from %s", source.getFullPathName().toRawUTF8());
    scanPresets();
    notifyListeners();
    return true;
}

// The library does not change, so there is no rescan and listeners are not told.
bool PresetManager::exportPreset (const PresetInfo& preset, const juce::File& destination)
{
    if (! preset.file.existsAsFile())
        return false;

    if (juce::String reason; ! RegularFile::copy (preset.file, destination, presetLimits().maxFileBytes, reason))
    {
        KALVO_LOG_WARN ("PresetManager: failed to export preset '%s'", preset.name.toRawUTF8());
        return false;
    }

    KALVO_LOG_INFO ("PresetManager: exported preset '%s' to %s", preset.name.toRawUTF8(),
                    destination.getFullPathName().toRawUTF8());
    return true;
}

bool PresetManager::deletePreset (const PresetInfo& preset)
{
    // Evaluated left to right, so deletion is attempted only for an existing file whose record is
    // not marked as factory. The mark is taken from the record passed in, not read from the file.
    if (preset.isFactory || ! preset.file.existsAsFile() || ! preset.file.deleteFile())
        return false;

    KALVO_LOG_INFO ("PresetManager: deleted preset '%s'", preset.name.toRawUTF8());
    scanPresets();
    notifyListeners();
    return true;
}

// Works without a rescan: the library is sorted by category and name, so changing the flag cannot
// put it out of order, and references into it stay valid.
void PresetManager::setFavorite (PresetInfo& preset, bool isFavorite)
{
    preset.favorite = isFavorite;

    auto root = parsePresetFile (preset.file);

    if (! root.isValid())
        return;

    if (auto meta = root.getChildWithName (ids::metadata); meta.isValid())
    {
        // Only this property changes, but the whole tree is written back, which is why the file is
        // replaced atomically.
        meta.setProperty (ids::favorite, isFavorite, nullptr);
        const auto xml = root.createXml();
        const auto text = xml != nullptr ? xml->toString() : juce::String();

        if (xml == nullptr || ! writeFileAtomically (preset.file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
            KALVO_LOG_WARN ("PresetManager: failed to update preset metadata for %s",
                            preset.file.getFullPathName().toRawUTF8());
    }

    for (auto& entry : library)
    {
        // The file identifies the record, because names may repeat. A scan adds at most one record
        // per file, so the search can stop at the first match.
        if (entry.file == preset.file)
        {
            entry.favorite = isFavorite;
            break;
        }
    }

    notifyListeners();
}

void PresetManager::removeListener (Listener* listener)
{
    // Removes every registration of the listener, even if it was added twice; one that was not
    // registered changes nothing. The pointers are not owned, so a listener must be removed before
    // it is destroyed.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// The list is walked directly, so a listener must not add or remove listeners from within
// presetsChanged.
void PresetManager::notifyListeners()
{
    for (auto* listener : listeners)
        listener->presetsChanged();
}

} // namespace kalvo
