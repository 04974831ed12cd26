#pragma once

#include "core/song/structure/StructureTypes.h"

namespace kalvo
{

class KalvoProject;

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

/** Fades over intros and outros, filter sweeps over build-ups and breakdowns, and
    drum fills before the sections they lead into. */
void addStructureAutomation (KalvoProject& project, const ProjectAnalysis& analysis,
                             const std::vector<TemplateSection>& sections, StructureRandom& random);
void addFades (KalvoProject& project, const ProjectAnalysis& analysis, bool fadeIn, double startBeat, double endBeat);
void addFilterSweep (KalvoProject& project, const ProjectAnalysis& analysis, double startBeat, double endBeat, bool up,
                     StructureRandom& random);
/** Adds to every drum Rhythm a state whose last fillBars bars play a fill picked near intensity. */
void addDrumFills (KalvoProject& project, const ProjectAnalysis& analysis, int fillBars, int beatsPerBar,
                   float intensity, StructureRandom& random);
const std::vector<FillTemplate>& getFillTemplates();
std::vector<StructureElement> elementsOfKind (const ProjectAnalysis& analysis, int kind);

} // namespace kalvo
