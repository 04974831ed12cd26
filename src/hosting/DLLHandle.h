#pragma once

#include "hosting/ClapAbi.h"

#include <juce_core/juce_core.h>

namespace juce::juce_clap_helpers
{

/** One loaded ".clap" module: the open library, its "clap_entry" and its plug-in
    factory. Owned by the DLLHandleCache alone, never copied or moved; the module
    stays loaded, initialised once, until the handle is destroyed at shutdown. */
class DLLHandle
{
public:
    /** Opens the module and initialises its entry with the module's full path;
        an unusable module keeps its library open but has no entry. */
    explicit DLLHandle (const File& moduleFile);

    /** Deinitialises the entry (when it was initialised), then closes the library. */
    ~DLLHandle();

    const File& getFile() const noexcept { return file; }
    bool isUsable() const noexcept { return entry != nullptr; }

    /** The module's plug-in factory, asked for once and cached; null when the module
        is unusable or the factory lacks one of its three functions (asked again next time). */
    const clap_plugin_factory* getPluginFactory();

private:
    File file;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    DynamicLibrary library;
    CriticalSection factoryLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DLLHandle)
};

} // namespace juce::juce_clap_helpers
