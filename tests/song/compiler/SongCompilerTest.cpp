/*
 * Checks the compiler's output event by event, and its refusals by kind and text. Most tests add
 * real nodes to a builder, link them by id and compile; build saves the nodes into the recipe's
 * tree, replacing the node list each time. The refusal cases build once, then edit the saved tree
 * or the context and compile that directly. Two compiles are compared by beats and MIDI bytes,
 * since their performances have different ids. One test starts this same executable again to
 * compare bytes between processes.
 */
#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/transformers/TransposeTransformer.h"
#include "song/compiler/RecipeGraph.h"
#include "song/compiler/SongCompiler.h"

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

namespace kalvo::song
{
namespace
{

namespace ids = RecipeGraph;

/** A recipe built from real nodes: their saved trees in "Nodes", and an
    endpoint tree of a MIDI output node. */
struct RecipeBuilder
{
    RecipeBuilder()
    {
        recipe.graph = juce::ValueTree (ids::graph);
        recipe.graph.appendChild (juce::ValueTree (ids::nodes), nullptr);
        recipe.lengthBeats = 8.0;
        recipe.seed = 7;
        endpoint = juce::ValueTree ("CompositionNode");
        endpoint.setProperty (ids::id, endpointId.toString(), nullptr);
        endpoint.setProperty (ids::type, NodeType::midiOutput, nullptr);
        endpoint.setProperty (ids::name, "MIDI Out", nullptr);
    }

    CompositionNode& add (std::unique_ptr<CompositionNode> node)
    {
        nodes.push_back (std::move (node));
        return *nodes.back();
    }

    static void connect (CompositionNode& from, const juce::Uuid& to, int sourcePort = 0, int targetPort = 0)
    {
        from.addOutputConnection ({ from.getId(), to, sourcePort, targetPort });
    }

    /** The recipe with every node saved in the order added, the endpoint last. */
    const SongRecipe& build()
    {
        // A handle to the recipe's own tree and not a copy, so the edits below reach recipe.graph.
        auto list = recipe.graph.getChildWithName (ids::nodes);
        list.removeAllChildren (nullptr);

        for (const auto& n : nodes)
            list.appendChild (n->saveState(), nullptr);

        list.appendChild (endpoint.createCopy(), nullptr);
        return recipe;
    }

    SongCompileContext context() const
    {
        SongCompileContext c;
        // The id comes from the member, not from the endpoint's tree, so the two must match.
        c.endpointNodeId = endpointId;
        c.tempo = 120.0;
        return c;
    }

    SongCompileResult compile() { return SongCompiler::compile (build(), context(), nullptr); }

