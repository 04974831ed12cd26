/*
 * Fills a project with random but playable material: a tempo and key, one to three melodic rows,
 * and by chance a drum row, effect buses and LFO routes. build runs the stages in a fixed order,
 * since each leans on earlier ones: the chains read the drawn root and scale, the buses tap the
 * mixer inputs that the chains made, and the modulation picks from the plug-in targets registered
 * by then. Each chain grows from left to right, with a pointer to its last node that the next node
 * connects from. Steps that fail to make a node are skipped or end their chain, and the rest of
 * the project is still built. The draws share one random sequence, so adding, removing or
 * reordering a draw changes everything drawn after it.
 */
#include "core/project/ProjectRandomiser.h"

#include "audio/presets/FactoryPresets.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/patterns/FactoryDrumPatterns.h"
#include "composition/patterns/FactoryMidiClips.h"
#include "composition/transformers/GateLength.h"
#include "composition/generators/Generator.h"
#include "composition/transformers/Humanize.h"
#include "composition/generators/LiveCode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/theory/MusicTheory.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/patterns/Rhythm.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/Strum.h"
#include "composition/transformers/Transformer.h"
#include "composition/transformers/VelocityScaler.h"
#include "composition/mininotation/LiveCodeSnippets.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeCreator.h"
#include "composition/nodes/NodeGraph.h"
#include "core/project/NodePlaybackWiring.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "song/scenes/SceneHost.h"

#include <array>

