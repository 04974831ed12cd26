#pragma once

#include "core/song/structure/StructureTypes.h"

#include <map>

namespace kalvo
{

class NodeCreator;
class NodeGraph;
class SceneHost;
class SceneManager;
class SongArrangement;
class Transport;

/** What a generation reads and changes of the open project (the project is all
    four interfaces; its scene manager and arrangement are the last two). */
struct StructureTarget
{
    /** The note sources and their chains; the arrangement is edited under its lock. */
    NodeGraph& graph;
    /** Adds the companion parts and their chains. */
    NodeCreator& creator;
    /** Tempo, key, bar length and the modulation matrix; scenes are stored from it. */
    SceneHost& host;
    /** Stopped before anything changes. */
    Transport& transport;
    SceneManager& scenes;
    SongArrangement& arrangement;
};

/** What a generation returned: the summary, or the reason nothing was generated. */
struct StructureOutcome
{
    juce::String text;
    /** False when the generation refused before changing the project's content. */
    bool generated = false;
};

/** Lays out a whole song from the project's note sources: role states, one scene per
    role, levels per element kind, the scene arrangement, fades, sweeps and fills.
    Every random choice comes from one engine seeded once, so a non-zero seed on an
    unchanged project repeats the result. Message thread. */
StructureOutcome generateSongStructure (const StructureTarget& target, const StructureOptions& options);

/** The ten built-in templates, built afresh. */
std::vector<SongStructureTemplate> getStructureTemplates();
juce::String sectionRoleName (int role);
juce::String elementKindName (int kind);

/** The Pattern and Rhythm nodes in node order with their kinds and chains, and the key. */
ProjectAnalysis analyzeProjectElements (const NodeGraph& graph, const SceneHost& host);
/** Fills the element's instrument and effects from the plug-in nodes downstream of source. */
void findSignalChain (CompositionNode& source, const NodeGraph& graph, StructureElement& element);

/** Raises bars toward maxBars to approach the target length; never beyond the maxima. */
void fitTemplateToDuration (std::vector<TemplateSection>& sections, float targetMinutes, double tempo, int beatsPerBar);
std::vector<int> uniqueRolesInOrder (const std::vector<TemplateSection>& sections);
std::map<int, float> levelsForRole (int role);
float levelToGainDb (float level, float baseGainDb);

} // namespace kalvo