    juce::Uuid endpointId;
    juce::ValueTree endpoint;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
    SongRecipe recipe;
};

Pattern& addPattern (RecipeBuilder& b, std::vector<Note> notes, double length = 4.0)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();
    pattern->addNotes (notes);
    pattern->setLength (length);
    auto& p = *pattern;
    b.add (std::move (pattern));
    return p;
}

/** A busy generator into the endpoint: its notes depend on its seed. */
void buildGeneratorRecipe (RecipeBuilder& b)
{
    auto generator = std::make_unique<Generator>();
    generator->setParameterValue ("density", 1.0f);
    generator->setParameterValue ("humanize", 0.5f);
    // Both ids are fixed, so another process builds the same recipe. They are set before connect,
    // which stores them in the link.
    generator->setId (juce::Uuid ("0123456789abcdef0123456789abcdef"));
    b.endpointId = juce::Uuid ("fedcba9876543210fedcba9876543210");
    // The builder's constructor already wrote a random id into this tree, so it has to be
    // replaced, or the link would point at no node.
    b.endpoint.setProperty (ids::id, b.endpointId.toString(), nullptr);
    RecipeBuilder::connect (*generator, b.endpointId);
    b.add (std::move (generator));
    b.recipe.lengthBeats = 16.0;
}

/** Every event's beat and bytes, as hexadecimal text. */
juce::String midiBytes (const PerformanceRevision& performance)
{
    juce::MemoryOutputStream out;

    for (const auto& e : performance.events)
    {
        // Eight bytes of beat come before the raw message, so a three-byte note-on takes 11 bytes,
        // or 22 characters. A shift in time alone changes the text.
        out.writeDouble (e.beat);
        out.write (e.message.getRawData(), (size_t) e.message.getRawDataSize());
    }

    return juce::String::toHexString (out.getData(), (int) out.getDataSize(), 0);
}

std::vector<const SongMidiEvent*> noteOns (const PerformanceRevision& p)
{
    std::vector<const SongMidiEvent*> found;

    // JUCE does not count a note-on of velocity 0 as a note-on here, so it is skipped.
    for (const auto& e : p.events)
        if (e.message.isNoteOn())
            found.push_back (&e);

    return found;
}

TEST (SongCompiler, APatternsNotesReachTheEndpointAtTheirBeatsWithTheirExpression)
{
    RecipeBuilder b;
    Note first;
    first.start = 0.5;
    first.duration = 1.0;
    first.pitch = 64;
    first.velocity = 1.0f;
    first.slide = 0.5f;
    // The copy keeps duration, velocity and slide; start, pitch and bend are then changed.
    Note second = first;
    second.start = 2.25;
    second.pitch = 67;
    second.pitchBend = 1.0f;
    auto& pattern = addPattern (b, { first, second });
    RecipeBuilder::connect (pattern, b.endpointId);
    b.endpoint.setProperty (ids::midiChannel, 3, nullptr);

    const auto result = b.compile();
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    ASSERT_NE (result.performance, nullptr);
    EXPECT_TRUE (result.message.isEmpty());
    EXPECT_EQ ((double) result.performance->controls["tempo"], 120.0);
    EXPECT_EQ (result.performance->seed, b.recipe.seed);

    // Eight beats of a four-beat loop: each note twice, stamped with the start of
    // the tick that plays it.
    const auto ons = noteOns (*result.performance);
    ASSERT_EQ (ons.size(), 4u);
    const double expected[] = { 0.5, 2.25, 4.5, 6.25 };

    for (size_t i = 0; i < ons.size(); ++i)
    {
        // A tick is 1/1920 beat. The note at 0.5 may be stamped from about 0.49948 up to 0.5, but
        // not later; the extra thousandth of a tick allows for rounding.
        EXPECT_LE (ons[i]->beat, expected[i]) << i;
        EXPECT_GT (ons[i]->beat, expected[i] - 1.001 / 1920.0) << i;
        EXPECT_EQ (ons[i]->message.getChannel(), 3);
        EXPECT_EQ (ons[i]->message.getVelocity(), 127);
    }

    // The pitch wheel comes just before its note-on; the expression just after.
    const auto& events = result.performance->events;
    // noteOns gives pointers into events, so the distance from the start of the array is the index
    // of the second note, the one with the bend.
    const auto at = (size_t) (ons[1] - events.data());
    ASSERT_GE (at, 1u);
    EXPECT_TRUE (events[at - 1].message.isPitchWheel());
    EXPECT_EQ (events[at - 1].message.getPitchWheelValue(), 16383);
    EXPECT_TRUE (events[at + 1].message.isAftertouch());
    EXPECT_TRUE (events[at + 2].message.isChannelPressure());
    EXPECT_TRUE (events[at + 3].message.isControllerOfType (74));
    // Slide 0.5 of 127 is 63.5, sent as 64.
    EXPECT_EQ (events[at + 3].message.getControllerValue(), 64);

    // One note-off for each of the four note-ons: the last starts at 6.25 and ends at 7.25, within
    // the eight beats.
    int offs = 0;
    for (const auto& e : events)
        offs += e.message.isNoteOff() ? 1 : 0;
    EXPECT_EQ (offs, 4);

    // Equal beats pass; a step back in time fails.
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_LE (events[i - 1].beat, events[i].beat);
}

TEST (SongCompiler, NotesThroughATransformerAreTransformed)
{
    RecipeBuilder b;
    Note n;
    n.start = 1.0;
    n.pitch = 60;
    auto& pattern = addPattern (b, { n });
    auto transpose = std::make_unique<TransposeTransformer>();
    transpose->setParameterValue ("semitones", 5.0f);
    // Both links read the transformer's id, so they are made before it is moved into the builder.
    RecipeBuilder::connect (pattern, transpose->getId());
    RecipeBuilder::connect (*transpose, b.endpointId);
    b.add (std::move (transpose));

    const auto result = b.compile();
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    const auto ons = noteOns (*result.performance);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons.front()->message.getNoteNumber(), 65);
}