namespace kalvo
{

namespace
{
// Drawn by index with equal weight, so adding an entry also shifts what a given random sequence
// picks.
constexpr double tempoTableBpm[] = { 78, 85, 90, 96, 100, 108, 112, 120, 124, 128, 132, 140, 150, 160, 170 };

// The id both loads the effect and looks up its factory presets; the display name only goes into
// the node's name.
struct BuiltInEffect
{
    const char* id;
    const char* displayName;
};

// The effects behind instruments, in the order the shuffle starts from.
constexpr BuiltInEffect effectTable[] = {
    { "delay", "Delay" },   { "reverb", "Reverb" },           { "chorus", "Chorus" },
    { "phaser", "Phaser" }, { "filter", "Multimode Filter" }, { "compressor", "Compressor" },
    { "eq", "EQ" }
};
// Also the size of the shuffle array in addRandomEffects, so the table can grow without changes
// there.
constexpr int numEffects = (int) std::size (effectTable);

// Repeated rows are weights: reverb and delay each take two of the five draws, phaser one.
constexpr BuiltInEffect busEffects[] = {
    { "reverb", "Reverb" }, { "reverb", "Reverb" }, { "delay", "Delay" }, { "delay", "Delay" }, { "phaser", "Phaser" }
};

constexpr int lfoDivisions[] = { 0, 1, 3, 6, 2 }; // 1/1, 1/2, 1/4, 1/8, dotted 1/4
constexpr double drumLengthBeats = 4.0;
constexpr int drumSteps = 16;

// Capitalises the first letter only, so "marzel" becomes "Marzel"; an empty type gives an empty
// name.
juce::String instrumentDisplayName (const juce::String& type)
{
    return type.substring (0, 1).toUpperCase() + type.substring (1);
}
} // namespace

ProjectRandomiser::ProjectRandomiser (Target t, MixerNode& m, juce::Random& r,
                                      std::function<juce::String (const juce::String&)> namer)
    : into (t), mixer (m), random (r), uniqueName (std::move (namer))
{
}

//==============================================================================
void ProjectRandomiser::place (CompositionNode& node, const juce::String& typeName, float x, float y)
{
    // Without a naming callback the plain type name is used, and several nodes may then share a
    // name.
    node.setName (uniqueName != nullptr ? uniqueName (typeName) : typeName);
    node.posX = x;
    node.posY = y;
}

// Takes ownership of a new node and hands it to the creator. Callers must go on with the returned
// pointer, because their own unique_ptr is empty after the move; a null node gives null.
CompositionNode* ProjectRandomiser::adopt (std::unique_ptr<CompositionNode> node, const juce::String& typeName, float x,
                                           float y)
{
    if (node == nullptr)
        return nullptr;

    place (*node, typeName, x, y);

    // Transformers are wired for playback while this method still owns them, before the node is
    // moved into the creator.
    if (auto* transformer = kindCast<Transformer> (node.get()))
        into.wiring.wireUpNodeForPlayback (transformer);

    return into.creator.addNode (std::move (node));
}

// Joins port 0 to port 0 through the creator directly. The chains use it between sources and
// transformers; links that end at a plug-in node go through connectLogged instead.
void ProjectRandomiser::connect (CompositionNode* source, CompositionNode* target)
{
    if (source != nullptr && target != nullptr)
        into.creator.connectNodes (source, 0, target, 0);
}

// Prefers the caller's connection callback and falls back to the creator, so the method works with
// or without one. Null at either end is ignored, which lets callers pass on a failed result.
void ProjectRandomiser::connectLogged (CompositionNode* source, CompositionNode* target)
{
    if (source == nullptr || target == nullptr)
        return;

    if (into.connections.connectNodes)
        into.connections.connectNodes (*source, *target);
    else
        into.creator.connectNodes (source, 0, target, 0);
}

void ProjectRandomiser::connectBusPath (CompositionNode& source, int sourcePort, CompositionNode& target,
                                        int targetPort)
{
    if (into.connections.connectBusPath)
        into.connections.connectBusPath (source, sourcePort, target, targetPort);
    else
        into.creator.connectNodes (&source, sourcePort, &target, targetPort);
}

// Gives the end of a chain its own mixer channel. A callback, when set, takes over the whole job,
// including the choice of channel.
void ProjectRandomiser::connectToMixer (CompositionNode* node)
{
    if (node == nullptr)
        return;

    if (into.connections.connectToMixer)
    {
        into.connections.connectToMixer (*node);
        return;
    }

    auto channel = mixer.findFreeChannel();

    if (channel < 0)
    {
        // With every channel taken and the mixer at its limit, the node stays unconnected.
        if (mixer.channelCount >= MixerNode::maxChannels)
            return;

        // The old count is the index of the first new channel, so it must be read before growing:
        // with 8 channels, 0 to 7 exist and the new one is 8.
        channel = mixer.channelCount;
        mixer.growChannelCount (MixerNode::maxChannels,
                                [this] (const juce::Uuid& id) { return into.graph.findNode (id); });
    }

    into.creator.connectNodes (node, 0, &mixer, channel);
}

// Needs the same type id that the node was loaded with. Without a plug-in or presets, nothing is
// drawn and the node keeps its current settings; the count check also keeps draw from being called
// with 0.
void ProjectRandomiser::applyRandomPreset (PluginNode& node, const juce::String& typeId)
{
    const auto count = getFactoryPresetCount (typeId);

    if (node.getPlugin() != nullptr && count > 0)
        applyFactoryPreset (node.getPlugin(), typeId, draw (count));
}

//==============================================================================
void ProjectRandomiser::build()
{
    into.host.setTempo (tempoTableBpm[draw ((int) std::size (tempoTableBpm))]);

    // Root and scale must be set before any chain is built: the generators and quantizers read
    // them, and the host gets the same pair as its master key.
    root = draw (12);
    const auto scales = MusicTheory::getScaleNames();
    scale = scales.isEmpty() ? juce::String ("Major") : scales[draw (scales.size())];
    into.host.setMasterKey (root, scale);

    // When more than one chain is wanted, 60 of the 100 draws give two chains and the other 40
    // give three.
    int numChains = 1;
    if (! chance (25))
        numChains = draw (100) < 60 ? 2 : 3;

    for (int k = 0; k < numChains; ++k)
        buildMelodicChain (k, numChains);

    // Rows are laid out from the planned number of chains, not from what was really built. With
    // three chains the drums go to row 3 and the buses to row 4, even if a chain failed or the
    // drums were left out.
    const auto drumRowY = firstRowY + rowStepY * (float) numChains;

    if (chance (85))
        buildDrumChain (drumRowY);

    buildBuses (drumRowY + rowStepY);

    if (chance (65))
        addModulation();
}

//==============================================================================
void ProjectRandomiser::buildMelodicChain (int row, int numChains)
{
    const auto y = firstRowY + rowStepY * (float) row;
    auto* source = addMelodicSource (y);
    if (source == nullptr)
        return;

    auto* last = source;
    // The x position for the next node. It moves one step for each optional stage chosen, so with
    // a first transformer and a quantizer, the second transformer sits at firstFollowerX + 2 *
    // chainStepX.
    auto x = firstFollowerX;

    if (chance (55))
        if (auto* first = addFirstTransformer (y))
        {
            connect (last, first);
            last = first;
            x += chainStepX;
        }

    const auto addedFirst = last != source;
    // A Generator already gets the project's scale in its own rule, so it needs a quantizer only
    // when a transformer follows it, or in a quarter of the remaining draws. Patterns and live
    // code are not given the key, so they are quantized without exception. The draw happens only
    // when the first two tests fail.
    const auto quantize = ! isKind<Generator> (source) || addedFirst || draw (100) < 25;

    if (quantize)
    {
        auto quantizer = std::make_unique<ScaleQuantizer>();
        quantizer->setScaleName (scale);
        quantizer->setRootNote (root % 12);

        if (auto* added = adopt (std::move (quantizer), "Scale Quantizer", x, y))
        {
            connect (last, added);
            last = added;
        }

        // The step is taken even if the quantizer could not be added, which leaves a gap rather
        // than an overlap.
        x += chainStepX;
    }

    if (chance (40))
    {
        if (auto* second = addSecondTransformer (x, y))
        {
            connect (last, second);
            last = second;
        }

        x += chainStepX;
    }

    // Out of 100 draws, 40 give the first type, 40 the second and 20 the third.
    const auto pick = draw (100);
    const juce::String type = pick < 40 ? "quadrel" : (pick < 80 ? "tabora" : "lirune");
    auto* instrument = kindCast<PluginNode> (into.creator.loadInternalPluginAsNode (type));
    // Ends the row early; the source and transformers already added stay in the graph.
    if (instrument == nullptr)
        return;

    place (*instrument, instrumentDisplayName (type), x, y);
    applyRandomPreset (*instrument, type);
    connectLogged (last, instrument);

    // Several chains sound together, so each is turned down (2 dB for two, 4 dB for three) and
    // panned: a unit() of 0 gives -0.35, 0.5 the centre and 1 gives 0.35. A lone chain keeps its
    // gain and pan.
    if (numChains > 1)
    {
        instrument->setNodeGainDb (numChains == 2 ? -2.0f : -4.0f);
        instrument->setNodePan (unit() * 0.7f - 0.35f);
    }

    // The chain reaches the Mixer through its last effect only.
    connectToMixer (addRandomEffects (instrument, draw (3), x + effectStepX, y));
}

// Picks the first node of a row: 40 of 100 draws give a Pattern, 32 a Generator and 28 LiveCode.
// Returns null when the node could not be added, and the row is then dropped.
CompositionNode* ProjectRandomiser::addMelodicSource (float y)
{
    const auto pick = draw (100);

    if (pick < 40)
    {
        auto pattern = std::make_unique<Pattern>();
        const auto& clips = getFactoryMidiClips();

        // Without factory clips the pattern keeps its notes as constructed and only gets a length
        // of 4 beats.
        if (! clips.empty())
            loadFactoryMidiClip (clips[(size_t) draw ((int) clips.size())], *pattern);
        else
            pattern->getActiveStateData().length = 4.0;

        return adopt (std::move (pattern), "Pattern", sourceX, y);
    }

    if (pick < 72)
    {
        auto generator = std::make_unique<Generator>();

        GeneratorState::ScaleRule scaleRule;
        scaleRule.scaleName = scale;
        // Puts the root in one of two octaves: a root of 9 gives note 57 or 69.
        scaleRule.rootNote = root + 48 + 12 * draw (2);
        scaleRule.octaveRange = draw (3) + 1;
        scaleRule.baseOctave = draw (3) + 3;
        scaleRule.degreeWeights.clear();
        // The floor of 0.15 keeps every one of the seven degrees possible, however low the draw.
        for (int i = 0; i < 7; ++i)
            scaleRule.degreeWeights.push_back (unit() * 0.85f + 0.15f);
        generator->setScaleRule (scaleRule);

        GeneratorState::RhythmRule rhythm;
        rhythm.patternName = "Straight Quarters";
        // The rule's other fields are filled whichever source is drawn, so none of the four
        // choices depends on leftover defaults for them.
        rhythm.source = draw (4);
        rhythm.noteProbability = unit() * 0.4f + 0.55f;
        // The two probabilities are complements: a note probability of 0.75 leaves 0.25 for rests.
        rhythm.restProbability = 1.0f - rhythm.noteProbability;
        rhythm.durations = { 0.25, 0.5, 1.0, 2.0 };
        rhythm.lSystemPreset = "Binary";
        rhythm.lSystemIterations = draw (3) + 2;
        rhythm.densityCurveShape = unit();
        rhythm.densitySteps = 16;
        rhythm.outerHits = draw (5) + 2;
        rhythm.outerSteps = 8;
        rhythm.innerHits = draw (3) + 2;
        rhythm.innerSteps = 4;
        // One weight for each of the four durations above, in the same order; the lists must stay
        // equally long.
        rhythm.durationWeights.clear();
        for (int i = 0; i < 4; ++i)
            rhythm.durationWeights.push_back (unit() * 0.9f + 0.1f);
        generator->setRhythmRule (rhythm);

        GeneratorState::ContourRule contour;
        contour.shape = draw (7);
        contour.strength = unit() * 0.6f + 0.3f;
        contour.phraseLength = 8;
        contour.stepBias = unit() * 0.45f + 0.4f;
        contour.maxLeap = draw (5) + 4;
        generator->setContourRule (contour);

        GeneratorState::DynamicsRule dynamics;
        dynamics.baseVelocity = unit() * 0.3f + 0.6f;
        dynamics.velocityRange = unit() * 0.25f + 0.15f;
        dynamics.accentProbability = unit() * 0.2f + 0.05f;
        dynamics.accentAmount = 0.2f;
        generator->setDynamicsRule (dynamics);

        // When this misses, the harmony rule is not set and the generator keeps the one it was
        // constructed with.
        if (chance (35))
        {
            GeneratorState::HarmonyRule harmony;
            harmony.useChordProgression = true;
            harmony.currentChordDegree = 1;
            harmony.minorMode = false;
            harmony.progressionMode = 0;
            harmony.templateIndex = -1;
            harmony.voiceLeadingStrength = 0.5f;
            harmony.chordChangeProb = unit() * 0.35f + 0.15f;
            harmony.chordToneBias = unit() * 0.6f + 0.3f;
            generator->setHarmonyRule (harmony);
        }

        // The doubled 8.0 is a weight: two of the four draws give a loop of 8 beats.
        constexpr double loopLengths[] = { 4.0, 8.0, 8.0, 16.0 };
        generator->loopLength = loopLengths[draw (4)];
        generator->getActiveStateData().humanization = unit() * 0.35f;
        return adopt (std::move (generator), "Generator", sourceX, y);
    }

    auto liveCode = std::make_unique<LiveCode>();
    const auto& snippets = getLiveCodeSnippets();

    if (! snippets.empty())
        liveCode->setCode (snippets[(size_t) draw ((int) snippets.size())].text);

    return adopt (std::move (liveCode), "LiveCode", sourceX, y);
}

// Makes one of six transformers with musical settings. It is placed at firstFollowerX without an x
// argument, because only the source can stand before it.
CompositionNode* ProjectRandomiser::addFirstTransformer (float y)
{
    switch (draw (6))
    {
        case 0:
        {
            constexpr double rates[] = { 0.125, 0.25, 0.25, 0.5 };
            auto arp = std::make_unique<Arpeggiator>();
            arp->setPattern (draw (6));
            arp->setRate (rates[draw (4)]);
            arp->setOctaveRange (draw (3) + 1);
            arp->setGateLength (unit() * 0.5f + 0.4f);
            return adopt (std::move (arp), "Arpeggiator", firstFollowerX, y);
        }
        case 1:
        {
            auto chord = std::make_unique<ChordGenerator>();
            chord->setChordType (draw (11));
            chord->setInversion (draw (3));
            return adopt (std::move (chord), "Chord Generator", firstFollowerX, y);
        }
        case 2:
        {
            auto strum = std::make_unique<Strum>();
            strum->setSpread (unit() * 0.25 + 0.05);
            strum->setDirection (draw (3));
            return adopt (std::move (strum), "Strum", firstFollowerX, y);
        }
        case 3:
        {
            constexpr double delays[] = { 0.25, 0.375, 0.5, 0.75 };
            auto delay = std::make_unique<NoteDelay>();
            delay->setDelay (delays[draw (4)]);
            delay->setRepeats (draw (3) + 2);
            delay->setFeedback (unit() * 0.4f + 0.3f);
            // The repeats are shifted only by a whole octave up or down, so their pitch class
            // stays that of the original note.
            if (chance (30))
                delay->setPitchOffset (draw (100) < 50 ? 12 : -12);
            return adopt (std::move (delay), "Note Delay", firstFollowerX, y);
        }
        case 4: return adopt (std::make_unique<EuclideanRhythm>(), "Euclidean Rhythm", firstFollowerX, y);
        default:
        {
            auto transpose = std::make_unique<RandomTranspose>();
            // The lower bound falls in -7 to 0 and the upper in 0 to 7, so the range cannot be
            // inverted; both may be 0.
            transpose->setMinSemitones (-draw (8));
            transpose->setMaxSemitones (draw (8));
            return adopt (std::move (transpose), "Random Transpose", firstFollowerX, y);
        }
    }
}

// Adds a transformer that shapes timing, length, velocity or density rather than pitch, which is
// why it can follow the quantizer without taking notes out of the scale.
CompositionNode* ProjectRandomiser::addSecondTransformer (float x, float y)
{
    switch (draw (4))
    {
        case 0:
        {
            auto humanize = std::make_unique<Humanize>();
            humanize->setTimingAmount (unit() * 0.35f + 0.1f);
            humanize->setVelocityAmount (unit() * 0.35f + 0.1f);
            return adopt (std::move (humanize), "Humanize", x, y);
        }
        case 1:
        {
            auto gate = std::make_unique<GateLength>();
            // Spans 0.4 to about 1.6, so notes can be lengthened as well as shortened.
            gate->setAmount (unit() * 1.2f + 0.4f);
            return adopt (std::move (gate), "Gate Length", x, y);
        }
        case 2:
        {
            auto velocity = std::make_unique<VelocityScaler>();
            velocity->setScale (unit() * 0.5f + 0.7f);
            velocity->setCurve (unit() * 1.5f + 0.5f);
            return adopt (std::move (velocity), "Velocity Scaler", x, y);
        }
        default:
        {
            auto gate = std::make_unique<ProbabilityGate>();
            gate->setProbability (unit() * 0.3f + 0.65f);
            return adopt (std::move (gate), "Probability Gate", x, y);
        }
    }
}

//==============================================================================
CompositionNode* ProjectRandomiser::addRandomEffects (PluginNode* instrument, int count, float x, float y)
{
    // Returning the instrument itself means that a chain without effects still reaches the mixer.
    if (instrument == nullptr || count < 1 || instrument->getTrack() == nullptr)
        return instrument;

    std::array<int, numEffects> order {};
    for (int i = 0; i < numEffects; ++i)
        order[(size_t) i] = i;
    // Fisher-Yates shuffle of the table indices: with seven effects, i = 6 swaps with one of 0 to
    // 6, then i = 5 with one of 0 to 5, and so on. Taking the first entries afterwards cannot pick
    // the same effect twice.
    for (int i = numEffects - 1; i >= 1; --i)
        std::swap (order[(size_t) i], order[(size_t) draw (i + 1)]);

    CompositionNode* previous = instrument;

    for (int k = 0; k < std::min (count, numEffects); ++k)
    {
        const auto& entry = effectTable[(size_t) order[(size_t) k]];
        auto* effect = kindCast<PluginNode> (into.creator.loadInternalEffectAsNode (entry.id));
        // A failed effect moves neither previous nor x, so the next one connects across it and
        // takes its place.
        if (effect == nullptr)
            continue;

        place (*effect, entry.displayName, x, y);
        applyRandomPreset (*effect, entry.id);
        connectLogged (previous, effect);
        previous = effect;
        x += effectStepX;
    }

    return previous;
}

//==============================================================================
void ProjectRandomiser::buildDrumChain (float y)
{
    auto rhythm = std::make_unique<Rhythm>();
    const auto& patterns = getFactoryDrumPatterns();

    // The pattern list is tested first, so an empty list uses no draw and falls through to the
    // generated rhythm.
    if (! patterns.empty() && draw (100) < 70)
    {
        loadFactoryDrumPattern (patterns[(size_t) draw ((int) patterns.size())], *rhythm);
    }
    else
    {
        auto& state = rhythm->getActiveStateData();
        state.length = drumLengthBeats;

        // Replaces a lane's hits with a Euclidean rhythm. Sixteen steps over 4 beats make a step
        // 0.25 beats long, so an onset at step 6 lands on beat 1.5; each hit draws its own
        // velocity between the two limits.
        const auto fillLane = [this, &state] (int lane, int hits, int rotation, float lowVelocity, float highVelocity)
        {
            auto& target = state.lanes[(size_t) lane];
            target.hits.clear();

            for (auto step : MusicTheory::makeEuclideanRhythm (hits, drumSteps, rotation).onsets)
                target.hits.push_back (
                    { drumLengthBeats / drumSteps * step, lowVelocity + unit() * (highVelocity - lowVelocity) });
        };

        fillLane (0, draw (4) + 2, 0, 0.85f, 1.0f);
        // Fixed at two hits, with only the velocities random. Onsets at steps 4 and 12 would fall
        // on beats 1.0 and 3.0, counted from 0.
        fillLane (1, 2, 4, 0.75f, 0.95f);
        // Drawn in its own statement because C++ leaves the order of evaluating function arguments
        // open; two draws in one call could give different results from the same seed.
        const auto rotation = draw (4);
        fillLane (2, draw (9) + 5, rotation, 0.4f, 0.8f);

        if (chance (50))
        {
            const auto extraRotation = draw (16);
            const auto hits = draw (4) + 2;
            // The extra lane is 3, 4 or 5, so it does not overwrite the three filled above.
            fillLane (draw (3) + 3, hits, extraRotation, 0.4f, 0.8f);
        }
    }

    auto* last = adopt (std::move (rhythm), "Rhythm", sourceX, y);
    if (last == nullptr)
        return;

    auto x = firstFollowerX;

    if (chance (30))
    {
        auto humanize = std::make_unique<Humanize>();
        humanize->setTimingAmount (unit() * 0.25f + 0.05f);
        humanize->setVelocityAmount (unit() * 0.3f + 0.1f);

        if (auto* added = adopt (std::move (humanize), "Humanize", firstFollowerX, y))
        {
            connect (last, added);
            last = added;
        }

        x += chainStepX;
    }

    const juce::String type = random.nextBool() ? "marzel" : "dromko";
    auto* drums = kindCast<PluginNode> (into.creator.loadInternalPluginAsNode (type));
    if (drums == nullptr)
        return;

    place (*drums, instrumentDisplayName (type), x, y);
    applyRandomPreset (*drums, type);
    connectLogged (last, drums);

    // Asks for one or two effects when chosen; otherwise the drums go straight to the mixer.
    auto* end = chance (55) ? addRandomEffects (drums, draw (2) + 1, x + effectStepX, y) : drums;
    connectToMixer (end);
}

//==============================================================================
void ProjectRandomiser::buildBuses (float y)
{
    if (! chance (55))
        return;

    const auto numBuses = chance (30) ? 2 : 1;

    for (int i = 0; i < numBuses; ++i)
    {
        const auto& effect = busEffects[(size_t) draw ((int) std::size (busEffects))];
        auto* bus = kindCast<PluginNode> (into.creator.loadInternalEffectAsNode (effect.id));
        // The index still advances, so a later bus keeps its own number and the skipped one stays
        // without an effect.
        if (bus == nullptr)
            continue;

        place (*bus, "Bus " + juce::String (effect.displayName), firstBusX + busStepX * (float) i, y);
        applyRandomPreset (*bus, effect.id);

        // Bus i leaves the mixer at output i and returns at an input behind the channels: with 8
        // channels, buses 0 and 1 return at inputs 8 and 9.
        connectBusPath (mixer, i, *bus, 0);
        connectBusPath (*bus, 0, mixer, i + mixer.channelCount);

        // A copy, so that the loop does not depend on the mixer's own list staying unchanged while
        // sends are set up.
        const auto inputs = mixer.inputConnections;

        for (const auto& c : inputs)
        {
            auto* source = into.graph.findNode (c.sourceId);

            // Inputs at or above the channel count are bus returns, so skipping them keeps a bus
            // from being fed into itself or another bus.
            if (c.targetPort >= mixer.channelCount || source == nullptr || ! chance (65))
                continue;

            // Drawn once and given to both the mixer and the source's track, so the two hold the
            // same level. The send plug-ins are inserted before their level is set.
            const auto level = unit() * 0.3f + 0.15f;
            mixer.setChannelSendLevel (c.targetPort, i, level);
            into.trackPlugins.insertBusSendPlugins (source);
            into.trackPlugins.setBusSendLevel (source, i, level);
        }
    }
}

//==============================================================================
void ProjectRandomiser::addModulation()
{
    auto& matrix = into.host.getModulationMatrix();
    juce::StringArray targets;

    for (const auto& id : matrix.getTargetIds())
        if (id.contains (":plugin:"))
            targets.add (id);

    // With no targets this is 0 and the loop is skipped, so draw is not asked to pick from an
    // empty list.
    const auto n = std::min (draw (3) + 1, targets.size());

    for (int i = 0; i < n; ++i)
    {
        auto* lfo = matrix.addLFOSource ("LFO " + juce::String (i + 1));
        if (lfo == nullptr)
            return;

        lfo->waveform = draw (6);

        // Half of the draws give a free rate from 0.05 to about 2.5, the other half a division
        // from the table; only the field that goes with the chosen mode is set.
        if (draw (100) >= 50)
        {
            lfo->syncMode = 0;
            lfo->frequency = unit() * 2.45f + 0.05f;
        }
        else
        {
            lfo->syncMode = 1;
            lfo->noteDivision = lfoDivisions[draw ((int) std::size (lfoDivisions))];
        }

        // Targets are not removed once used, so two LFOs can land on the same parameter. The depth
        // stays between 0.1 and about 0.35.
        matrix.addRoute (lfo->id, targets[draw (targets.size())], unit() * 0.25f + 0.1f);
    }
}

} // namespace kalvo
