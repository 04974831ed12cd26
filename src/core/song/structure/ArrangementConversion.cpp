/*
 * Turns a scene arrangement into song sections filled with clips. Refusals are decided first,
 * while the song is still untouched; then the current document is copied, replaced with an empty
 * one and filled section by section, with a running beat giving each start. The clips come from
 * the song controller's state choices, steered by what the scene stored. If a clip cannot be
 * placed, the copy goes back in.
 */
#include "core/song/structure/ArrangementConversion.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "song/document/SongArrangement.h"
#include "song/scenes/SceneManager.h"

#include <cmath>
#include <set>

namespace kalvo
{

namespace
{
constexpr int maxRepeats = 1024;
const juce::String noSpace { "Make space on the part lanes before placing this scene." };

juce::String refusalOf (KalvoProject& project, bool exact)
{
    const auto& arrangement = project.getArrangement();
    auto& scenes = project.getSceneManager();

    // A follow action is refused even on a muted section, while a missing scene matters only on an
    // unmuted one, since muted sections are skipped in the conversion. Both checks run whether or
    // not exact is set.
    for (const auto& s : arrangement.sections)
    {
        if (s.followMode != ArrangementSection::followNone)
            return "This arrangement has live follow actions. Use Record to Song to capture its chosen order.";
        if (! s.muted && s.sceneIndex >= 0 && ! scenes.hasScene (s.sceneIndex))
            return "This arrangement references an empty scene. Restore that scene or use Record to Song.";
    }

    if (! exact)
        return {};

    for (const auto& s : arrangement.sections)
        if (s.crossfadeBeats > 0.0)
            return "This arrangement crossfades live scene states. Record to Song preserves those transitions "
                   "exactly.";

    for (const auto& source : project.getModulationMatrix().getSources())
        if (auto* automation = dynamic_cast<AutomationSource*> (source.get()))
            if (! automation->getBreakpoints().empty())
                return "This arrangement contains legacy modulation automation. Record to Song preserves its "
                       "performed result.";

    return {};
}

/** One clip per endpoint of the live graph over [start, start + length), each source in
    the state the scene stored for it. */
bool placeSceneClips (KalvoProject& project, song::SongController& controller, int sceneIndex,
                      const juce::Uuid& sectionId, double start, double length, const ArrangementSection& arranged)
{
    const auto& scene = project.getSceneManager().getScene (sceneIndex);
    controller.refreshParameterBridge();
    const auto choices = controller.getStateChoices();
    std::set<juce::Uuid> handled;

    // Choices that share an endpoint must not stack clips on it: the first one wins and the set
    // skips the rest. Each choice is a copy because its state index is overwritten below.
    for (auto choice : choices)
    {
        if (project.findNode (choice.endpointNodeId) == nullptr)
            return false;
        if (! handled.insert (choice.endpointNodeId).second)
            continue;

        // A source without a snapshot in the scene keeps the state index its choice came with.
        for (const auto& snapshot : scene.nodeSnapshots)
            if (snapshot.nodeId == choice.sourceNodeId)
                choice.stateIndex = snapshot.activeStateIndex;

        const auto clipId = controller.addClipForState (choice, start, length);
        auto& document = controller.getDocument();
        auto* clip = document.findClip (clipId);
        auto* recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;
        if (recipe == nullptr)
            return false;

        clip->sectionId = sectionId;
        recipe->name = scene.name + " / " + choice.label;
        clip->name = recipe->name;
        // A seed of 0 leaves the recipe's own seed in place.
        if (arranged.randomSeed != 0)
            recipe->seed = (juce::uint64) arranged.randomSeed;
        recipe->graph.setProperty ("conductorEnergy", (double) arranged.energy, nullptr);
        document.markRecipeChanged (recipe->id);
    }

    return true;
}
} // namespace

juce::String convertArrangementIntoSong (KalvoProject& project, bool exact)
{
    auto* controller = project.getSongController();
    if (controller == nullptr)
        return "The song is not available.";

    if (const auto refusal = refusalOf (project, exact); refusal.isNotEmpty())
        return refusal;

    auto& document = controller->getDocument();
    // Copied by value, before the document is replaced below: restore needs the old contents, not
    // a reference to the live document.
    const auto previous = document;
    const auto restore = [&]
    {
        controller->getDocument() = previous;
        controller->setSongModeEnabled (previous.enabled);
        controller->documentChanged (true);
        return noSpace;
    };

    const auto& arrangement = project.getArrangement();
    const auto beatsPerBar = std::max (1, project.getBeatsPerBar());

    document = song::SongDocument();
    document.id = juce::Uuid();
    document.tempo = project.getTempo();
    document.beatsPerBar = beatsPerBar;
    document.legacyBackup = arrangement.toValueTree();
    document.legacyBackup.appendChild (project.getSceneManager().createXml(), nullptr);

    double beat = 0.0;
    int currentScene = -1;

    for (const auto& s : arrangement.sections)
    {
        if (s.muted)
            continue;
        // A section with a negative scene index carries on with the last scene: indexes 2, -1, 3
        // give scenes 2, 2, 3. Until a first scene is met, sections are created without clips.
        if (s.sceneIndex >= 0)
            currentScene = s.sceneIndex;

        const auto length = (double) s.lengthBars * beatsPerBar;
        // Each repeat becomes a section of its own: 8 bars of 4 beats with 2 repeats from beat 0
        // give sections at 0 and 32, and the next one starts at 64. A count of 0 or less gives
        // none.
        for (int r = 0; r < std::min (s.repeats, maxRepeats); ++r)
        {
            song::SongSection section;
            section.id = juce::Uuid();
            section.name = s.name;
            section.startBeat = beat;
            section.lengthBeats = length;
            controller->getDocument().sections.push_back (section);

            if (currentScene >= 0
                && ! placeSceneClips (project, *controller, currentScene, section.id, beat, length, s))
                return restore();

            beat += length;
        }
    }

    auto& converted = controller->getDocument();
    converted.enabled = true;
    converted.loopEnabled = arrangement.loopEnabled;
    converted.loopStartBeat = 0.0;
    // The running beat has reached the end of the last section here, so the loop range covers the
    // whole song.
    converted.loopEndBeat = beat;
    controller->setSongModeEnabled (true);
    controller->documentChanged (true);
    return {};
}

} // namespace kalvo