TEST (SongCompiler, TheSameSeedGivesTheSameMidiAndAnotherSeedOtherMidi)
{
    RecipeBuilder b;
    buildGeneratorRecipe (b);
    const auto first = b.compile();
    const auto second = b.compile();
    ASSERT_EQ (first.kind, SongCompileResult::success) << first.message;
    ASSERT_EQ (second.kind, SongCompileResult::success);
    ASSERT_GT (noteOns (*first.performance).size(), 4u);
    EXPECT_EQ (midiBytes (*first.performance), midiBytes (*second.performance));
    // Each compile gives the performance a new id, so equal music must be compared by its bytes
    // and not by id.
    EXPECT_NE (first.performance->id, second.performance->id);

    // The seed alone changes, from the builder's 7 to 8; ids and parameters stay.
    b.recipe.seed = 8;
    const auto reseeded = b.compile();
    ASSERT_EQ (reseeded.kind, SongCompileResult::success);
    EXPECT_NE (midiBytes (*first.performance), midiBytes (*reseeded.performance));
}

// The child's output also holds the test runner's own lines; this marks where the MIDI text
// begins.
const char* const digestMarker = "COMPILED-MIDI:";

// Run by the next test in a child process: prints the compiled MIDI.
TEST (SongCompiler, DISABLED_PrintCompiledGeneratorMidi)
{
    RecipeBuilder b;
    buildGeneratorRecipe (b);
    const auto result = b.compile();
    ASSERT_EQ (result.kind, SongCompileResult::success);
    std::printf ("%s%s\n", digestMarker, midiBytes (*result.performance).toRawUTF8());
}

TEST (SongCompiler, AnotherProcessCompilesTheSameBytes)
{
    RecipeBuilder b;
    buildGeneratorRecipe (b);
    const auto result = b.compile();
    ASSERT_EQ (result.kind, SongCompileResult::success);

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The first flag is needed because the test is disabled. Without it the child would print no
    // marker.
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=SongCompiler.DISABLED_PrintCompiledGeneratorMidi" }));
    // Reading comes before waiting: a child whose output pipe is full cannot finish until someone
    // reads it.
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (test::childProcessWaitMs));
    ASSERT_EQ (child.getExitCode(), 0u) << output;
    // With no marker in the output this is empty, and the comparison below fails.
    const auto line =
        output.fromFirstOccurrenceOf (digestMarker, false, false).upToFirstOccurrenceOf ("\n", false, false);
    // The trim removes a carriage return that may stand before the newline on Windows.
    EXPECT_EQ (line.trim(), midiBytes (*result.performance));
}

TEST (SongCompiler, ACancelledCompileStopsWithinItsPollAndReturnsNothing)
{
    RecipeBuilder b;
    buildGeneratorRecipe (b);
    // The longest length the compiler accepts, so the range check passes. 16384 times 1920 is
    // 31,457,280 ticks, which leaves the other thread time to act.
    b.recipe.lengthBeats = 16384.0;
    std::atomic<bool> cancel { false };

    // Cancelled from another thread while the 31 million ticks run.
    std::thread canceller ([&cancel] { cancel.store (true); });
    const auto result = SongCompiler::compile (b.build(), b.context(), &cancel);
    // Joined before the checks, because the thread refers to the local flag, and destroying a
    // std::thread that is still joinable ends the program.
    canceller.join();
    EXPECT_EQ (result.kind, SongCompileResult::cancelled);
    EXPECT_EQ (result.message, "Generation cancelled");
    EXPECT_EQ (result.performance, nullptr);
}

//==============================================================================
struct Refusal
{
    const char* name;
    // Runs after build, so it must edit the saved recipe, the context or the flag; changes to the
    // builder's nodes would have no effect.
    std::function<void (RecipeBuilder&, SongCompileContext&, std::atomic<bool>&)> prepare;
    // Compared with the result's kind as a number: 0 accepted, 1 a capture is needed, 2
    // unsupported, 3 cancelled, 4 invalid or over budget.
    int kind;
    juce::String message;
};

/** One pattern into the endpoint, then the case's change. */
void compileRefusal (const Refusal& r)
{
    RecipeBuilder b;
    Note n;
    auto& pattern = addPattern (b, { n });
    RecipeBuilder::connect (pattern, b.endpointId);
    b.build();
    auto context = b.context();
    std::atomic<bool> cancel { false };
    r.prepare (b, context, cancel);
    // Compiles b.recipe as edited. b.compile() would build again and wipe the case's change to the
    // node list.
    const auto result = SongCompiler::compile (b.recipe, context, &cancel);
    EXPECT_EQ (result.kind, r.kind) << r.name << ": " << result.message;
    EXPECT_EQ (result.message, r.message) << r.name;
    // A performance must be there exactly when the case is accepted.
    EXPECT_EQ (result.performance == nullptr, r.kind != SongCompileResult::success) << r.name;
}

