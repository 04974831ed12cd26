#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo
{

/** One section of the legacy scene arrangement: a span of bars that recalls a
    scene, may repeat, and may jump elsewhere by its follow action. */
struct ArrangementSection
{
    enum FollowMode : int
    {
        followNone = 0, // go on to the next section
        followRepeat = 1, // play this section again
        followRandomOther = 2, // a random other unmuted section
        followJump = 3 // the section named by followTarget
    };

    static constexpr int maxBars = 1048576, maxRepeats = 1048576;

    juce::Uuid id;
    juce::String name;
    /** The sum of the lengths before it, once normalised: sections lie end to end from bar 0. */
    int startBar = 0;
    int lengthBars = 8;
    int sceneIndex = -1; // -1: no scene
    double crossfadeBeats = 0.0;
    juce::int64 randomSeed = 0; // 0: keep the project seed
    float energy = 0.5f;
    int roleId = -1; // the song-structure role, -1 for none
    int repeats = 1;
    bool muted = false; // skipped in playback
    int followMode = followNone;
    juce::Uuid followTarget = juce::Uuid::null();
    float followChance = 1.0f; // the chance, 0..1, that the follow action is taken
};

/** The older, scene-based arrangement of a project: at most 64 sections in
    order, switched on as a whole, and kept in the project file as the tree
    "SongArrangement" (ids in the dashed form).

    A plain value. The project's clock reads it on every step while it plays,
    so the project edits it under its graph lock then.
*/
class SongArrangement
{
public:
    static constexpr int maxSections = 64;

    std::vector<ArrangementSection> sections;
    bool enabled = false;
    /** After the last section playback goes on with the first. */
    bool loopEnabled = false;

    /** Appends a copy while fewer than maxSections exist, then normalises. */
    void addSection (const ArrangementSection&);
    /** No sections, not enabled, not looping. */
    void clear();

    /** The first section that is not muted, or -1. */
    int firstUnmutedSection() const noexcept;
    const ArrangementSection* getSection (int index) const noexcept;
    /** The first section with startBar <= bar < startBar + lengthBars, or -1. */
    int sectionIndexAtBar (int bar) const noexcept;
    /** -1 for the null id, else the first section with that id, or -1. */
    int findSectionById (const juce::Uuid&) const noexcept;

    int getTotalBars() const noexcept;
    double getTotalBeats (int beatsPerBar) const noexcept;
    /** 0 when the tempo is not above 0. */
    double getTotalSeconds (double tempo, int beatsPerBar) const noexcept;

    /** Not looping, and every section unmuted, played once and without a follow mode. */
    bool isPlainSequence() const noexcept;

    /** Clamps lengths, repeats, crossfades and chances, and lays the sections
        end to end from bar 0; the order never changes. */
    void normalise();

    juce::ValueTree toValueTree() const;
    /** A tree of another type changes nothing; at most maxSections are read. */
    void fromValueTree (const juce::ValueTree&);

    static const juce::Identifier treeType;
};

} // namespace kalvo
