#pragma once

#include "hosting/DLLHandle.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace juce::juce_clap_helpers
{

/** The process-wide cache of loaded CLAP modules: each file is loaded and
    initialised once, on first listing or instance creation, and stays loaded
    (also when it proved unusable) until JUCE's shutdown deletes the cache.
    Any thread: the handle list is guarded by a lock. */
class DLLHandleCache : private DeletedAtShutdown
{
public:
    DLLHandleCache() = default;
    ~DLLHandleCache() override;

    /** The handle of the file, loading the module on first use. Never null. */
    DLLHandle& findOrCreateHandle (const File& moduleFile);

    /** How many modules are loaded (usable or not). */
    int getNumHandles() const;

    JUCE_DECLARE_SINGLETON (DLLHandleCache, false)

private:
    std::vector<std::unique_ptr<DLLHandle>> handles;
    CriticalSection handlesLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DLLHandleCache)
};

} // namespace juce::juce_clap_helpers