juce::ValueTree nodeList (RecipeBuilder& b) { return b.recipe.graph.getChildWithName (ids::nodes); }
// Child 0 is the pattern because build saves nodes in the order added. Once a case inserts its own
// node at index 0, this gives that node instead.
juce::ValueTree patternTree (RecipeBuilder& b) { return nodeList (b).getChild (0); }

juce::ValueTree extraNode (int type, const juce::String& name)
{
    // The tree has no "Connections" child, so cases link it with addGraphConnection. A fresh id
    // keeps it clear of the duplicate check.
    juce::ValueTree t ("CompositionNode");
    t.setProperty (ids::id, juce::Uuid().toString(), nullptr);
    t.setProperty (ids::type, type, nullptr);
    t.setProperty (ids::name, name, nullptr);
    return t;
}

/** A connection in the graph's own "Connections" child. */
void addGraphConnection (RecipeBuilder& b, const juce::String& from, const juce::String& to)
{
    // Created by the first call and used again by later ones, as in the feedback case, which adds
    // two links.
    auto connections = b.recipe.graph.getOrCreateChildWithName (ids::connections, nullptr);
    juce::ValueTree c ("Connection");
    c.setProperty (ids::sourceId, from, nullptr);
    c.setProperty (ids::targetId, to, nullptr);
    connections.appendChild (c, nullptr);
}

/** A modulation source of that type routed to the pattern's first parameter. */
void addModulation (RecipeBuilder& b, const juce::String& type)
{
    auto matrix = b.recipe.graph.getOrCreateChildWithName (ids::modulationMatrix, nullptr);
    juce::ValueTree source ("Source"), route ("Route");
    // The route names its source by this id, so both must carry the same text.
    const auto sourceId = juce::Uuid().toString();
    source.setProperty (ids::id, sourceId, nullptr);
    source.setProperty (ids::sourceType, type, nullptr);
    route.setProperty (ids::sourceId, sourceId, nullptr);
    route.setProperty (ids::targetId, patternTree (b)[ids::id].toString() + ":anything", nullptr);
    matrix.getOrCreateChildWithName (ids::sources, nullptr).appendChild (source, nullptr);
    matrix.getOrCreateChildWithName (ids::routes, nullptr).appendChild (route, nullptr);
}

const juce::String invalidText ("Invalid generation range, tempo or destination");

