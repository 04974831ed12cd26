/*
 * Holds the section list of the scene-based arrangement, answers questions about bars, beats and
 * seconds, and converts it to and from a ValueTree. Start bars are derived values: normalise
 * recomputes them from the order and lengths, and addSection, clear and fromValueTree finish with
 * it. Code that edits the public section list directly must call normalise before it relies on
 * positions or totals.
 */
#include "song/document/SongArrangement.h"

#include "base/SavedValues.h"
#include "song/document/SongUuid.h"

#include <cmath>

namespace kalvo
{

namespace
{
namespace ids
{
const juce::Identifier enabled ("enabled");
const juce::Identifier loopEnabled ("loopEnabled");
const juce::Identifier section ("Section");
const juce::Identifier id ("id");
const juce::Identifier name ("name");
const juce::Identifier startBar ("startBar");
const juce::Identifier lengthBars ("lengthBars");
const juce::Identifier sceneIndex ("sceneIndex");
const juce::Identifier crossfadeBeats ("crossfadeBeats");
const juce::Identifier randomSeed ("randomSeed");
const juce::Identifier energy ("energy");
const juce::Identifier roleId ("roleId");
const juce::Identifier repeats ("repeats");
const juce::Identifier muted ("muted");
const juce::Identifier followMode ("followMode");
const juce::Identifier followTarget ("followTarget");
const juce::Identifier followChance ("followChance");
}


juce::Uuid readId (const juce::ValueTree& tree, const juce::Identifier& name, const juce::Uuid& fallback)
{
    // A missing property reads as an empty string, so it takes the fallback just as an empty one
    // does.
    const auto text = tree[name].toString();
    return text.isEmpty() ? fallback : song::SongUuid::fromDigits (text);
}
}

const juce::Identifier SongArrangement::treeType ("SongArrangement");

void SongArrangement::addSection (const ArrangementSection& section)
{
    // When the list is full the new section is dropped without notice, but the existing ones are
    // still normalised.
    if ((int) sections.size() < maxSections)
        sections.push_back (section);

    normalise();
}

void SongArrangement::clear()
{
    sections.clear();
    enabled = false;
    loopEnabled = false;
    normalise();
}

int SongArrangement::firstUnmutedSection() const noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (! sections[i].muted)
            return (int) i;

    return -1;
}

const ArrangementSection* SongArrangement::getSection (int index) const noexcept
{
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index. The
    // pointer goes into the vector, so adding or removing sections can invalidate it.
    return index >= 0 && index < (int) sections.size() ? &sections[(size_t) index] : nullptr;
}

int SongArrangement::sectionIndexAtBar (int bar) const noexcept
{
    // The end is exclusive: with 8 bars from bar 0 and the next section at bar 8, bar 8 belongs to
    // the second.
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].startBar <= bar && bar < sections[i].startBar + sections[i].lengthBars)
            return (int) i;

    return -1;
}

int SongArrangement::findSectionById (const juce::Uuid& sectionId) const noexcept
{
    if (sectionId.isNull())
        return -1;

    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].id == sectionId)
            return (int) i;

    return -1;
}

int SongArrangement::getTotalBars() const noexcept
{
    // Each section counts once, whatever its repeats or mute state. Normalised, 64 sections of
    // 1048576 bars make 67108864, which fits an int.
    int total = 0;

    for (const auto& s : sections)
        total += s.lengthBars;

    return total;
}

// Converted to double before multiplying: 67108864 bars of 32 beats are 2147483648, one more than
// a 32-bit int holds.
double SongArrangement::getTotalBeats (int beatsPerBar) const noexcept { return (double) getTotalBars() * beatsPerBar; }

double SongArrangement::getTotalSeconds (double tempo, int beatsPerBar) const noexcept
{
    // Written as a negation so that a NaN tempo also returns 0. As an example, 16 bars of 4 beats
    // at 120 come to 64 * 60 / 120 = 32 seconds.
    if (! (tempo > 0.0))
        return 0.0;

    return getTotalBeats (beatsPerBar) * 60.0 / tempo;
}

bool SongArrangement::isPlainSequence() const noexcept
{
    // An arrangement without sections counts as plain unless it loops.
    if (loopEnabled)
        return false;

    for (const auto& s : sections)
        if (s.muted || s.repeats > 1 || s.followMode != ArrangementSection::followNone)
            return false;

    return true;
}

