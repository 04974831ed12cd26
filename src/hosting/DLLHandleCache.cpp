/*
 * Finds or loads module handles in a list searched by file, under one lock.
 */
#include "hosting/DLLHandleCache.h"

namespace juce::juce_clap_helpers
{

JUCE_IMPLEMENT_SINGLETON (DLLHandleCache)

DLLHandleCache::~DLLHandleCache()
{
    clearSingletonInstance();

    // In load order: deinit, then close.
    for (auto& handle : handles)
        handle.reset();

    handles.clear();
}

DLLHandle& DLLHandleCache::findOrCreateHandle (const File& moduleFile)
{
    // Held while the module loads too, so two threads asking for one file cannot load it twice.
    const ScopedLock sl (handlesLock);

    for (auto& handle : handles)
        if (handle->getFile() == moduleFile)
            return *handle;

    // The unique_ptr keeps returned references valid when the vector reallocates.
    handles.push_back (std::make_unique<DLLHandle> (moduleFile));
    return *handles.back();
}

int DLLHandleCache::getNumHandles() const
{
    const ScopedLock sl (handlesLock);
    return (int) handles.size();
}

} // namespace juce::juce_clap_helpers