// Several cases stand in pairs around a limit: 16384.0 beats is accepted and 16384.001 refused,
// 1/960 accepted and 1/1000 refused, tempo 20.0 accepted and 19.99 refused. Moving a limit means
// changing both cases of its pair.
const Refusal refusals[] = {
    { "cancelled before anything, even an invalid recipe",
      [] (auto& b, auto& c, auto& cancel)
      {
          // The length and tempo alone would give the invalid-range text, so getting the cancel
          // text shows that the flag is looked at first.
          b.recipe.lengthBeats = -1.0;
          c.tempo = 0.0;
          cancel = true;
      },
      3, "Generation cancelled" },
    { "shortest length", [] (auto& b, auto&, auto&) { b.recipe.lengthBeats = 1.0 / 960.0; }, 0, {} },
    { "longest length", [] (auto& b, auto&, auto&) { b.recipe.lengthBeats = 16384.0; }, 0, {} },
    { "too long", [] (auto& b, auto&, auto&) { b.recipe.lengthBeats = 16384.001; }, 4, invalidText },
    { "too short", [] (auto& b, auto&, auto&) { b.recipe.lengthBeats = 1.0 / 1000.0; }, 4, invalidText },
    { "length not a number", [] (auto& b, auto&, auto&) { b.recipe.lengthBeats = std::nan (""); }, 4, invalidText },
    { "slowest tempo", [] (auto&, auto& c, auto&) { c.tempo = 20.0; }, 0, {} },
    { "fastest tempo", [] (auto&, auto& c, auto&) { c.tempo = 999.0; }, 0, {} },
    { "tempo too slow", [] (auto&, auto& c, auto&) { c.tempo = 19.99; }, 4, invalidText },
    { "no endpoint", [] (auto&, auto& c, auto&) { c.endpointNodeId = juce::Uuid::null(); }, 4, invalidText },
    { "no budget", [] (auto&, auto& c, auto&) { c.eventBudget = 0; }, 4, invalidText },
    { "external tuning",
      [] (auto& b, auto&, auto&) { b.recipe.graph.setProperty (ids::requiresExternalTuning, true, nullptr); }, 1,
      "External microtuning requires a captured instrument-input performance" },
    { "no node list", [] (auto& b, auto&, auto&) { b.recipe.graph.removeChild (nodeList (b), nullptr); }, 4,
      "The recipe has no valid captured node graph" },
    { "duplicate ids", [] (auto& b, auto&, auto&) { nodeList (b).appendChild (patternTree (b).createCopy(), nullptr); },
      4, "The captured graph has duplicate or missing node identities" },
    { "missing id", [] (auto& b, auto&, auto&) { patternTree (b).removeProperty (ids::id, nullptr); }, 4,
      "The captured graph has duplicate or missing node identities" },
    { "feedback",
      [] (auto& b, auto&, auto&)
      {
          // The new node feeds the pattern and the pattern feeds it back. The pattern still leads
          // to the endpoint, so the circle lies upstream of it.
          auto other = extraNode (NodeType::transformer, "Loop");
          nodeList (b).appendChild (other, nullptr);
          const auto p = patternTree (b)[ids::id].toString();
          addGraphConnection (b, other[ids::id].toString(), p);
          addGraphConnection (b, p, other[ids::id].toString());
      },
      1, "Feedback routes require a captured performance" },
    { "missing dependency",
      [] (auto& b, auto&, auto&)
      { addGraphConnection (b, juce::Uuid().toString(), patternTree (b)[ids::id].toString()); },
      4, "A recipe dependency is missing" },
    { "endpoint without inputs",
      [] (auto& b, auto&, auto&)
      { patternTree (b).removeChild (patternTree (b).getChildWithName (ids::connections), nullptr); },
      1, "This source needs an audio or live-input take" },
    { "hosted plug-in upstream",
      [] (auto& b, auto&, auto&)
      {
          // The node's name must come back in the message.
          auto synth = extraNode (NodeType::plugin, "Quadrel");
          nodeList (b).addChild (synth, 0, nullptr);
          addGraphConnection (b, synth[ids::id].toString(), b.endpointId.toString());
      },
      1, "Capture required for Quadrel" },
    { "audio input upstream without a name",
      [] (auto& b, auto&, auto&)
      {
          auto input = extraNode (NodeType::audioInput, {});
          // extraNode has set an empty name; removing it gives a node with no name property at
          // all, for which the message uses general words.
          input.removeProperty (ids::name, nullptr);
          nodeList (b).addChild (input, 0, nullptr);
          addGraphConnection (b, input[ids::id].toString(), b.endpointId.toString());
      },
      1, "Capture required for an external or audio-driven source" },
    { "time ratio", [] (auto& b, auto&, auto&) { patternTree (b).setProperty (ids::ratioDen, 129, nullptr); }, 4,
      "A recipe has an invalid time ratio" },
    { "unknown transformer",
      [] (auto& b, auto&, auto&)
      {
          // The node type is a known one and the transformerType is not, which gives kind 2 and
          // not 4.
          auto t = extraNode (NodeType::transformer, "Mystery");
          t.setProperty ("transformerType", "NoSuchTransformer", nullptr);
          nodeList (b).addChild (t, 0, nullptr);
          addGraphConnection (b, t[ids::id].toString(), b.endpointId.toString());
      },
      2, "The recipe contains an unsupported native node" },
    { "external modulation", [] (auto& b, auto&, auto&) { addModulation (b, "Osc"); }, 1,
      "External modulation requires a captured performance" },
    { "legacy automation", [] (auto& b, auto&, auto&) { addModulation (b, "Automation"); }, 1,
      "Its modulation follows a drawn Automation source, which the song cannot replay. Press Record to play it "
      "into the song, or draw the movement in a song automation lane" },
    { "unknown modulation source", [] (auto& b, auto&, auto&) { addModulation (b, "Theremin"); }, 2,
      "Unsupported recipe modulation source: Theremin" },
    { "accepted modulation source", [] (auto& b, auto&, auto&) { addModulation (b, "LFO"); }, 0, {} },
    { "one event allowed", [] (auto&, auto& c, auto&) { c.eventBudget = 1; }, 4,
      "The performance exceeded its event budget; no partial take was committed" },
};

