/*
 * Builds a text signature from the recipe, clip, timing and automation values, so that two builds
 * can be compared as strings; the automation part is cached per document revision.
 */
#include "song/builds/SongBuildSignature.h"

#include "song/document/SongDocument.h"

namespace kalvo::song
{

juce::String makeAutomationDigest (const SongDocument& document)
{
    juce::String digest;

    // Lane order counts, and the leading colon lets the digest follow the signature directly.
    // Tempo lanes are skipped.
    for (const auto& lane : document.automation)
        if (! lane.isSongTempoLane())
            digest << ":" << juce::String (lane.toValueTree().toXmlString().hashCode64());

    return digest;
}

juce::String makeBuildSignature (const SongDocument& document, const SongClip& clip, const SongRecipe& recipe,
                                 const juce::String& automationDigest)
{
    // Nine decimals: 120 becomes 120.000000000, and smaller differences vanish.
    const auto beats = [] (double value) { return juce::String (value, 9); };
    juce::StringArray items { recipe.id.toString(),           juce::String (recipe.revision),
                              beats (document.tempo),         juce::String (document.beatsPerBar),
                              beats (clip.startBeat),         beats (clip.lengthBeats),
                              beats (clip.sourceOffsetBeats), clip.loop ? "1" : "0",
                              clip.partId.toString() };
    return items.joinIntoString (":") + automationDigest;
}

const juce::String& SongAutomationDigestCache::get (const SongDocument& document)
{
    if (revision != document.revision)
    {
        digest = makeAutomationDigest (document);
        revision = document.revision;
    }

    return digest;
}

void SongAutomationDigestCache::carryOver (juce::uint64 oldRevision, juce::uint64 newRevision)
{
    // Only for revisions that leave automation unchanged: a digest cached for 7 then serves 8
    // without hashing again.
    if (revision == oldRevision)
        revision = newRevision;
}

} // namespace kalvo::song
