/*
 * Holds the two registries that plug-ins are made from: the built-in types, looked up by the type
 * name in a state, and the list of scanned plug-ins, which is loaded from the property storage at
 * start and written back whenever it changes. A hosted plug-in passes through both, first as a
 * built-in wrapper type and then as an instance made from its scanned description.
 */
#include "engine/PluginManager.h"

#include "engine/Engine.h"
#include "engine/LV2ScanFormat.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/RackInstance.h"
#include "engine/plugins/StockPluginRegistration.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

namespace kalvo::engine
{

static const char* const knownPluginListKey = "knownPluginList";

PluginManager::PluginManager (Engine& e) : engine (e)
{
    // JUCE's default formats here, but an LV2 that tells a scan worker where to look.
    pluginFormatManager.addFormat (new juce::VST3PluginFormat());
    pluginFormatManager.addFormat (new LV2ScanFormat());

    if (auto xml = engine.getPropertyStorage().getXmlProperty (knownPluginListKey))
        knownPluginList.recreateFromXml (*xml);

    // Registered after the stored list is loaded, so that loading does not cause the same list to
    // be saved again.
    knownPluginList.addChangeListener (this);

    createBuiltInType<VolumeAndPanPlugin>();
    createBuiltInType<LevelMeterPlugin>();
    createBuiltInType<AuxSendPlugin>();
    createBuiltInType<AuxReturnPlugin>();
    createBuiltInType<ExternalPlugin>();
    createBuiltInType<RackInstance>();
    createBuiltInType<ToneGeneratorPlugin>();
    registerStockPluginTypes (*this);
}

PluginManager::~PluginManager()
{
    knownPluginList.removeChangeListener (this);
    // The scanner may still reference the list: it goes with it.
    knownPluginList.setCustomScanner (nullptr);
}

void PluginManager::changeListenerCallback (juce::ChangeBroadcaster*) { saveKnownPluginList(); }

juce::String PluginManager::notScannedMessage (const juce::PluginDescription& d)
{
    return "\"" + d.name + "\" (" + d.pluginFormatName + ", " + d.fileOrIdentifier
           + ") is not among the scanned plug-ins - scan it in the Plugins dialog, then load the project again";
}

std::unique_ptr<juce::PluginDescription> PluginManager::findKnownPlugin (const juce::PluginDescription& wanted) const
{
    // Format, file and unique ID must all match; the unique ID tells apart several plug-ins in one
    // file. The name is not compared, so a renamed plug-in is still found.
    for (const auto& d : knownPluginList.getTypes())
        if (d.pluginFormatName == wanted.pluginFormatName && d.fileOrIdentifier == wanted.fileOrIdentifier
            && d.uniqueId == wanted.uniqueId)
            return std::make_unique<juce::PluginDescription> (d);

    return {};
}

void PluginManager::addBuiltInType (std::unique_ptr<BuiltInTypeBase> type)
{
    if (type == nullptr)
        return;

    // A second registration under the same name takes over the first one's slot, so names stay
    // unique and the lookups below can stop at the first match.
    for (auto& existing : builtInTypes)
        if (existing->type == type->type)
        {
            existing = std::move (type);
            return;
        }

    builtInTypes.push_back (std::move (type));
}

bool PluginManager::isBuiltInType (const juce::String& type) const
{
    for (auto& t : builtInTypes)
        if (t->type == type)
            return true;

    return false;
}

juce::StringArray PluginManager::getBuiltInTypeIDs() const
{
    juce::StringArray ids;

    for (auto& t : builtInTypes)
        ids.add (t->type);

    return ids;
}

Plugin::Ptr PluginManager::createPlugin (const PluginCreationInfo& info)
{
    auto type = info.state[Plugin::typeProperty].toString();

    for (auto& t : builtInTypes)
        if (t->type == type)
            return t->create (info);

    // A state without a type property, or with an unregistered one, ends here; both PluginCache
    // and PluginList log a null result for their own case.
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> PluginManager::createPluginInstance (const juce::PluginDescription& desc,
                                                                                double sampleRate, int blockSize,
                                                                                juce::String& error)
{
    error.clear();
    const auto known = findKnownPlugin (desc);

    if (known == nullptr)
    {
        error = notScannedMessage (desc);
        return {};
    }

    // Loads from the scanned entry, not from the caller's description, which only serves to find
    // it.
    auto instance = pluginFormatManager.createPluginInstance (*known, sampleRate, blockSize, error);

    // Makes sure that a null result comes with a message, even when the format gave none.
    if (instance == nullptr && error.isEmpty())
        error = "The plug-in \"" + desc.name + "\" could not be loaded";

    return instance;
}

std::unique_ptr<juce::PluginDescription> PluginManager::findDescription (const juce::String& key) const
{
    // The key is tried from the most exact meaning to the loosest: identifier string, then file,
    // then plain name. A file or name shared by several plug-ins gives the first one in the list,
    // and the name must match in case too.
    if (auto d = knownPluginList.getTypeForIdentifierString (key))
        return d;

    if (auto d = knownPluginList.getTypeForFile (key))
        return d;

    for (auto& d : knownPluginList.getTypes())
        if (d.name == key)
            return std::make_unique<juce::PluginDescription> (d);

    return {};
}

int PluginManager::scanAndAddFile (const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    for (auto* format : pluginFormatManager.getFormats())
    {
        if (! format->getName().equalsIgnoreCase (formatName))
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        // The true argument skips files that are already listed and unchanged. Their known
        // plug-ins are still put into found, so the result counts what the file holds, not what is
        // new.
        knownPluginList.scanAndAddFile (fileOrIdentifier, true, found, *format);
        return found.size();
    }

    // Zero stands for an unknown format name as well as for a file without plug-ins.
    return 0;
}

void PluginManager::saveKnownPluginList()
{
    // Uses the same key as the constructor, so this is what the next start reads back.
    if (auto xml = knownPluginList.createXml())
        engine.getPropertyStorage().setXmlProperty (knownPluginListKey, *xml);
}

} // namespace kalvo::engine