TEST (SongCompiler, RefusesWhatItCannotReplayWithItsKindAndText)
{
    // compileRefusal uses EXPECT checks and a new builder for each case, so one failing case does
    // not stop or affect the rest.
    for (const auto& r : refusals)
        compileRefusal (r);
}

TEST (SongCompiler, MpeGivesEachNoteItsChannelAndTheSixteenthStealsTheOldest)
{
    RecipeBuilder b;
    std::vector<Note> notes;

    // Starts run from 0.0 to 1.5 in steps of 0.1, and the first note lasts until 3.0, so all
    // sixteen would overlap at 1.5. Pitches 40 to 55 tell them apart.
    for (int i = 0; i < 16; ++i)
    {
        Note n;
        n.start = 0.1 * i;
        n.duration = 3.0;
        n.pitch = 40 + i;
        notes.push_back (n);
    }

    auto& pattern = addPattern (b, notes);
    RecipeBuilder::connect (pattern, b.endpointId);
    b.endpoint.setProperty (ids::mpeEnabled, true, nullptr);
    b.endpoint.setProperty (ids::mpePitchBendRange, 24, nullptr);
    // As long as the pattern, so that it plays once and gives sixteen note-ons.
    b.recipe.lengthBeats = 4.0;

    const auto result = b.compile();
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    const auto& events = result.performance->events;

    // The configuration first: 48 controller messages, then the first pitch wheel.
    ASSERT_GT (events.size(), 50u);
    for (size_t i = 0; i < 48; ++i)
        EXPECT_TRUE (events[i].message.isController()) << i;
    // Index 2 holds 15, the number of channels the notes are spread over, and index 5 the bend
    // range of 24 set above.
    EXPECT_EQ (events[2].message.getControllerValue(), 15);
    EXPECT_EQ (events[5].message.getControllerValue(), 24);
    EXPECT_TRUE (events[48].message.isPitchWheel());

    std::vector<int> channels;
    for (const auto* on : noteOns (*result.performance))
        channels.push_back (on->message.getChannel());
    ASSERT_EQ (channels.size(), 16u);
    // The first fifteen notes each have a channel of their own; the sixteenth finds none free and
    // takes the first note's.
    EXPECT_EQ (std::set<int> (channels.begin(), channels.begin() + 15).size(), 15u);
    EXPECT_EQ (channels[15], channels[0]);

    // The oldest note (pitch 40) is released before the sixteenth starts.
    const auto sixteenth =
        std::find_if (events.begin(), events.end(),
                      [] (const auto& e) { return e.message.isNoteOn() && e.message.getNoteNumber() == 55; });
    // Without stealing, pitch 40 would end at beat 3.0, after the sixteenth note starts at 1.5.
    const auto release =
        std::find_if (events.begin(), events.end(),
                      [] (const auto& e) { return e.message.isNoteOff() && e.message.getNoteNumber() == 40; });
    ASSERT_NE (release, events.end());
    // Iterators compare places in the list, so the order is checked even where both events have
    // the same beat.
    EXPECT_LT (release, sixteenth);
}

TEST (SongCompiler, NotesSoundingAtTheEndStopAtTheLengthInChannelAndNoteOrder)
{
    RecipeBuilder b;
    Note low, high;
    low.pitch = 50;
    high.pitch = 70;
    low.start = high.start = 0.0;
    low.duration = high.duration = 16.0;
    // The high note is given first, yet the low one must be released first: the closing order
    // follows the note number, not the order of input.
    auto& pattern = addPattern (b, { high, low }, 16.0);
    RecipeBuilder::connect (pattern, b.endpointId);
    b.recipe.lengthBeats = 2.0;

    const auto result = b.compile();
    ASSERT_EQ (result.kind, SongCompileResult::success) << result.message;
    const auto& events = result.performance->events;
    ASSERT_GE (events.size(), 2u);
    const auto& last = events.back();
    const auto& beforeLast = events[events.size() - 2];
    EXPECT_TRUE (beforeLast.message.isNoteOff());
    EXPECT_TRUE (last.message.isNoteOff());
    EXPECT_EQ (beforeLast.message.getNoteNumber(), 50);
    EXPECT_EQ (last.message.getNoteNumber(), 70);
    // Compared exactly: the closing releases are stamped with the recipe's length itself, not with
    // the start of the last tick.
    EXPECT_EQ (last.beat, 2.0);
}

} // namespace
} // namespace kalvo::song
