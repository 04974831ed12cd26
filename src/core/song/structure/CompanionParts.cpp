/*
 * Writes bass and pad parts to go with an existing pattern and wires them up to the mixer. The
 * source's notes are reduced to one root per four-beat bar, and both generators build on those
 * roots, the scale and a shared random stream. Each new pattern then gets an instrument, optional
 * effects and a mixer connection, and is added to the analysis as an element. As the stream is
 * shared, the order of the draws is part of the result for a given seed.
 */
#include "core/song/structure/CompanionParts.h"

#include "audio/presets/FactoryPresets.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeCreator.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/plugins/PluginNode.h"
#include "composition/theory/MusicTheory.h"

#include <algorithm>
#include <array>

namespace kalvo
{

namespace
{
constexpr double barBeats = 4.0;
constexpr float patternX = 100.0f, instrumentX = 550.0f, firstEffectX = 750.0f, effectStepX = 200.0f;
constexpr float bassY = 750.0f, padY = 1050.0f;

struct CompanionEffect
{
    const char* name;
    const char* displayName;
};

constexpr CompanionEffect effectTable[] = { { "reverb", "Reverb" },          { "delay", "Delay" },
                                            { "compressor", "Compressor" },  { "chorus", "Chorus" },
                                            { "phaser", "Phaser" },          { "eq", "EQ" },
                                            { "filter", "Multimode Filter" } };

// Matches the internal name exactly, not the display name; null for anything outside the table,
// which the chain builder takes as a cue to skip that effect.
const CompanionEffect* findEffect (const juce::String& name)
{
    for (const auto& e : effectTable)
        if (name == e.name)
            return &e;
    return nullptr;
}

/** What a companion is written from: the source's length and bar roots. */
struct SourceBars
{
    double length = 0.0;
    std::vector<int> roots;
};

/** False when the source is no Pattern with notes in its active state. */
bool readSource (const StructureElement& source, int keyRoot, SourceBars& bars)
{
    // The node type is checked before the cast, and a null node ends up as a null pattern, so both
    // take the same early exit.
    auto* pattern = source.node != nullptr && source.node->getType() == NodeType::pattern
                        ? kindCast<Pattern> (source.node)
                        : nullptr;
    if (pattern == nullptr)
        return false;
    const auto notes = pattern->copyNotes();
    bars.length = pattern->getActiveStateData().length;
    bars.roots = barRoots (notes, bars.length, keyRoot);
    return ! notes.empty();
}

Pattern* addCompanionPattern (NodeGraph& graph, NodeCreator& creator, std::vector<Note> notes, double length,
                              const juce::String& base, float y)
{
    // Notes are ordered by start before they are added; the stable sort keeps chord notes with
    // equal starts in the order they were generated.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    auto pattern = std::make_unique<Pattern>();
    pattern->setLength (std::max (length, 0.0625));
    // Named before the pattern joins the graph, so it does not count itself. Ownership passes to
    // the creator at the end, and the returned pointer is only a view of the node.
    pattern->setName (uniqueNodeName (graph, base));
    pattern->posX = patternX;
    pattern->posY = y;
    for (const auto& n : notes)
        pattern->addNote (n);
    return kindCast<Pattern> (creator.addNode (std::move (pattern)));
}

Note companionNote (double start, double duration, int pitch, float velocity)
{
    Note n;
    n.start = start;
    n.duration = duration;
    n.pitch = pitch;
    n.velocity = velocity;
    n.channel = 1;
    return n;
}

bool hasKind (const ProjectAnalysis& analysis, int kind)
{
    return std::any_of (analysis.elements.begin(), analysis.elements.end(),
                        [kind] (const StructureElement& e) { return e.kind == kind; });
}
} // namespace

//==============================================================================
juce::String uniqueNodeName (const NodeGraph& graph, const juce::String& base)
{
    // Counts by prefix, so longer names count too: with "Reverb 1" and "Reverb Long" present, the
    // base "Reverb" gives "Reverb 3".
    int count = 0;
    for (const auto& n : graph.getNodes())
        if (n->name.startsWith (base))
            ++count;
    return base + " " + juce::String (count + 1);
}

// Picks the pitch class with the most weight (duration times velocity) among the notes starting in
// each bar. A C of 2 beats at 0.5 weighs 1.0 and beats a G of 1 beat at 0.9, so the root is 0.
// Equal weights go to the lower pitch class, and a bar without weight falls back to keyRoot.
std::vector<int> barRoots (const std::vector<Note>& notes, double lengthBeats, int keyRoot)
{
    // Only whole bars count, with at least one: 10 beats give 2 bars, and notes from beat 8 on are
    // not looked at.
    const auto bars = std::max (1, (int) (lengthBeats * 0.25));
    std::vector<int> roots;
    roots.reserve ((size_t) bars);

    for (int b = 0; b < bars; ++b)
    {
        std::array<double, 12> bins {};
        double total = 0.0;
        for (const auto& n : notes)
        {
            // The bar is half-open, so a note at beat 4.0 belongs to bar 1 and not bar 0. A note
            // held over the bar line gives its full weight to the bar it starts in.
            if (n.start >= barBeats * b && n.start < barBeats * b + barBeats)
            {
                const auto weight = n.duration * n.velocity;
                // The second modulo keeps the index in 0 to 11 for a negative pitch too: -1 lands
                // in bin 11.
                bins[(size_t) (((n.pitch % 12) + 12) % 12)] += weight;
                total += weight;
            }
        }

        roots.push_back (total > 0.0 ? (int) (std::max_element (bins.begin(), bins.end()) - bins.begin()) : keyRoot);
    }
    return roots;
}

Pattern* createBassPattern (NodeGraph& graph, NodeCreator& creator, const StructureElement& source, int keyRoot,
                            const juce::String& scaleName, StructureRandom& random)
{
    SourceBars bars;
    if (! readSource (source, keyRoot, bars))
        return nullptr;

    const auto& scale = MusicTheory::findScale (scaleName);
    const auto hits = random.uniformInt (4, 5);
    // The rhythm is made once and repeated in every bar, so bars differ only in root, pitch choice
    // and velocity.
    const auto rhythm = MusicTheory::makeEuclideanRhythm (hits, 16, 0);
    const auto& roots = bars.roots;

    std::vector<Note> notes;
    for (size_t b = 0; b < roots.size(); ++b)
    {
        const auto root = roots[b];
        for (size_t k = 0; k < rhythm.onsets.size(); ++k)
        {
            // Skipped before any draw is made, so a dropped onset takes nothing from the random
            // stream.
            if (k < rhythm.probabilities.size() && rhythm.probabilities[k] < 0.5f)
                continue;

            // One draw picks the pitch: below 0.15 a fifth above the root (43 = 36 + 7), from
            // there to 0.25 a fourth (41 = 36 + 5), both snapped to the scale, otherwise the plain
            // root.
            const auto u = random.uniform();
            const auto pitch = u < 0.15f   ? scale.snapPitch (root + 43, keyRoot)
                               : u < 0.25f ? scale.snapPitch (root + 41, keyRoot)
                                           : root + 36;
            const auto velocity = random.uniform (0.7f, 0.95f);
            // Onsets count sixteenth steps of a quarter beat: step 6 in bar 2 starts at 4 * 2 + 6
            // * 0.25 = 9.5.
            notes.push_back (companionNote (barBeats * (double) b + rhythm.onsets[k] * 0.25, 0.5,
                                            juce::jlimit (24, 60, pitch), velocity));
        }
    }

    return addCompanionPattern (graph, creator, std::move (notes), bars.length, "Bass Pattern", bassY);
}

Pattern* createPadPattern (NodeGraph& graph, NodeCreator& creator, const StructureElement& source, int keyRoot,
                           const juce::String& scaleName, StructureRandom& random)
{
    SourceBars bars;
    if (! readSource (source, keyRoot, bars))
        return nullptr;

    const auto& scale = MusicTheory::findScale (scaleName);
    const auto& roots = bars.roots;

    std::vector<Note> notes;
    std::vector<int> previous;
    for (size_t b = 0; b < roots.size(); ++b)
    {
        const auto r = roots[b];
        // The root sits in the octave from 60 and is not snapped; the other two tones start as a
        // major third and a fifth above it and are moved into the scale, which decides the chord's
        // colour.
        const auto base = r + 60;
        const auto third = scale.snapPitch (r + 64, keyRoot);
        const auto fifth = scale.snapPitch (r + 67, keyRoot);
        std::vector<int> chord { base, third, fifth };

        if (b > 0)
        {
            // The triad is given as distances from base, so tones 60, 64, 67 become 0, 4, 7. The
            // previous bar's chord goes in as well, so bars must be built in order; an empty
            // result keeps the root position chord.
            const MusicTheory::Chord triad { "triad", { 0, third - base, fifth - base } };
            auto led = MusicTheory::buildChordPitches (previous, base, triad, 55, 78);
            if (! led.empty())
                chord = std::move (led);
        }
        previous = chord;

        for (const auto pitch : chord)
            notes.push_back (companionNote (barBeats * (double) b, barBeats, juce::jlimit (48, 84, pitch),
                                            random.uniform (0.45f, 0.65f)));
    }

    return addCompanionPattern (graph, creator, std::move (notes), bars.length, "Pad Pattern", padY);
}

//==============================================================================
void connectToMixer (NodeCreator& creator, CompositionNode& node, CompositionNode& mixerNode)
{
    auto* mixer = kindCast<MixerNode> (&mixerNode);
    if (mixer == nullptr)
        return;

    // A negative result from the channel search falls back to port 0.
    const auto port = std::max (0, mixer->findFreeChannel());
    creator.connectNodes (&node, 0, mixer, port);
}

// Returns null, with nothing connected and the element unchanged, if the instrument cannot be
// loaded. Otherwise it fills in the element's instrument, effects and final node. A null random
// leaves the instrument on the preset it loaded with.
PluginNode* createInstrumentChain (NodeGraph& graph, NodeCreator& creator, CompositionNode& source,
                                   const juce::String& instrumentId, const juce::StringArray& effectNames, float y,
                                   StructureElement& element, const StructureRandom* random)
{
    auto* instrument = kindCast<PluginNode> (creator.loadInternalPluginAsNode (instrumentId));
    if (instrument == nullptr)
        return nullptr;

    // A new built-in instrument starts on a random preset; the generation's seed picks
    // it instead (without a draw of its own), so one seed gives one sound.
    if (const auto presets = getFactoryPresetCount (instrumentId); presets > 0 && random != nullptr)
    {
        StructureRandom presetRandom (random->getSeed() ^ (std::uint64_t) instrumentId.hashCode64());
        applyFactoryPreset (instrument->getPlugin(), instrumentId, presetRandom.uniformInt (0, presets));
    }

    instrument->setName (uniqueNodeName (graph, instrument->name));
    instrument->posX = instrumentX;
    instrument->posY = y;
    element.instrument = instrument;
    creator.connectNodes (&source, 0, instrument, 0);

    CompositionNode* previous = instrument;
    PluginNode* last = instrument;
    auto x = firstEffectX;

    // Effects need the instrument's track; without one the instrument itself stays the final node
    // and still goes to the mixer.
    if (instrument->getTrack() != nullptr)
    {
        for (const auto& name : effectNames)
        {
            const auto* entry = findEffect (name);
            if (entry == nullptr)
                continue;

            // Worked out before the insertion, so the new effect's own node cannot raise the
            // number.
            const auto displayName = uniqueNodeName (graph, entry->displayName);
            auto* effect = kindCast<PluginNode> (creator.insertInternalEffectAsNode (*instrument, entry->name));
            if (effect == nullptr)
                continue;

            effect->setName (displayName);
            effect->posX = x;
            effect->posY = y;
            // On the instrument's own track it already hears the instrument: the
            // connection only shows the chain.
            previous->addOutputConnection ({ previous->getId(), effect->getId(), 0, 0 });
            effect->addInputConnection ({ previous->getId(), effect->getId(), 0, 0 });
            element.effects.push_back (effect);
            previous = effect;
            last = effect;
            // Only an inserted effect moves the position on, so skipped names leave no gap: the
            // first sits at 750, the second at 950.
            x += effectStepX;
        }
    }

    element.finalNode = last;

    for (const auto& n : graph.getNodes())
    {
        // Only the first mixer in the graph is used, fed from the end of the chain.
        if (n->getType() == NodeType::mixer)
        {
            connectToMixer (creator, *last, *n);
            break;
        }
    }

    return instrument;
}

int createMissingElements (NodeGraph& graph, NodeCreator& creator, ProjectAnalysis& analysis, StructureRandom& random)
{
    if (analysis.elements.empty())
        return 0;

    // A melody or lead is preferred; the second pass runs to any effect only if none was found,
    // and takes the first pattern that is not drums.
    const StructureElement* found = nullptr;
    for (const auto& e : analysis.elements)
        if (found == nullptr && (e.kind == ElementKind::melody || e.kind == ElementKind::lead))
            found = &e;
    for (const auto& e : analysis.elements)
        if (found == nullptr && e.node->getType() == NodeType::pattern && e.kind != ElementKind::drums)
            found = &e;
    if (found == nullptr)
        return 0;

    // Appending below may move the elements: keep a copy of the source.
    const auto source = *found;
    // Both needs are settled before anything is added. The bass is made first and so draws first
    // from the shared stream: a project that already has a bass gets a different pad from the same
    // seed.
    const auto needBass = ! hasKind (analysis, ElementKind::bass);
    const auto needPad = ! hasKind (analysis, ElementKind::pad);
    int created = 0;

    // A null pattern is ignored and not counted, so a source without notes gives a result of 0.
    const auto add = [&] (Pattern* pattern, int kind, const char* instrumentId, const char* effect, float y)
    {
        if (pattern == nullptr)
            return;
        StructureElement element;
        element.kind = kind;
        element.node = pattern;
        createInstrumentChain (graph, creator, *pattern, instrumentId, { effect }, y, element, &random);
        analysis.elements.push_back (std::move (element));
        ++created;
    };

    if (needBass)
        add (createBassPattern (graph, creator, source, analysis.keyRoot, analysis.scaleName, random),
             ElementKind::bass, "quadrel", "compressor", bassY);
    if (needPad)
        add (createPadPattern (graph, creator, source, analysis.keyRoot, analysis.scaleName, random), ElementKind::pad,
             "tabora", "reverb", padY);
    return created;
}

} // namespace kalvo
