/*
 * Turns a CLAP plug-in descriptor into a JUCE PluginDescription and runs work on the message
 * thread. Descriptor texts go through clapText, so a null field ends up as an empty string. The id
 * is kept only as its 32-bit hash, so matching a saved description means hashing the descriptor's
 * id the same way.
 */
#include "hosting/ClapDescriptions.h"

namespace juce::juce_clap_helpers
{

int clapIdHash (const char* id) noexcept
{
    uint32_t hash = 0;

    // The cast through int8_t gives the same hash whether char is signed or not: "ab" yields 97 *
    // 31 + 98 = 3105, and a byte of 0xE9 adds -23.
    if (id != nullptr)
        for (auto* c = id; *c != 0; ++c)
            hash = hash * 31u + (uint32_t) (int32_t) (int8_t) *c;

    return (int) hash;
}

String clapText (const char* text) { return text != nullptr ? String::fromUTF8 (text) : String(); }

bool isUsableDescriptor (const clap_plugin_descriptor* descriptor) noexcept
{
    return descriptor != nullptr && descriptor->id != nullptr && descriptor->id[0] != 0 && descriptor->name != nullptr
           && descriptor->name[0] != 0;
}

bool hasFeature (const clap_plugin_descriptor& descriptor, const char* feature) noexcept
{
    if (descriptor.features == nullptr)
        return false;

    for (auto* const* f = descriptor.features; *f != nullptr; ++f)
        if (std::strcmp (*f, feature) == 0)
            return true;

    return false;
}

PluginDescription fillDescriptionFromDescriptor (const File& moduleFile, const clap_plugin_descriptor& descriptor,
                                                 int numInputChannels, int numOutputChannels)
{
    PluginDescription d;
    d.name = clapText (descriptor.name);
    d.descriptiveName = clapText (descriptor.description);
    d.pluginFormatName = "CLAP";

    // The second feature is preferred: "instrument", "synthesizer" gives "synthesizer", while a
    // lone "audio-effect" is used itself.
    if (auto* features = descriptor.features; features != nullptr && features[0] != nullptr)
        d.category = clapText (features[1] != nullptr ? features[1] : features[0]);

    d.manufacturerName = clapText (descriptor.vendor);
    d.version = clapText (descriptor.version);
    d.fileOrIdentifier = moduleFile.getFullPathName();
    d.lastFileModTime = moduleFile.getLastModificationTime();
    d.lastInfoUpdateTime = Time::getCurrentTime();
    d.uniqueId = clapIdHash (descriptor.id);
    d.isInstrument = hasFeature (descriptor, "instrument");
    d.numInputChannels = numInputChannels;
    d.numOutputChannels = numOutputChannels;
    return d;
}

void callOnMessageThreadAndWait (std::function<void()> function)
{
    auto* mm = MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        function();
        return;
    }

    // The call blocks until the function has run, so passing the address of the local parameter is
    // valid. The caller must not hold a lock the message thread needs, or both wait forever.
    mm->callFunctionOnMessageThread (
        [] (void* userData) -> void*
        {
            (*static_cast<std::function<void()>*> (userData))();
            return nullptr;
        },
        &function);
}

} // namespace juce::juce_clap_helpers
