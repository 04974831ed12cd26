#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::song
{

class SongDocument;
struct SongClip;
struct SongRecipe;

/** ":" and the 64-bit hash of each automation lane's XML, in list order, the
    song tempo lane left out: what every clip's build depends on in the lanes. */
juce::String makeAutomationDigest (const SongDocument&);

/** The key that says whether a clip's performance is still current: the
    recipe and its revision, the song's tempo and bar, the clip's place,
    length, offset, loop and part, then the automation digest. */
juce::String makeBuildSignature (const SongDocument&, const SongClip&, const SongRecipe&,
                                 const juce::String& automationDigest);

/** The automation digest of a document, computed once per document revision. */
class SongAutomationDigestCache
{
public:
    const juce::String& get (const SongDocument&);

    /** A change that touched no lane: the digest of the old revision stays valid. */
    void carryOver (juce::uint64 oldRevision, juce::uint64 newRevision);

private:
    juce::String digest;
    juce::uint64 revision = 0;
};

} // namespace kalvo::song
