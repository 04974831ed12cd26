/*
 * Turns a finished list of sections into automation and drum fills. addStructureAutomation walks
 * the sections with a running start position in beats and picks by role what each one gets. Fades
 * and sweeps become two-point automation sources routed to a plug-in parameter in the matrix,
 * while fills are written into extra states of the drum rhythms. Sweeps and fills draw from the
 * one StructureRandom handed in, so the order of the calls is part of the result: a draw added,
 * dropped or moved changes what follows it for the same seed.
 */
#include "core/song/structure/StructureAutomation.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/PluginNode.h"
#include "core/song/structure/SongStructureGenerator.h"

#include <array>
#include <cmath>

namespace kalvo
{

namespace
{
constexpr int maxStates = 16;
// The index into this array is the laneRole of a FillHit, so its order must match the enum in
// getFillTemplates.
constexpr std::array<int, 4> roleNotes { 38, 45, 36, 42 }; // snare, tom, kick, hi-hat

// Creates one source with a smooth curve between two points and routes it to targetId at full
// amount. With drawFirst and a random source, the passed startValue only tells which end to begin
// at and endValue is replaced. With a sweepRange of 0.08 and a draw of 0.5, e is 0.04, so a start
// of 0 becomes 0.04 to 0.96 and a start of 1 becomes 0.96 to 0.04.
void addTwoPointAutomation (ModulationMatrix& matrix, const juce::String& name, double start, float startValue,
                            double end, float endValue, const juce::String& targetId, bool drawFirst,
                            StructureRandom* random, float sweepRange)
{
    auto* source = matrix.addAutomationSource (name);
    if (source == nullptr)
        return;

    if (drawFirst && random != nullptr)
    {
        const auto e = random->uniform() * sweepRange;
        startValue = startValue > 0.5f ? 1.0f - e : e;
        endValue = 1.0f - startValue;
    }

    source->addBreakpoint (start, startValue);
    source->addBreakpoint (end, endValue);
    source->interpolation = AutomationSource::smooth;
    matrix.addRoute (source->id, targetId, 1.0f);
}

// Returns the first lane that plays the note, or -1 when the rhythm has none.
int findLane (const Rhythm& rhythm, int note)
{
    for (int lane = 0; lane < Rhythm::numLanes; ++lane)
        if (rhythm.getLaneNote (lane) == note)
            return lane;
    return -1;
}

// Nearest intensity wins, and the strict comparison leaves a tie with the earlier template. A
// target of 0.78 picks Stutter (0.85, off by 0.07) over Tom Cascade (0.70, off by 0.08). The
// reference stays valid because the templates are static.
const FillTemplate& pickFill (float target)
{
    const auto& fills = getFillTemplates();
    const FillTemplate* best = &fills.front();
    for (const auto& f : fills)
        if (std::abs (f.intensity - target) < std::abs (best->intensity - target))
            best = &f;
    return *best;
}
} // namespace

//==============================================================================
const std::vector<FillTemplate>& getFillTemplates()
{
    enum
    {
        snare = 0,
        tom = 1,
        kick = 2,
        hat = 3
    };
    static const std::vector<FillTemplate> fills {
        { "Snare Ramp",
          0.60f,
          { { 0, 0.70f, snare },
            { 0.25, 0.75f, snare },
            { 0.5, 0.80f, snare },
            { 0.75, 0.85f, snare },
            { 0.875, 0.90f, snare },
            { 0.9375, 1.00f, snare } } },
        { "Syncopated",
          0.45f,
          { { 0, 0.80f, snare }, { 0.375, 0.70f, snare }, { 0.625, 0.85f, snare }, { 0.875, 0.90f, snare } } },
        { "Tom Cascade",
          0.70f,
          { { 0.5, 0.70f, tom },
            { 0.625, 0.75f, tom },
            { 0.75, 0.85f, tom },
            { 0.875, 0.95f, tom },
            { 0.9375, 1.00f, snare } } },
        { "Kick Roll",
          0.90f,
          { { 0.5, 0.75f, kick },
            { 0.625, 0.80f, kick },
            { 0.75, 0.85f, kick },
            { 0.8125, 0.90f, kick },
            { 0.875, 0.95f, snare },
            { 0.9375, 1.00f, snare } } },
        { "Dropout", 0.20f, { { 0, 0.90f, snare }, { 0.9375, 1.00f, snare } } },
        { "Stutter",
          0.85f,
          { { 0.75, 0.70f, snare },
            { 0.8125, 0.80f, snare },
            { 0.875, 0.90f, snare },
            { 0.90625, 0.95f, snare },
            { 0.9375, 1.00f, snare } } },
        { "Hat Lift",
          0.55f,
          { { 0.5, 0.50f, hat },
            { 0.625, 0.60f, hat },
            { 0.75, 0.70f, hat },
            { 0.875, 0.85f, hat },
            { 0.9375, 1.00f, snare } } },
    };
    return fills;
}

std::vector<StructureElement> elementsOfKind (const ProjectAnalysis& analysis, int kind)
{
    std::vector<StructureElement> found;
    for (const auto& e : analysis.elements)
        if (e.kind == kind)
            found.push_back (e);
    return found;
}

// Elements without a final plug-in have no gain to automate and are skipped. The curve runs
// between -1 and 0, with 0 at the full-level end: the end of a fade in, the start of a fade out.
void addFades (ModulationMatrix& matrix, const ProjectAnalysis& analysis, bool fadeIn, double startBeat, double endBeat)
{
    for (const auto& e : analysis.elements)
    {
        if (e.finalNode == nullptr)
            continue;
        addTwoPointAutomation (matrix, (fadeIn ? "Fade In " : "Fade Out ") + elementKindName (e.kind), startBeat,
                               fadeIn ? -1.0f : 0.0f, endBeat, fadeIn ? 0.0f : -1.0f, e.finalNode->idString + ":gain",
                               false, nullptr, 0.0f);
    }
}

// Sweeps one instrument only: the first of type "tabora", or failing that the first that has a
// filterFreq parameter. Without either it returns before drawing a number, so the random sequence
// does not move on.
void addFilterSweep (ModulationMatrix& matrix, const ProjectAnalysis& analysis, double startBeat, double endBeat,
                     bool up, StructureRandom& random)
{
    PluginNode* target = nullptr;
    for (const auto& e : analysis.elements)
        if (target == nullptr && e.instrument != nullptr && e.instrument->internalType == "tabora")
            target = e.instrument;
    for (const auto& e : analysis.elements)
        if (target == nullptr && e.instrument != nullptr && e.instrument->findParameter ("filterFreq") != nullptr)
            target = e.instrument;
    if (target == nullptr)
        return;

    // The 0.0f end value is a placeholder; drawFirst makes the helper derive the end from the
    // drawn start.
    addTwoPointAutomation (matrix, up ? "Filter Sweep Up" : "Filter Sweep Down", startBeat, up ? 0.0f : 1.0f, endBeat,
                           0.0f, target->idString + ":filterFreq", true, &random, 0.08f);
}

void addDrumFills (const ProjectAnalysis& analysis, int fillBars, int beatsPerBar, float intensity,
                   StructureRandom& random)
{
    for (const auto& e : elementsOfKind (analysis, ElementKind::drums))
    {
        auto* rhythm = e.node->getType() == NodeType::rhythm ? kindCast<Rhythm> (e.node) : nullptr;
        if (rhythm == nullptr || rhythm->getNumStates() >= maxStates)
            continue;

        // The fill is written into a copy of the active state. setHit and removeHitAt act on
        // whichever state is active, so the copy is made active for the edit and the remembered
        // state is put back on the way out.
        const auto remembered = rhythm->getActiveState();
        const auto duplicate = rhythm->duplicateState (remembered);
        if (duplicate < 0)
            continue;
        rhythm->setActiveState (duplicate);

        std::array<int, 4> lanes {};
        for (size_t r = 0; r < roleNotes.size(); ++r)
            lanes[r] = findLane (*rhythm, roleNotes[r]);

        // The snare lane stands in for roles the rhythm lacks, so without it no fill can be
        // placed.
        const auto snareLane = lanes[0];
        if (snareLane < 0)
        {
            rhythm->setActiveState (remembered);
            continue;
        }

        // Shifts the intensity by up to 0.08 either way, so that equal energies can still lead to
        // different templates.
        const auto m = juce::jlimit (0.0f, 1.0f, intensity + (random.uniform() * 0.16f - 0.08f));
        const auto& fill = pickFill (m);
        // u is the end of the state and v the start of the fill, both in beats. A length of 16
        // with one bar of 4 gives v = 12; a state shorter than the fill gives v = 0, and the fill
        // is squeezed into the whole state.
        const auto u = rhythm->getActiveStateData().length;
        const auto v = std::max (0.0, u - (double) fillBars * beatsPerBar);

        const auto laneFor = [&lanes, snareLane] (int role)
        {
            const auto lane = lanes[(size_t) juce::jlimit (0, 3, role)];
            return lane >= 0 ? lane : snareLane;
        };

        // Empties the fill region once per lane the fill uses; the other lanes keep playing under
        // it. The flags are held by lane and not by role, since several roles may fall back to the
        // snare lane.
        std::array<bool, Rhythm::numLanes> cleared {};
        for (const auto& hit : fill.hits)
        {
            const auto lane = laneFor (hit.laneRole);
            if (cleared[(size_t) lane])
                continue;
            cleared[(size_t) lane] = true;
            // A copy that outlives the loop: the removals change the state itself.
            const auto state = rhythm->copyActiveState();
            for (const auto& old : state.lanes[(size_t) lane].hits)
                if (old.start >= v && old.start < u)
                    rhythm->removeHitAt (lane, old.start);
        }

        for (const auto& hit : fill.hits)
        {
            // Scales 0..1 onto the region: with v = 12 and u = 16, 0.875 lands on beat 15.5. A hit
            // at or past the end is dropped, which also leaves a state of zero length without
            // hits.
            const auto position = v + (u - v) * hit.position;
            if (! (position < u))
                continue;
            const auto velocity = juce::jlimit (0.0f, 1.0f, hit.velocity * random.uniform (0.92f, 1.0f));
            rhythm->setHit (laneFor (hit.laneRole), position, velocity);
        }

        rhythm->setActiveState (remembered);
    }
}

void addStructureAutomation (ModulationMatrix& matrix, int beatsPerBar, const ProjectAnalysis& analysis,
                             const std::vector<TemplateSection>& sections, StructureRandom& random)
{
    namespace S = SectionRole;
    if (sections.size() < 2)
        return;

    const auto bpb = beatsPerBar > 0 ? beatsPerBar : 4;
    double start = 0.0;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        const auto end = start + (double) bpb * s.bars;

        switch (s.role)
        {
            case S::buildup:
                addFilterSweep (matrix, analysis, start, end, true, random);
                // The build-up is filled at the energy of the section it leads into, or 0.9 when
                // it comes last. Eight bars or more earn a two-bar fill.
                addDrumFills (analysis, s.bars >= 8 ? 2 : 1, bpb,
                              i + 1 < sections.size() ? sections[i + 1].energy : 0.9f, random);
                break;
            case S::breakdown:
            case S::breakRole: addFilterSweep (matrix, analysis, start, end, false, random); break;
            case S::intro: addFades (matrix, analysis, true, start, end); break;
            case S::outro: addFades (matrix, analysis, false, start, end); break;
            default: break;
        }

        // A chorus or drop that no build-up prepares gets a one-bar fill at its own energy. After
        // a build-up this is skipped, because that section has already asked for a fill.
        if (i > 0 && (s.role == S::chorus || s.role == S::drop) && sections[i - 1].role != S::buildup)
            addDrumFills (analysis, 1, bpb, s.energy, random);

        start = end;
    }
}

} // namespace kalvo
