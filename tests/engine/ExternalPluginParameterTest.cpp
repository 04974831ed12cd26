#include "support/EngineTestHelpers.h"
#include "LatentTestPlugin.h"
#include "engine/plugins/ExternalPluginParameter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
/** An instance's parameter that can run something in the middle of a block's sync, as
    the message thread can at any moment. */
struct HostedParameter : public juce::AudioProcessorParameter
{
    float value = 0.5f;
    mutable std::function<void()> duringSetValue, duringGetValue;

    float getValue() const override
    {
        if (auto hook = std::exchange (duringGetValue, nullptr))
            hook();
        return value;
    }

    void setValue (float newValue) override
    {
        value = newValue;
        if (auto hook = std::exchange (duringSetValue, nullptr))
            hook();
    }

    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int) const override { return "Level"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
};

struct Race
{
    const char* name;
    bool aMoveToSend; // the sync sends a value, or else reads the instance's
    // Where the block's sync is when the message thread sets the value.
    std::function<void()> HostedParameter::*hook;
};
} // namespace

// A value set on the message thread while the audio thread syncs the parameter is the
// next block's move: it reaches the instance and is not undone by the instance's older value.
TEST (ExternalPluginParameter, AValueSetDuringABlocksSyncReachesTheInstanceAtTheNext)
{
    const Race races[] {
        { "while the block sends a move", true, &HostedParameter::duringSetValue },
        { "while the block reads the instance's value", false, &HostedParameter::duringGetValue },
    };

    for (const auto& race : races)
    {
        SCOPED_TRACE (race.name);
        auto engine = makeTestEngine();
        engine->getPluginManager().createBuiltInType<LatentPlugin>();
        auto edit = Edit::createEmpty (*engine);
        auto owner = edit->getPluginCache().createNewPlugin (LatentPlugin::xmlTypeName, {});
        ASSERT_NE (owner, nullptr);

        HostedParameter hosted;
        ExternalPluginParameter::Ptr parameter (new ExternalPluginParameter (*owner, hosted, "level"));
        parameter->syncWithInstance (hosted, 1);

        if (race.aMoveToSend)
            parameter->setParameter (0.2f, juce::dontSendNotification);

        hosted.*race.hook = [&] { parameter->setParameter (0.3f, juce::dontSendNotification); };
        parameter->syncWithInstance (hosted, 1);
        ASSERT_FALSE (hosted.duringSetValue || hosted.duringGetValue) << "the sync did not come where the race is";

        parameter->syncWithInstance (hosted, 1);
        parameter->syncWithInstance (hosted, 1);
        EXPECT_FLOAT_EQ (hosted.value, 0.3f);
        EXPECT_FLOAT_EQ (parameter->getCurrentValue(), 0.3f);
    }
}
