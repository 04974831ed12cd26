#pragma once

#include "core/song/structure/StructureTypes.h"

namespace kalvo
{

class ModulationMatrix;

/** One hit of a drum fill: position 0..1 across the fill region. */
struct FillHit
{
    double position = 0.0;
    float velocity = 1.0f;
    /** 0 snare, 1 tom, 2 kick, 3 hi-hat. */
    int laneRole = 0;
};

struct FillTemplate
{
    juce::String name;
    float intensity = 0.5f;
    std::vector<FillHit> hits;
};

/** Fades over intros and outros, filter sweeps over build-ups and breakdowns (both as
    automation sources of the matrix), and drum fills before the sections they lead into.
    beatsPerBar: the clock's bar (4 when it has none). */
void addStructureAutomation (ModulationMatrix& matrix, int beatsPerBar, const ProjectAnalysis& analysis,
                             const std::vector<TemplateSection>& sections, StructureRandom& random);
void addFades (ModulationMatrix& matrix, const ProjectAnalysis& analysis, bool fadeIn, double startBeat,
               double endBeat);
void addFilterSweep (ModulationMatrix& matrix, const ProjectAnalysis& analysis, double startBeat, double endBeat,
                     bool up, StructureRandom& random);
/** Adds to every drum Rhythm a state whose last fillBars bars play a fill picked near intensity. */
void addDrumFills (const ProjectAnalysis& analysis, int fillBars, int beatsPerBar, float intensity,
                   StructureRandom& random);
const std::vector<FillTemplate>& getFillTemplates();
std::vector<StructureElement> elementsOfKind (const ProjectAnalysis& analysis, int kind);

} // namespace kalvo
