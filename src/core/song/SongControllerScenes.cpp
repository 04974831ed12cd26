/*
 * Builds song content from scenes: placeScene() puts one scene on a range of the timeline, and
 * convertArrangement() walks the arrangement and calls it for the repeats of sections that have a
 * scene. Both run their refusal checks before editing the document and keep a full copy of it,
 * which is put back together with the songModeActive flag if a placement fails later. The returned
 * string is the reason for a refusal; an empty one means success.
 */
#include "core/song/SongControllerImpl.h"

#include "composition/modulation/AutomationSource.h"
#include "core/project/KalvoProject.h"
#include "core/project/RecipeCapture.h"
#include "song/compiler/RecipeGraph.h"

#include <cmath>
#include <set>

namespace kalvo::song
{

namespace
{
constexpr double minRangeBeats = 1.0 / 960.0;
// Clips within this distance of a beat count as starting on it, so a start of 8.0000005 matches
// beat 8.
constexpr double clipStartTolerance = 1.0e-6;
// Caps the work for one arrangement section: 5000 repeats would give 1024 placements.
constexpr int maxSectionRepeats = 1024;
constexpr juce::uint32 sectionColour = 0xff68b7d1;

SongSection makeSection (const juce::String& name, double start, double length)
{
    SongSection section;
    section.id = juce::Uuid();
    section.name = name;
    section.startBeat = start;
    section.lengthBeats = length;
    section.colour = sectionColour;
    return section;
}

bool overlaps (double start, double length, double otherStart, double otherLength)
{
    // Ranges that only touch do not overlap: 0 to 4 and 4 to 8 fail the first test, because 4 is
    // not greater than 4.
    return otherStart + otherLength > start && otherStart < start + length;
}
}

juce::String SongController::placeScene (int sceneIndex, double start, double length)
{
    auto& d = *impl;
    auto& scenes = d.project.getSceneManager();

    if (! scenes.hasScene (sceneIndex))
        return "That scene is empty.";

    // The finite checks are needed beside the comparisons, since NaN compares false with
    // everything and would pass both limits.
    if (! std::isfinite (start) || ! std::isfinite (length) || start < 0.0 || length < minRangeBeats)
        return "Choose a valid song range for this scene.";

    const auto scene = scenes.getScene (sceneIndex);
    refreshParameterBridge();
    auto& document = d.document;

    // All choices are checked before the first edit, so a refusal here needs no rollback.
    for (const auto& choice : d.stateChoices)
    {
        if (d.project.findNode (choice.endpointNodeId) == nullptr)
            return "This scene has a missing musical destination.";

        for (const auto& part : document.parts)
            if (part.endpointNodeId == choice.endpointNodeId)
                for (const auto& clip : document.clips)
                    if (clip.partId == part.id && overlaps (start, length, clip.startBeat, clip.lengthBeats))
                        return "Make space on the part lanes before placing this scene.";
    }

    const auto before = document;
    const SongSection* target = nullptr;

    for (const auto& section : document.sections)
    {
        if (overlaps (start, length, section.startBeat, section.lengthBeats))
        {
            target = &section;
            break;
        }
    }

    juce::Uuid sectionId;

    if (target != nullptr)
    {
        // The first overlapping section is only a fallback; one that contains the start is
        // preferred. With sections listed as 8 to 16 and 0 to 8, a range from 6 to 10 first finds
        // 8 to 16, then switches to 0 to 8.
        for (const auto& section : document.sections)
        {
            if (section.startBeat <= start && start < section.startBeat + section.lengthBeats)
            {
                target = &section;
                break;
            }
        }

        sectionId = target->id;
    }
    else
    {
        document.sections.push_back (makeSection (scene.name, start, length));
        sectionId = document.sections.back().id;
    }

    std::map<juce::Uuid, int> nodeStates;

    for (const auto& snapshot : scene.nodeSnapshots)
        nodeStates[snapshot.nodeId] = snapshot.activeStateIndex;

    std::set<juce::Uuid> handled;
    const auto choices = d.stateChoices;

    for (auto choice : choices)
    {
        // The first choice for an endpoint wins, so an endpoint gets one clip even if several
        // choices name it.
        if (! handled.insert (choice.endpointNodeId).second)
            continue;

        // The state stored in the scene replaces the one in the choice. A source without a
        // snapshot keeps the choice's own index.
        if (const auto stored = nodeStates.find (choice.sourceNodeId); stored != nodeStates.end())
            choice.stateIndex = stored->second;

        const auto clipId = addClipForState (choice, start, length);
        auto* clip = clipId.isNull() ? nullptr : document.findClip (clipId);
        auto* recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;

        if (recipe == nullptr)
        {
            // Restoring the whole document also removes a section added above and the clips
            // already placed for earlier endpoints.
            document = before;
            d.songModeActive.store (document.enabled, std::memory_order_release);
            return "Make space on the part lanes before placing this scene.";
        }

        const auto* source = d.project.findNode (choice.sourceNodeId);
        const auto sourceName = source == nullptr                  ? choice.partName
                                : source->displayName.isNotEmpty() ? source->displayName
                                                                   : source->name;
        clip->sectionId = sectionId;
        recipe->graph =
            captureRecipeGraph (d.project, choice.sourceNodeId, choice.endpointNodeId, choice.stateIndex, nodeStates);
        recipe->name = scene.name + " / " + sourceName;
        clip->name = recipe->name;
        document.markRecipeChanged (recipe->id);
    }

    ++document.revision;
    scheduleUpdate();
    return {};
}

// With exact set, crossfades and modulation breakpoints refuse the conversion; without it they are
// let through. Follow actions and empty scenes refuse it either way.
juce::String SongController::convertArrangement (bool exact)
{
    auto& d = *impl;
    const auto& arrangement = d.project.getArrangement();
    const auto& scenes = d.project.getSceneManager();

    for (const auto& section : arrangement.sections)
    {
        // A follow mode counts even on a muted section, while an empty scene counts only on an
        // unmuted one.
        if (section.followMode != ArrangementSection::followNone)
            return "This arrangement has live follow actions. Use Record to Song to capture its chosen order.";

        if (! section.muted && section.sceneIndex >= 0 && ! scenes.hasScene (section.sceneIndex))
            return "This arrangement references an empty scene. Restore that scene or use Record to Song.";
    }

    if (exact)
    {
        for (const auto& section : arrangement.sections)
            if (section.crossfadeBeats > 0.0)
                return "This arrangement crossfades live scene states. Record to Song preserves those transitions "
                       "exactly.";

        for (const auto& source : d.project.getModulationMatrix().getSources())
            if (auto* automation = kindCast<AutomationSource> (source.get());
                automation != nullptr && automation->getNumBreakpoints() > 0)
                return "This arrangement contains legacy modulation automation. Record to Song preserves its "
                       "performed result.";
    }

    auto& document = d.document;
    const auto before = document;
    document = SongDocument();
    document.id = juce::Uuid();
    document.tempo = getProjectTempo();
    document.beatsPerBar = getProjectBeatsPerBar();
    // The scenes are appended to the arrangement's tree, so the backup holds both.
    document.legacyBackup = arrangement.toValueTree();
    document.legacyBackup.appendChild (scenes.createXml(), nullptr);
    // The lenient form converts without the legacy automation: the song plays without it.
    document.withoutLegacyAutomation = ! exact;

    const auto restore = [&d, &document, &before]
    {
        document = before;
        d.songModeActive.store (document.enabled, std::memory_order_release);
    };

    double beat = 0.0;
    int currentScene = -1;
    const auto beatsPerBar = getProjectBeatsPerBar();

    for (const auto& section : arrangement.sections)
    {
        // A muted section takes no time in the song, and its scene is not carried on to later
        // sections.
        if (section.muted)
            continue;

        // A negative index keeps the last scene. Indices -1, 2, -1 give a plain section without
        // clips, then scene 2, then scene 2 again.
        if (section.sceneIndex >= 0)
            currentScene = section.sceneIndex;

        const auto length = (double) section.lengthBars * beatsPerBar;

        for (int repeat = 0; repeat < std::min (section.repeats, maxSectionRepeats); ++repeat)
        {
            if (currentScene < 0)
            {
                document.sections.push_back (makeSection (section.name, beat, length));
            }
            else
            {
                if (const auto reason = placeScene (currentScene, beat, length); reason.isNotEmpty())
                {
                    restore();
                    return reason;
                }

                // Ranges are laid end to end, so placeScene() finds no section to reuse and
                // appends one named after the scene. The arrangement's section name replaces that.
                if (! document.sections.empty())
                    document.sections.back().name = section.name;

                for (const auto& clip : document.clips)
                {
                    auto* recipe = document.findRecipe (clip.recipeId);

                    // The start beat picks out the clips just placed; those of earlier repeats
                    // start at least one section length before.
                    if (recipe == nullptr || std::abs (clip.startBeat - beat) > clipStartTolerance)
                        continue;

                    // A seed of 0 leaves the recipe's own seed in place.
                    if (section.randomSeed != 0)
                        recipe->seed = section.randomSeed;

                    recipe->graph.setProperty (RecipeGraph::conductorEnergy, (double) section.energy, nullptr);
                }
            }

            // The position also advances for sections without a scene. Two repeats of 4 bars with
            // 4 beats start at 0 and 16 and leave it at 32, and the final value becomes the loop
            // end.
            beat += length;
        }
    }

    document.enabled = true;
    document.loopEnabled = arrangement.loopEnabled;
    document.loopEndBeat = beat;
    documentChanged (true);
    return {};
}

} // namespace kalvo::song
