#pragma once

#include "engine/Plugin.h"
#include "support/ChildProcessHelpers.h"

#include <atomic>
#include <pthread.h>
#include <thread>

namespace kalvo::engine::test
{

/** On its first block, waits (for a generous while) until as many instances as
    expected have started theirs: instances on tracks rendering side by side meet,
    instances rendered one after another cannot. Then notes its thread and, when
    asked, allocates once. Register it with createBuiltInType<RendezvousPlugin>()
    and call expect() before the render. */
struct RendezvousPlugin : public Plugin
{
    explicit RendezvousPlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "test_rendezvous";

    static void expect (int count, bool shouldAllocate = false) noexcept
    {
        arrived.store (0);
        expected = count;
        allocateOnMeeting = shouldAllocate;
    }

    juce::String getName() const override { return "Rendezvous"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    void applyToBuffer (const PluginRenderContext&) noexcept override
    {
        if (std::exchange (arrivedOnce, true))
            return;

        arrived.fetch_add (1);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (arrived.load() < expected
               && juce::Time::getMillisecondCounterHiRes() - start < kalvo::test::conditionWaitMs)
            std::this_thread::yield();

        met = arrived.load() >= expected;
        thread = pthread_self();

        if (allocateOnMeeting)
            delete new volatile int (1);
    }

    bool arrivedOnce = false, met = false;
    pthread_t thread {};

    static inline std::atomic<int> arrived { 0 };
    static inline int expected = 2;
    static inline bool allocateOnMeeting = false;
};

} // namespace kalvo::engine::test
