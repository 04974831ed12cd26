#include "song/parameters/SongParameterRegistry.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

// A parameter is registered once for the whole song, whatever occurrence the
// registering code left in its address: every clip's address finds it, and a
// second registration replaces the first instead of adding a twin.
TEST (SongParameterRegistry, ARegistrationCarryingAClipIsTheSongWideParameter)
{
    const juce::Uuid owner, clip, otherClip;
    SongParameterRegistry registry;

    SongParameterSpec scoped;
    scoped.address = { owner, "gain", clip };
    scoped.name = "Gain";
    const auto first = registry.registerBinding (scoped);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->spec.address.occurrenceId.isNull());

    for (const auto& occurrence : { juce::Uuid::null(), clip, otherClip })
    {
        const ParameterAddress address { owner, "gain", occurrence };
        ASSERT_NE (registry.findSpec (address), nullptr);
        EXPECT_EQ (registry.findBinding (address), first);
    }

    SongParameterSpec songWide = scoped;
    songWide.address.occurrenceId = juce::Uuid::null();
    const auto second = registry.registerBinding (songWide);
    EXPECT_FALSE (first->alive.load());
    EXPECT_EQ (registry.getBindings().size(), 1u);
    EXPECT_EQ (registry.findBinding ({ owner, "gain", clip }), second);
}

} // namespace
} // namespace kalvo::song
