/*
 * Turns a project's Pattern and Rhythm nodes into a complete song arrangement based on a section
 * template. generateSongStructure drives the work in a fixed order: analyse the nodes, add missing
 * parts, stretch the sections, build states per role, store a scene per role, lay out the sections
 * and add automation. The ProjectAnalysis carries each node's kind, instrument and final plugin
 * through these steps. A role's position in uniqueRolesInOrder is both its state index and its
 * scene index, so one list must serve both. The live graph is switched from role to role while
 * scenes are stored, then reset.
 */
#include "core/song/structure/SongStructureGenerator.h"

#include "composition/clock/Transport.h"
#include "composition/generators/Generator.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/PluginNode.h"
#include "composition/style/StyleAnalysis.h"
#include "composition/theory/MusicTheory.h"
#include "core/song/structure/CompanionParts.h"
#include "core/song/structure/RoleVariations.h"
#include "core/song/structure/StructureAutomation.h"
#include "song/document/SongArrangement.h"
#include "song/scenes/SceneHost.h"
#include "song/scenes/SceneManager.h"

#include <cmath>
#include <set>

namespace kalvo
{

namespace
{
// Roles past this limit get no scene, and their sections are given scene index -1.
constexpr int maxScenes = 16;
const char* const rootNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The lower bar count becomes the section's starting length, which fitTemplateToDuration may raise
// as far as maxBars.
TemplateSection section (int role, int minBars, int maxBars, float energy)
{
    return { role, minBars, maxBars, energy };
}

// Without an instrument the answer is false, so analyzeProjectElements judges such a pattern by
// its notes. Type names are compared in lower case.
bool isDrumInstrument (const PluginNode* instrument)
{
    if (instrument == nullptr)
        return false;
    const auto type = instrument->internalType.toLowerCase();
    return type == "marzel" || type == "dromko";
}

// Sorts a part by mean pitch, mean duration, range and notes per beat. The first matching test
// wins, so a low part is bass even if its notes are long and widely spread.
int classifyNotes (const std::vector<Note>& notes, double lengthBeats)
{
    if (notes.empty())
        return ElementKind::melody;

    double pitchSum = 0.0, durationSum = 0.0;
    // Started at the opposite ends so that the first note replaces both.
    int lowest = 127, highest = 0;
    for (const auto& n : notes)
    {
        pitchSum += n.pitch;
        durationSum += n.duration;
        lowest = std::min (lowest, n.pitch);
        highest = std::max (highest, n.pitch);
    }

    const auto count = (double) notes.size();
    const auto pitch = pitchSum / count;
    const auto duration = durationSum / count;
    // A length of zero gives density 0 instead of a division by zero, so such a part cannot become
    // a lead.
    const auto density = lengthBeats > 0.0 ? count / lengthBeats : 0.0;

    if (pitch < 48.0)
        return ElementKind::bass;
    // Long notes alone are not enough, the part must also span an octave: pitches 60 to 67 fail,
    // 60 to 72 pass.
    if (duration >= 2.0 && highest - lowest >= 12)
        return ElementKind::pad;
    // For example, 16 notes in 4 beats with a mean pitch of 74 have density 4 and count as lead.
    if (density > 3.0 && pitch > 72.0)
        return ElementKind::lead;
    return ElementKind::melody;
}

// The fade in beats into section j, chosen by its role. A drop straight after a buildup cuts in
// with no fade. The first section returns early because it has nothing to fade from, which also
// keeps sections[j - 1] in range.
double crossfadeFor (const std::vector<TemplateSection>& sections, size_t j)
{
    if (j == 0)
        return 0.0;

    switch (sections[j].role)
    {
        case SectionRole::breakdown:
        case SectionRole::breakRole: return 6.0;
        case SectionRole::drop: return sections[j - 1].role == SectionRole::buildup ? 0.0 : 2.0;
        case SectionRole::chorus: return 2.0;
        case SectionRole::outro: return 8.0;
        default: return 4.0;
    }
}

juce::String buildSummary (const StructureTarget& target, const SongStructureTemplate& chosen, int uniqueRoles,
                           int scenesCaptured, int created, const ProjectAnalysis& analysis)
{
    juce::String text;
    text << "Generated \"" << chosen.name << "\" arrangement:\n";
    text << (int) chosen.sections.size() << " sections, " << uniqueRoles << " unique roles\n";
    text << scenesCaptured << " scenes captured\n";
    if (created > 0)
        text << created << " elements auto-created (bass/pad)\n";
    text << "\nElements:\n";
    for (const auto& e : analysis.elements)
    {
        text << "  " << elementKindName (e.kind) << ": " << e.node->name;
        if (e.instrument != nullptr)
            text << " -> " << e.instrument->name;
        text << "\n";
    }

    const auto& arrangement = target.arrangement;
    // Whole seconds, with the fraction cut off; 125 prints as 2:05 because the seconds are padded
    // to two digits.
    const auto seconds = (int) arrangement.getTotalSeconds (target.host.getTempo(), target.host.getBeatsPerBar());
    text << "\n"
         << arrangement.getTotalBars() << " bars total (" << seconds / 60 << ":"
         << juce::String (seconds % 60).paddedLeft ('0', 2) << ")\n";
    text << "Key: " << analysis.scaleName << " ";
    // A root outside 0 to 11 leaves the note name out instead of indexing past rootNames.
    if (analysis.keyRoot >= 0 && analysis.keyRoot < 12)
        text << rootNames[analysis.keyRoot];
    text << "\n";
    return text;
}
} // namespace

//==============================================================================
std::vector<SongStructureTemplate> getStructureTemplates()
{
    namespace S = SectionRole;
    // The position in this list is what StructureOptions::templateIndex selects, so inserting or
    // reordering entries changes which template an index picks. A repeated role shares one state
    // and one scene: the ten sections of the first template use only six roles. The role order
    // also sets the scene order, since scenes are numbered by first appearance.
    return {
        { "Pop Verse-Chorus",
          { section (S::intro, 4, 8, 0.30f), section (S::verse, 8, 16, 0.50f), section (S::preChorus, 4, 4, 0.65f),
            section (S::chorus, 8, 16, 0.90f), section (S::verse, 8, 16, 0.50f), section (S::preChorus, 4, 4, 0.65f),
            section (S::chorus, 8, 16, 0.90f), section (S::bridge, 4, 8, 0.60f), section (S::chorus, 8, 16, 0.90f),
            section (S::outro, 4, 8, 0.20f) } },
        { "EDM Build-Drop",
          { section (S::intro, 8, 16, 0.30f), section (S::buildup, 8, 16, 0.60f), section (S::drop, 16, 32, 1.00f),
            section (S::breakdown, 4, 8, 0.30f), section (S::buildup, 8, 16, 0.70f), section (S::drop, 16, 32, 1.00f),
            section (S::outro, 4, 8, 0.20f) } },
        { "Progressive",
          { section (S::a, 16, 32, 0.40f), section (S::b, 16, 32, 0.60f), section (S::c, 16, 32, 0.90f),
            section (S::b, 16, 32, 0.60f), section (S::a, 16, 32, 0.40f) } },
        { "AABA",
          { section (S::a, 8, 16, 0.60f), section (S::a, 8, 16, 0.60f), section (S::b, 8, 16, 0.70f),
            section (S::a, 8, 16, 0.60f) } },
        { "Through-Composed",
          { section (S::a, 8, 16, 0.40f), section (S::b, 8, 16, 0.50f), section (S::c, 8, 16, 0.70f),
            section (S::d, 8, 16, 0.80f), section (S::e, 8, 16, 0.60f) } },
        { "Rondo",
          { section (S::a, 8, 16, 0.60f), section (S::b, 8, 16, 0.70f), section (S::a, 8, 16, 0.60f),
            section (S::c, 8, 16, 0.80f), section (S::a, 8, 16, 0.60f) } },
        { "Minimal Techno",
          { section (S::intro, 4, 8, 0.20f), section (S::loop, 16, 32, 0.60f), section (S::variation, 8, 16, 0.70f),
            section (S::loop, 8, 16, 0.60f), section (S::breakdown, 4, 8, 0.30f), section (S::buildup, 4, 8, 0.70f),
            section (S::loop, 16, 32, 0.60f), section (S::outro, 4, 8, 0.20f) } },
        { "Ambient",
          { section (S::intro, 8, 16, 0.15f), section (S::a, 16, 32, 0.30f), section (S::b, 16, 32, 0.45f),
            section (S::a, 16, 32, 0.30f), section (S::outro, 8, 16, 0.10f) } },
        { "Hip-Hop",
          { section (S::intro, 4, 8, 0.30f), section (S::verse, 8, 16, 0.60f), section (S::chorus, 4, 8, 0.80f),
            section (S::verse, 8, 16, 0.60f), section (S::chorus, 4, 8, 0.80f), section (S::bridge, 4, 8, 0.50f),
            section (S::chorus, 4, 8, 0.80f), section (S::outro, 4, 8, 0.20f) } },
        { "Drum & Bass",
          { section (S::intro, 8, 16, 0.30f), section (S::buildup, 4, 8, 0.60f), section (S::drop, 16, 32, 1.00f),
            section (S::breakdown, 8, 16, 0.30f), section (S::buildup, 4, 8, 0.70f), section (S::drop, 16, 32, 1.00f),
            section (S::outro, 4, 8, 0.20f) } },
    };
}

juce::String sectionRoleName (int role)
{
    // Indexed by the SectionRole value, so the order here must follow those constants. The names
    // also become the scene and section names.
    static const char* const names[] = { "Intro",   "Verse", "PreChorus", "Chorus",    "Bridge", "Breakdown",
                                         "Buildup", "Drop",  "Outro",     "A",         "B",      "C",
                                         "D",       "E",     "Loop",      "Variation", "Break" };
    return role >= 0 && role < (int) std::size (names) ? names[role] : "Unknown";
}

juce::String elementKindName (int kind)
{
    // Indexed by the ElementKind value and must keep its order.
    static const char* const names[] = { "Drums", "Bass", "Pad", "Melody", "Lead" };
    return kind >= 0 && kind < (int) std::size (names) ? names[kind] : "Unknown";
}

//==============================================================================
void findSignalChain (CompositionNode& source, const NodeGraph& graph, StructureElement& element)
{
    // A depth-first walk along the output connections, with its own stack instead of recursion. It
    // continues through plugins and transformers, and any other kind of node ends that path.
    std::vector<CompositionNode*> stack { &source };
    std::set<CompositionNode*> visited;

    while (! stack.empty())
    {
        auto* node = stack.back();
        stack.pop_back();
        // A node is expanded only once, so a loop in the connections cannot keep the walk running.
        if (! visited.insert (node).second)
            continue;

        for (const auto& c : node->outputConnections)
        {
            auto* target = graph.findNode (c.targetId);
            if (target == nullptr)
                continue;

            if (auto* plugin = target->getType() == NodeType::plugin ? target->asPluginNode() : nullptr)
            {
                // The first instrument met is kept. Later ones are not recorded, but the walk
                // still goes through them to reach effects.
                if (plugin->effect)
                    element.effects.push_back (plugin);
                else if (element.instrument == nullptr)
                    element.instrument = plugin;
                stack.push_back (target);
            }
            else if (target->getType() == NodeType::transformer)
            {
                stack.push_back (target);
            }
        }
    }

    // The plugin whose gain sets this element's level in each scene: the last effect recorded,
    // else the instrument, or null when no plugin was reached.
    element.finalNode = ! element.effects.empty() ? element.effects.back() : element.instrument;
}

ProjectAnalysis analyzeProjectElements (const NodeGraph& graph, const SceneHost& host)
{
    ProjectAnalysis analysis;
    // An enabled master key takes precedence over the estimate from notes at the end. With
    // neither, the ProjectAnalysis defaults stand.
    if (host.isMasterKeyEnabled())
    {
        analysis.keyRoot = host.getMasterKeyRoot();
        analysis.scaleName = host.getMasterKeyScale();
    }

    std::vector<Note> keyNotes;

    for (const auto& owned : graph.getNodes())
    {
        auto& node = *owned;
        StructureElement element;
        element.node = &node;

        if (auto* pattern = node.getType() == NodeType::pattern ? kindCast<Pattern> (&node) : nullptr)
        {
            findSignalChain (node, graph, element);
            // The instrument decides before the notes do. A pattern that plays a drum instrument
            // is not classified by pitch, and its notes stay out of the key estimate.
            if (isDrumInstrument (element.instrument))
            {
                element.kind = ElementKind::drums;
            }
            else
            {
                const auto notes = pattern->copyNotes();
                element.kind = classifyNotes (notes, pattern->getActiveStateData().length);
                // Notes of all the melodic patterns are pooled, so the key is estimated once for
                // the project and not per pattern.
                keyNotes.insert (keyNotes.end(), notes.begin(), notes.end());
            }
        }
        else if (node.getType() == NodeType::rhythm)
        {
            element.kind = ElementKind::drums;
            findSignalChain (node, graph, element);
        }
        else
        {
            continue;
        }

        analysis.elements.push_back (std::move (element));
    }

    if (! host.isMasterKeyEnabled() && ! keyNotes.empty())
    {
        const auto profile = analyzeNotes (keyNotes);
        analysis.keyRoot = profile.rootPitchClass;
        analysis.scaleName = profile.scaleName;
    }

    return analysis;
}

//==============================================================================
void fitTemplateToDuration (std::vector<TemplateSection>& sections, float targetMinutes, double tempo, int beatsPerBar)
{
    // Written as a negated comparison so that a NaN tempo is rejected along with zero and negative
    // ones.
    if (sections.empty() || ! (tempo > 0.0) || beatsPerBar <= 0)
        return;

    const auto secondsPerBar = 60.0 / tempo * beatsPerBar;
    const auto target = (double) targetMinutes * 60.0;
    int minimum = 0, room = 0;
    for (const auto& s : sections)
    {
        minimum += s.bars;
        room += s.maxBars - s.bars;
    }

    // Sections are only ever lengthened. When the minimum lengths already fill the target, or no
    // section can grow, they stay as they are.
    if (minimum * secondsPerBar >= target || room <= 0)
        return;

    // At 120 BPM in 4/4 a bar lasts 2 s. The first template starts at 60 bars, so a target of 3
    // minutes, or 90 bars, leaves 30 extra bars to share over a room of 52.
    const auto extra = std::max (0, (int) ((target - minimum * secondsPerBar) / secondsPerBar));
    int added = 0;
    for (auto& s : sections)
    {
        const auto g = s.maxBars - s.bars;
        if (g <= 0)
            continue;
        // Each section gets a share in proportion to its own room, rounded down. In that example a
        // room of 8 gets 4 bars and a room of 4 gets 2, 26 in all.
        const auto add = std::min (g, (int) ((float) g / (float) room * (float) extra));
        s.bars += add;
        added += add;
    }

    auto remaining = extra - added;
    // Hands out the bars lost to rounding, one per section from the front, passing over full ones.
    // The 4 left in the example go to the intro, the first verse, the first chorus and the second
    // verse. When extra exceeds the room, every section is already at its maximum and the song
    // stays shorter than the target.
    for (auto& s : sections)
    {
        if (remaining <= 0)
            break;
        if (s.bars < s.maxBars)
        {
            ++s.bars;
            --remaining;
        }
    }
}

// Keeps the order of first appearance, which a sorted set would lose. Callers use the position as
// a state and scene index.
std::vector<int> uniqueRolesInOrder (const std::vector<TemplateSection>& sections)
{
    std::vector<int> roles;
    for (const auto& s : sections)
        if (std::find (roles.begin(), roles.end(), s.role) == roles.end())
            roles.push_back (s.role);
    return roles;
}

// Linear levels per element kind, where 1 keeps the plugin's own gain and 0 silences it down to
// the floor. Each result holds all five kinds because generateSongStructure reads it with at(),
// which throws on a missing key; a new kind needs an entry here.
std::map<int, float> levelsForRole (int role)
{
    namespace S = SectionRole;
    auto levels = [] (float drums, float bass, float pad, float melody, float lead)
    {
        return std::map<int, float> { { ElementKind::drums, drums },
                                      { ElementKind::bass, bass },
                                      { ElementKind::pad, pad },
                                      { ElementKind::melody, melody },
                                      { ElementKind::lead, lead } };
    };

    switch (role)
    {
        case S::intro: return levels (0.4f, 0.0f, 0.3f, 0.0f, 0.0f);
        case S::verse: return levels (1.0f, 0.8f, 0.3f, 0.7f, 0.0f);
        case S::preChorus: return levels (1.0f, 0.9f, 0.5f, 0.8f, 0.3f);
        case S::chorus: return levels (1.0f, 1.0f, 0.7f, 1.0f, 1.0f);
        case S::bridge: return levels (0.5f, 0.6f, 1.0f, 0.8f, 0.0f);
        case S::breakdown:
        case S::breakRole: return levels (0.0f, 0.0f, 1.0f, 0.4f, 0.0f);
        case S::buildup: return levels (0.7f, 0.5f, 0.8f, 0.6f, 0.3f);
        case S::drop: return levels (1.0f, 1.0f, 0.5f, 0.9f, 1.0f);
        case S::outro: return levels (0.5f, 0.3f, 0.6f, 0.4f, 0.0f);
        case S::a:
        case S::loop: return levels (0.8f, 0.7f, 0.4f, 0.6f, 0.0f);
        case S::b:
        case S::variation: return levels (0.9f, 0.8f, 0.5f, 0.8f, 0.5f);
        case S::c: return levels (1.0f, 1.0f, 0.7f, 1.0f, 0.8f);
        case S::d: return levels (0.8f, 0.9f, 0.8f, 0.7f, 0.6f);
        case S::e: return levels (0.6f, 0.5f, 0.9f, 0.5f, 0.4f);
        default: return levels (0.8f, 0.7f, 0.5f, 0.7f, 0.5f);
    }
}

// Converts a level to decibels on top of the plugin's own gain: 0.5 over a base of -3 dB gives
// about -9 dB. Levels up to 0.001 go straight to the -96 dB floor, whatever the base gain, and so
// never reach the logarithm.
float levelToGainDb (float level, float baseGainDb)
{
    if (level <= 0.001f)
        return -96.0f;
    return std::max (-96.0f, 20.0f * std::log10 (level) + baseGainDb);
}

//==============================================================================
StructureOutcome generateSongStructure (const StructureTarget& target, const StructureOptions& options)
{
    const auto templates = getStructureTemplates();
    if (options.templateIndex < 0 || options.templateIndex >= (int) templates.size())
        return { "Invalid template index.", false };

    // A copy, because fitTemplateToDuration changes the section lengths and templates is const.
    auto chosen = templates[(size_t) options.templateIndex];
    if (chosen.sections.empty())
        return { "Template has no parts.", false };

    // Playback halts before the states and gains are switched below, and is not restarted here.
    target.transport.stop();

    // A seed of 0 asks for a fresh one, and any other value repeats the same sequence of draws.
    // The step through uint32 stops a negative int from being sign-extended: -1 becomes
    // 4294967295.
    StructureRandom random (
        options.seed != 0 ? options.seed : (std::uint64_t) (std::uint32_t) juce::Random::getSystemRandom().nextInt());

    auto analysis = analyzeProjectElements (target.graph, target.host);
    if (analysis.elements.empty())
        return { "No Pattern or Rhythm nodes found.", false };

    // The user's key replaces the analysed one before any part is written, so new parts and
    // snapped variations follow it. The unsigned cast turns a negative root into a huge number, so
    // one comparison rejects both ends.
    if (options.scaleName.isNotEmpty())
        analysis.scaleName = options.scaleName;
    if ((unsigned) options.rootNote < 12u)
        analysis.keyRoot = options.rootNote;

    // New elements are appended to the analysis, so the steps below give them states, levels and
    // scenes like the others.
    const auto created =
        options.autoCreateMissing ? createMissingElements (target.graph, target.creator, analysis, random) : 0;

    fitTemplateToDuration (chosen.sections, options.targetMinutes, target.host.getTempo(),
                           target.host.getBeatsPerBar());
    const auto roles = uniqueRolesInOrder (chosen.sections);

    // The first node that casts to a Generator is used. A null leaves the variations to the note
    // transforms.
    Generator* generator = nullptr;
    for (const auto& node : target.graph.getNodes())
        if (node->getType() == NodeType::generator)
            if ((generator = kindCast<Generator> (node.get())) != nullptr)
                break;

    createRoleVariations (analysis, roles, generator, analysis.keyRoot, analysis.scaleName, random);

    // Saved before the scene loop overwrites the gains. Elements that share a final plugin share
    // one entry, since emplace keeps the first.
    std::map<PluginNode*, float> baseGains;
    for (const auto& e : analysis.elements)
        if (e.finalNode != nullptr)
            baseGains.emplace (e.finalNode, e.finalNode->getNodeGainDb());

    auto& scenes = target.scenes;
    std::map<int, int> sceneOfRole;
    const auto passes = std::min ((int) roles.size(), maxScenes);

    for (int i = 0; i < passes; ++i)
    {
        const auto role = roles[(size_t) i];
        const auto levels = levelsForRole (role);

        // A node with fewer states than roles stays on its last one: with 3 states, role 5 plays
        // state 2.
        for (const auto& e : analysis.elements)
            e.node->setActiveState (std::min (e.node->getNumStates() - 1, i));

        // Worked out from the saved gain and not the current one, otherwise each role's level
        // would add to the previous role's.
        for (const auto& e : analysis.elements)
            if (e.finalNode != nullptr)
                e.finalNode->setNodeGainDb (levelToGainDb (levels.at (e.kind), baseGains[e.finalNode]));

        // Has to follow the state and gain changes above, which set up the graph for this role.
        scenes.storeScene (i, target.host);
        scenes.setSceneName (i, sectionRoleName (role));
        sceneOfRole[role] = i;
    }

    {
        // Held from clear() until enabled is set, so code that takes the same lock never meets a
        // half-built arrangement.
        const juce::ScopedLock sl (target.graph.getGraphLock());
        auto& arrangement = target.arrangement;
        arrangement.clear();

        for (size_t j = 0; j < chosen.sections.size(); ++j)
        {
            const auto& s = chosen.sections[j];
            ArrangementSection a;
            a.id = juce::Uuid();
            a.name = sectionRoleName (s.role);
            a.startBar = 0;
            a.lengthBars = s.bars;
            const auto scene = sceneOfRole.find (s.role);
            a.sceneIndex = scene != sceneOfRole.end() ? scene->second : -1;
            a.crossfadeBeats = crossfadeFor (chosen.sections, j);
            // One draw per section, even for repeated roles, so two choruses share a scene but
            // each draws its own seed.
            a.randomSeed = (juce::int64) random.draw();
            a.energy = s.energy;
            a.roleId = s.role;
            arrangement.addSection (a);
        }

        arrangement.enabled = true;
    }

    target.host.refreshRequestedTempo();

    // Passes the sections after fitting, so their bar counts agree with those in the arrangement.
    addStructureAutomation (target.host.getModulationMatrix(), target.host.getBeatsPerBar(), analysis, chosen.sections,
                            random);

    // The live graph goes back to where the user had it: first states, own gains.
    for (const auto& e : analysis.elements)
        e.node->setActiveState (0);
    for (const auto& [node, gain] : baseGains)
        node->setNodeGainDb (gain);

    return { buildSummary (target, chosen, (int) roles.size(), passes, created, analysis), true };
}

} // namespace kalvo
