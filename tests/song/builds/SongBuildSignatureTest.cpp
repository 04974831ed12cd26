/*
 * Pins down the text that stands for the inputs of a clip's build, and the cached digest of the
 * automation lanes that goes into it. A fixture makes the signature anew on each call, so a test
 * can change one input and compare before with after. The last test drives the digest cache
 * directly, whose answers follow the document's revision number and not its lanes.
 */
#include "song/builds/SongBuildSignature.h"
#include "song/document/SongDocument.h"
#include "song/parameters/SongParameterIds.h"

#include "SongTestHelpers.h"

#include <functional>
#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

struct SignatureFixture
{
    SignatureFixture()
    {
        recipe.id = juce::Uuid ("11111111111111111111111111111111");
        recipe.revision = 3;
        clip.partId = juce::Uuid ("22222222222222222222222222222222");
        clip.startBeat = 8.0;
        clip.lengthBeats = 16.0;
        clip.sourceOffsetBeats = 0.5;
        document.tempo = 128.0;
        document.beatsPerBar = 3;
        // The lane gets a random id, so signatures should be compared within one fixture, not
        // between two.
        document.automation.push_back (
            test::lane ({ juce::Uuid(), "depth" }, { test::envelope (0.0, 4.0, { { 0.0, 0.2f } }) }));
    }

    juce::String signature() const
    {
        return makeBuildSignature (document, clip, recipe, makeAutomationDigest (document));
    }

    SongDocument document;
    SongClip clip;
    SongRecipe recipe;
};

TEST (SongBuildSignature, ReadsItsInputsInOrder)
{
    SignatureFixture f;
    // The expected digest is the hash of the lane's XML, taken from the fixture because the random
    // id rules out a literal.
    const auto lane = f.document.automation.front().toValueTree().toXmlString();
    EXPECT_EQ (f.signature(),
               "11111111111111111111111111111111:3:128.000000000:3:8.000000000:16.000000000:0.500000000:1:"
               "22222222222222222222222222222222:"
                   + juce::String (lane.hashCode64()));
}

TEST (SongBuildSignature, EveryInputButTheTempoLaneChangesIt)
{
    // The tempo step is the last of the nine decimals in the text: 128.000000000 becomes
    // 128.000000001.
    const std::pair<const char*, std::function<void (SignatureFixture&)>> changes[] = {
        { "recipe revision", [] (auto& f) { ++f.recipe.revision; } },
        { "tempo", [] (auto& f) { f.document.tempo = 128.000000001; } },
        { "bar", [] (auto& f) { f.document.beatsPerBar = 4; } },
        { "start", [] (auto& f) { f.clip.startBeat = 9.0; } },
        { "length", [] (auto& f) { f.clip.lengthBeats = 15.0; } },
        { "offset", [] (auto& f) { f.clip.sourceOffsetBeats = 0.0; } },
        { "loop", [] (auto& f) { f.clip.loop = false; } },
        { "part", [] (auto& f) { f.clip.partId = juce::Uuid(); } },
        { "a lane's point",
          [] (auto& f) { f.document.automation.front().envelopes.front().points.front().value = 0.3f; } },
        { "a lane added", [] (auto& f) { f.document.automation.push_back (f.document.automation.front()); } },
    };

    for (const auto& [name, change] : changes)
    {
        SignatureFixture f;
        const auto before = f.signature();
        change (f);
        EXPECT_NE (f.signature(), before) << name;
    }

    SignatureFixture f;
    const auto before = f.signature();
    f.document.automation.push_back (
        test::lane (SongParameterIds::tempoAddress(), { test::envelope (0.0, 4.0, { { 0.0, 0.9f } }) }));
    EXPECT_EQ (f.signature(), before);
}

TEST (SongBuildSignature, TheDigestIsComputedOncePerRevision)
{
    SignatureFixture f;
    SongAutomationDigestCache cache;
    const auto first = cache.get (f.document);
    f.document.automation.clear();
    // The lanes are gone but the revision is unchanged, so the cache still gives the old digest.
    EXPECT_EQ (cache.get (f.document), first);

    ++f.document.revision;
    // With a new revision the digest is made again, and no lanes give an empty string.
    EXPECT_TRUE (cache.get (f.document).isEmpty());

    // A build result changes no lane: the digest is carried to the next revision.
    cache.carryOver (f.document.revision, f.document.revision + 1);
    // The cache already holds an empty digest for the coming revision, so this lane does not show
    // in it.
    f.document.automation.push_back (test::lane ({ juce::Uuid(), "x" }, {}));
    ++f.document.revision;
    EXPECT_TRUE (cache.get (f.document).isEmpty());
}

} // namespace
} // namespace kalvo::song