void SongArrangement::normalise()
{
    // Lengths are clamped before they are added up, so the starts follow the corrected values:
    // lengths 8, 0 and 4 become 8, 1 and 4, with starts 0, 8 and 9.
    int bar = 0;

    for (auto& s : sections)
    {
        s.lengthBars = juce::jlimit (1, ArrangementSection::maxBars, s.lengthBars);
        s.repeats = juce::jlimit (1, ArrangementSection::maxRepeats, s.repeats);

        // The negated test sends NaN, infinity and negative values to 0 alike.
        if (! (std::isfinite (s.crossfadeBeats) && s.crossfadeBeats > 0.0))
            s.crossfadeBeats = 0.0;

        // A chance that is not finite becomes 1, the default, since clamping cannot repair NaN.
        s.followChance = std::isfinite (s.followChance) ? juce::jlimit (0.0f, 1.0f, s.followChance) : 1.0f;
        s.startBar = bar;
        bar += s.lengthBars;
    }
}

juce::ValueTree SongArrangement::toValueTree() const
{
    juce::ValueTree tree (treeType, { { ids::enabled, enabled }, { ids::loopEnabled, loopEnabled } });

    for (const auto& s : sections)
        tree.appendChild (
            juce::ValueTree (ids::section, { { ids::id, song::SongUuid::toDashed (s.id) },
                                             { ids::name, s.name },
                                             { ids::startBar, s.startBar },
                                             { ids::lengthBars, s.lengthBars },
                                             { ids::sceneIndex, s.sceneIndex },
                                             { ids::crossfadeBeats, s.crossfadeBeats },
                                             { ids::randomSeed, s.randomSeed },
                                             { ids::energy, (double) s.energy },
                                             { ids::roleId, s.roleId },
                                             { ids::repeats, s.repeats },
                                             { ids::muted, s.muted },
                                             { ids::followMode, s.followMode },
                                             { ids::followTarget, song::SongUuid::toDashed (s.followTarget) },
                                             { ids::followChance, (double) s.followChance } }),
            nullptr);

    return tree;
}

void SongArrangement::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (treeType))
        return;

    // From here on the old content is replaced; the type check above is the last point at which
    // nothing has changed.
    enabled = (bool) tree.getProperty (ids::enabled, false);
    loopEnabled = (bool) tree.getProperty (ids::loopEnabled, false);
    sections.clear();

    for (const auto& child : tree)
    {
        // Counts the sections accepted so far, not the children visited, so children of other
        // types do not use up the limit.
        if ((int) sections.size() >= maxSections)
            break;

        if (! child.hasType (ids::section))
            continue;

        ArrangementSection s;
        // The fallback is the random id the new section was built with, so a section stored
        // without an id still gets one of its own.
        s.id = readId (child, ids::id, s.id);
        s.name = child[ids::name].toString();
        // Only provisional: normalise below replaces it with the sum of the preceding lengths.
        s.startBar = SavedValues::readInt (child, ids::startBar, 0);
        s.lengthBars = SavedValues::readInt (child, ids::lengthBars, 8);
        s.sceneIndex = SavedValues::readInt (child, ids::sceneIndex, -1);
        s.crossfadeBeats = (double) child.getProperty (ids::crossfadeBeats, 0.0);
        s.randomSeed = (juce::int64) child.getProperty (ids::randomSeed, 0);
        s.energy = (float) (double) child.getProperty (ids::energy, 0.5);
        s.roleId = SavedValues::readInt (child, ids::roleId, -1);
        s.repeats = std::max (1, SavedValues::readInt (child, ids::repeats, 1));
        s.muted = (bool) child.getProperty (ids::muted, false);
        s.followMode = SavedValues::readInt (child, ids::followMode, ArrangementSection::followNone);
        // Here the fallback is the null id, so a missing target names no section.
        s.followTarget = readId (child, ids::followTarget, juce::Uuid::null());
        s.followChance = (float) (double) child.getProperty (ids::followChance, 1.0);
        sections.push_back (std::move (s));
    }

    normalise();
}

} // namespace kalvo
