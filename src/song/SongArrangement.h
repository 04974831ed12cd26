#pragma once

#include <cstdint>
#include <vector>

namespace kalvo
{

/** One section of the legacy scene arrangement, stepped bar by bar by the
    project's clock tick. */
struct ArrangementSection
{
    enum FollowMode : int
    {
        followNone = 0,
        followRepeat = 1,
        followRandomOther = 2,
        followJump = 3
    };

    int startBar = 0;
    int lengthBars = 4;
    int sceneIndex = -1; // -1 = no scene
    double crossfadeBeats = 0.0;
    std::uint64_t randomSeed = 0; // 0 = keep the project seed
    float energy = 0.5f;
    int roleId = -1;
    int repeats = 1; // passes before the next section; 0 counts as 1
    bool muted = false;
    int followMode = followNone;
    int followTarget = -1; // section index for followJump
    float followChance = 1.0f; // 0..1
};

/** The legacy arrangement: sections in order, switched on as a whole. */
struct SongArrangement
{
    std::vector<ArrangementSection> sections;
    bool enabled = false;
    bool loopEnabled = false;

    const ArrangementSection* getSection (int index) const noexcept
    {
        return index >= 0 && index < (int) sections.size() ? &sections[(size_t) index] : nullptr;
    }

    /** Not looping, and every section unmuted, played once and without a follow mode. */
    bool isPlainSequence() const noexcept
    {
        if (loopEnabled)
            return false;

        for (const auto& s : sections)
            if (s.muted || s.repeats > 1 || s.followMode != ArrangementSection::followNone)
                return false;

        return true;
    }

    void clear()
    {
        sections.clear();
        enabled = false;
        loopEnabled = false;
    }
};

} // namespace kalvo
