#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kalvo
{

/** The REX loop library that .rex and .rx2 files need. The engine host starts
    it once and shuts it down when it goes; without it REX files fail to load.
    Message thread. */
class RexLibrary
{
public:
    virtual ~RexLibrary() = default;

    /** Starts the library; true when it runs (also when it was already started). */
    virtual bool initialise() = 0;

    /** Shuts a started library down; otherwise does nothing. */
    virtual void shutdown() = 0;

    virtual bool isRunning() const = 0;

    /** The platform's library. On Linux there is none: it reports itself missing. */
    static std::unique_ptr<RexLibrary> createForPlatform();
};

} // namespace kalvo
