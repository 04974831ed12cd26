/*
 * Loads a module, initialises its entry and hands out its factory. A non-null entry means that
 * init succeeded, and both getPluginFactory and the destructor rely on that.
 */
#include "hosting/DLLHandle.h"

namespace juce::juce_clap_helpers
{

DLLHandle::DLLHandle (const File& moduleFile) : file (moduleFile)
{
    if (! library.open (file.getFullPathName()))
        return;

    auto* candidate = static_cast<const clap_plugin_entry*> (library.getFunction ("clap_entry"));

    if (candidate == nullptr || candidate->init == nullptr || candidate->deinit == nullptr
        || candidate->get_factory == nullptr)
        return;

    // The entry is stored only after init succeeds, so a failed init is never followed by deinit.
    if (candidate->init (file.getFullPathName().toRawUTF8()))
        entry = candidate;
}

DLLHandle::~DLLHandle()
{
    // The entry lives inside the library, so deinit has to run before the close unmaps it.
    if (entry != nullptr)
        entry->deinit();

    entry = nullptr;
    factory = nullptr;
    library.close();
}

const clap_plugin_factory* DLLHandle::getPluginFactory()
{
    if (entry == nullptr)
        return nullptr;

    // Keeps two threads from filling or resetting the cached factory at once.
    const ScopedLock sl (factoryLock);

    if (factory == nullptr)
        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (factory == nullptr || factory->get_plugin_count == nullptr || factory->get_plugin_descriptor == nullptr
        || factory->create_plugin == nullptr)
    {
        factory = nullptr;
        return nullptr;
    }

    return factory;
}

} // namespace juce::juce_clap_helpers
