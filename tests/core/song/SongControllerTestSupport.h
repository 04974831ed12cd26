#pragma once

#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"

#include "engine/Plugin.h"

namespace kalvo::test
{

/** Runs the message loop until the condition holds; false after a generous limit. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > conditionWaitMs)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Counts the allocations of the plug-ins between an opening and a closing gate
    on its track (they run one after the other on the same thread). */
struct AllocationGate : public engine::Plugin
{
    using engine::Plugin::Plugin;
    static constexpr const char* xmlTypeName = "test_allocation_gate";

    juce::String getName() const override { return "Gate"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    bool producesMidiOutput() override { return true; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    void applyToBuffer (const engine::PluginRenderContext&) noexcept override
    {
        AllocationCounter::setCountingOnThisThread (opens);
        ++blocks;
    }

    bool opens = false;
    int blocks = 0;
};

} // namespace kalvo::test
