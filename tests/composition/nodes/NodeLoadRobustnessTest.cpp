// Damaged saved node trees: every node kind must load them (or refuse them with
// a reason), then play, reset and save without crashing, hanging or sending
// notes a synthesiser could not take.

#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "composition/style/StyleLearner.h"
#include "composition/transformers/Transformer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using namespace kalvo;

namespace
{
constexpr auto maxSingleCallSeconds = 60; // a hang, not a loaded machine
constexpr int advanceSteps = 200;
// The limit for one guarded call, not for a whole run; NoteChecker::endCall applies it and starts
// the count again.
constexpr int maxEventsPerCall = 20000;
constexpr int duplicateCopies = 300;
// Three of these are fixed choices and the rest are random, so raising the number adds random
// ones.
constexpr int hostileValuesPerKey = 6;
constexpr int combinedVariants = 30;
constexpr int mutationsPerCombinedVariant = 6;
constexpr std::uint32_t variantSeed = 20261221;

//==============================================================================
/** Aborts the whole run with a message when one call takes absurdly long, so a
        hang shows up as a named failure rather than a stuck test binary. */
class Watchdog
{
public:
    Watchdog() : thread ([this] { watch(); }) {}

    // stopping is set under the mutex because watch reads it there. The notify ends the current
    // wait early, and the join makes sure the thread is done before the members it uses are
    // destroyed.
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // There is a single deadline, so guarded calls must not nest: an inner disarm would switch off
    // the watch on the outer call.
    void arm (const std::string& what)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = what;
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds (maxSingleCallSeconds);
        armed = true;
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! stopping)
        {
            // arm does not notify, so the thread looks again every 100 ms and reports a hang
            // slightly after the deadline. The wait releases the mutex, which lets arm and disarm
            // through.
            wake.wait_for (lock, std::chrono::milliseconds (100));

            if (armed && std::chrono::steady_clock::now() > deadline)
            {
                // A hung call cannot be stopped from outside, so the process ends here. The
                // message is flushed first, because abort need not flush streams.
                std::fprintf (stderr, "\nHANG: more than %d s in %s\n", maxSingleCallSeconds, current.c_str());
                std::fflush (stderr);
                std::abort();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::string current;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false;
    bool stopping = false;
    // Must stay the last member: the thread starts in the constructor and at once uses the mutex,
    // the condition variable and the flags, which have to exist by then.
    std::thread thread;
};

Watchdog& watchdog()
{
    // Created on first use and joined when the program exits; all guarded calls share it.
    static Watchdog w;
    return w;
}

/** Runs one call under the watchdog. */
template <typename Call>
void guarded (const std::string& what, Call&& call)
{
    watchdog().arm (what);
    call();
    watchdog().disarm();
}

//==============================================================================
/** Checks every note event a node sends; remembers the first fault. */
struct NoteChecker
{
    void check (const NoteEvent& e)
    {
        // Counted before the early return, so events after the first fault still add to the total.
        ++eventsInCall;

        if (! fault.empty())
            return;

        // NaN is neither below 0 nor above 1, so the range test alone would let a NaN velocity
        // pass; isfinite is asked first. Note-offs are checked like note-ons.
        const auto& n = e.note;
        if (! std::isfinite (n.start) || ! std::isfinite (n.duration) || ! std::isfinite (n.timingOffset)
            || ! std::isfinite (e.lanePosition))
            fault = "a note time is not finite";
        else if (n.pitch < 0 || n.pitch > 127)
            fault = "pitch " + std::to_string (n.pitch);
        else if (! std::isfinite (n.velocity) || n.velocity < 0.0f || n.velocity > 1.0f)
            fault = "velocity " + std::to_string (n.velocity);
        else if (n.channel < 1 || n.channel > 16)
            fault = "channel " + std::to_string (n.channel);
    }

    // Closes the count for one call. A fault stays until the checker is gone, but the event count
    // restarts, so many modest calls never add up to a runaway.
    void endCall (const std::string& what)
    {
        if (fault.empty() && eventsInCall > maxEventsPerCall)
            fault = "runaway output: " + std::to_string (eventsInCall) + " events in " + what;

        eventsInCall = 0;
    }

    std::string fault;
    int eventsInCall = 0;
};

// The callback holds a reference to checker, so the node must send nothing once the checker is
// gone. A node of none of these kinds stays unconnected; for it the run shows only crashes, hangs
// and refused saves.
void connectOutput (CompositionNode& node, NoteChecker& checker)
{
    auto callback = [&checker] (const NoteEvent& e) { checker.check (e); };

    if (auto* p = dynamic_cast<Pattern*> (&node))
        p->setNoteEventCallback (callback);
    if (auto* r = dynamic_cast<Rhythm*> (&node))
        r->setNoteEventCallback (callback);
    if (auto* g = dynamic_cast<Generator*> (&node))
        g->setNoteEventCallback (callback);
    if (auto* t = dynamic_cast<Transformer*> (&node))
        t->setNoteEventCallback (callback);
    if (auto* l = dynamic_cast<LiveCode*> (&node))
        l->setNoteEventCallback (callback);
}

NoteEvent inputEvent (int pitch, bool isNoteOn)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.note.velocity = 0.7f;
    e.note.duration = 0.5;
    e.isNoteOn = isNoteOn;
    return e;
}

/** Feeds a note-on or note-off into whatever input the node has. */
void feedNote (CompositionNode& node, int pitch, bool isNoteOn, bool secondary = false)
{
    // The secondary flag matters to transformers only: a plugin node gets the event through its
    // one input, and other kinds ignore the call.
    const auto e = inputEvent (pitch, isNoteOn);

    if (auto* t = dynamic_cast<Transformer*> (&node))
        secondary ? t->receiveSecondaryEvent (e) : t->receiveNoteEvent (e);
    else if (auto* p = dynamic_cast<PluginNode*> (&node))
        p->receiveNoteEvent (e);
}

/** Plays a node the way the clock and its sources would; returns the first fault. */
std::string exercise (CompositionNode& node, const std::string& label)
{
    NoteChecker checker;
    connectOutput (node, checker);

    // Uneven steps, one of them tiny, keep note positions from always falling on a step boundary.
    static constexpr double stepBeats[] = { 1.0 / 16.0, 1.0 / 7.0, 0.001, 0.5, 1.0 / 3.0 };
    // 0 and 127 are the ends of the MIDI range, so a node that shifts pitch is pushed towards
    // values the checker rejects.
    static constexpr int pitches[] = { 60, 64, 67, 0, 127, 72 };

    for (int step = 0; step < advanceSteps; ++step)
    {
        const auto what = label + ", step " + std::to_string (step);

        guarded (what,
                 [&]
                 {
                     // Each note-on is released four steps later with the same pitch, since step /
                     // 8 has not changed. Every third pair goes to the secondary input: step 16
                     // sends pitch 67 there and step 20 releases it there.
                     if (step % 8 == 0)
                         feedNote (node, pitches[(step / 8) % 6], true, step % 24 == 16);
                     if (step % 8 == 4)
                         feedNote (node, pitches[(step / 8) % 6], false, step % 24 == 20);
                     // Halfway through, playing moves to the last state, so damage in later states
                     // is exercised as well.
                     if (step == advanceSteps / 2 && node.getNumStates() > 1)
                         node.setActiveState (node.getNumStates() - 1);

                     node.advance (stepBeats[step % 5]);
                 });

        checker.endCall (what);

        // Checked after each step, so the message names the step where the fault appeared.
        if (! checker.fault.empty())
            return checker.fault + " (" + what + ")";
    }

    guarded (label + ", reset", [&] { node.reset(); });
    // A fault from the reset is not returned here; it stays in the checker and comes back with the
    // final return.
    checker.endCall (label + ", reset");

    juce::ValueTree saved;
    guarded (label + ", save", [&] { saved = node.saveState(); });

    if (! saved.isValid())
        return "saveState gave no tree";

    // What the node saves must load again.
    std::unique_ptr<CompositionNode> reloaded;
    guarded (label + ", reload", [&] { reloaded = createFromState (saved); });

    if (reloaded == nullptr)
        return "its own saved tree is refused";

    connectOutput (*reloaded, checker);

    for (int step = 0; step < 16; ++step)
        guarded (label + ", reloaded step", [&] { reloaded->advance (stepBeats[step % 5]); });

    // Called once after the loop, so the event limit covers all sixteen steps together.
    checker.endCall (label + ", reloaded");
    return checker.fault;
}

//==============================================================================
// The valid trees the damage starts from, each with children filled in.
juce::ValueTree patternTree()
{
    // Damage can only hit attributes and children that are present in the tree, so the builders
    // set values away from their defaults and fill the optional parts.
    Pattern p;
    p.addNotes ({ { 0.0, 0.5, 60, 0.8f, 1 }, { 1.0, 0.25, 64, 0.5f, 2, 0.1 }, { 2.5, 1.0, 67, 1.0f, 1 } });
    p.getActiveStateData().mutation.enabled = true;
    p.getActiveStateData().mutation.pitchDrift = 0.5f;
    p.lanes[1].settings.enabled = true;
    p.lanes[1].settings.direction = 1;
    p.addStateWithNotes ({ { 0.5, 0.5, 48, 0.9f, 3 } }, 2.0);
    p.getActiveStateData().notes.edit().front().aftertouch = 0.3f;
    p.getActiveStateData().notes.edit().front().pitchBend = 0.5f;
    // Frozen nodes also save the remembered seed, which gives the damage one more attribute to
    // hit.
    p.setFrozen (true);
    return p.saveState();
}

juce::ValueTree rhythmTree()
{
    Rhythm r;
    r.setHit (0, 0.0, 1.0f);
    r.setHit (0, 1.0, 0.6f);
    r.setHit (2, 0.5, 0.8f);
    r.setHit (7, 3.75, 0.4f);
    // A second state gives exercise something to switch to halfway.
    r.addStateFromNotes ({ { 0.0, 0.25, 36, 0.9f, 10 }, { 1.5, 0.25, 38, 0.7f, 10 } }, 2.0);
    return r.saveState();
}

/** A generator whose rules use one rhythm source and every optional path:
        a chord progression, a contour, a tension arc and rests between phrases. */
juce::ValueTree generatorTree (int rhythmSource)
{
    Generator g;
    // A copy of the rule, which has no effect until setRhythmRule hands it back; harmony and
    // contour work the same way.
    auto rhythm = g.getActiveStateData().rhythm;
    rhythm.source = rhythmSource;
    g.setRhythmRule (rhythm);

    auto harmony = g.getActiveStateData().harmony;
    harmony.useChordProgression = true;
    harmony.progressionMode = 1;
    harmony.templateIndex = 0;
    g.setHarmonyRule (harmony);

    auto contour = g.getActiveStateData().contour;
    contour.shape = 3;
    g.setContourRule (contour);

    // Unlike the rules above, this is changed in place: auto& refers to the state's own data, and
    // a plain auto would alter only a copy.
    auto& phrase = g.getActiveStateData().phrase;
    phrase.tensionArc = 4;
    phrase.phraseEndBehavior = 1;
    phrase.restBetweenPhrases = 0.5;

    g.addState();
    g.setFrozen (true);
    return g.saveState();
}

juce::ValueTree pluginTree()
{
    PluginNode p;
    // The optional attributes and children are written straight into the saved tree and not
    // through the node, so all of them are there to be damaged.
    auto tree = p.saveState();
    tree.setProperty ("internalType", "quadrel", nullptr);
    tree.setProperty ("effect", true, nullptr);
    tree.setProperty ("bypassed", true, nullptr);
    tree.setProperty ("midiEffect", true, nullptr);
    tree.setProperty ("hostInstrumentNodeId", juce::Uuid().toString(), nullptr);
    tree.setProperty ("nodeGainDb", -3.0, nullptr);
    tree.setProperty ("nodePan", 0.25, nullptr);
    tree.setProperty ("mpePitchBendRange", 24, nullptr);
    tree.setProperty ("pluginLoopLength", 8.0, nullptr);

    juce::ValueTree pairs ("PairOutputs");
    pairs.appendChild (juce::ValueTree ("Pair").setProperty ("pair", 1, nullptr).setProperty ("bus", 2, nullptr),
                       nullptr);
    tree.appendChild (pairs, nullptr);

    juce::ValueTree patch ("QuadrelPatch");
    patch.appendChild (
        juce::ValueTree ("Osc").setProperty ("waveShape", 1, nullptr).setProperty ("level", 0.5, nullptr), nullptr);
    patch.setProperty ("filterFreq", 1000.0, nullptr);
    patch.setProperty ("voices", 8, nullptr);
    tree.appendChild (patch, nullptr);

    juce::ValueTree samples ("CustomSamples");
    samples.appendChild (juce::ValueTree ("Sample")
                             .setProperty ("slot", 1, nullptr)
                             .setProperty ("name", "kick.wav", nullptr)
                             .setProperty ("data", "UklGRg==", nullptr),
                         nullptr);
    tree.appendChild (samples, nullptr);
    return tree;
}

juce::ValueTree mixerTree()
{
    MixerNode m;
    m.channelCount = 4;
    auto tree = m.saveState();
    return tree;
}

juce::ValueTree sequencerTree()
{
    Sequencer s;
    s.setStep (0, 0);
    s.setStep (1, 3);
    s.setStep (2, 1);
    s.setStep (31, 15);
    return s.saveState();
}

juce::ValueTree liveCodeTree()
{
    LiveCode l;
    l.setCode ("c3 [e3 g3]*2 <a3 b3>, c2(3,8)");
    // addState returns the new state's index. It has to be made active before the next setCode, so
    // that each of the three texts lands in a state of its own.
    l.setActiveState (l.addState());
    l.setCode ("rev \"0 1 [2 3]*<2 3>\" {a b c}%5");
    l.setActiveState (l.addState());
    l.setCode ("every 2 (fast 2) \"c d\" struct \"1 0 1\" \"e f g\"");
    l.liveCodeMode = LiveCode::slicesMode;
    l.setParameterValue ("cycleLength", 1.0f);
    l.setParameterValue ("transpose", 24.0f);
    return l.saveState();
}

/** A transformer after it has seen some notes, so learned and held state exists. */
juce::ValueTree transformerTree (const juce::String& transformerType)
{
    // A tree with only a type and a name is enough here; everything else starts from defaults.
    auto node = createFromState (juce::ValueTree ("CompositionNode")
                                     .setProperty ("type", NodeType::transformer, nullptr)
                                     .setProperty ("transformerType", transformerType, nullptr));
    // An unknown name ends up as an invalid tree, which the test reports through its validity
    // check.
    if (node == nullptr)
        return {};

    // Set before any note is fed, so the notes below already arrive in this mode.
    if (auto* m = dynamic_cast<MarkovChain*> (node.get()))
        m->setMode (MarkovChain::both);

    if (auto* s = dynamic_cast<StyleLearner*> (node.get()))
    {
        s->setMode (StyleLearner::both);
        s->learnFromNotes ({ { 0.0, 0.5, 60, 0.8f, 1 },
                             { 0.5, 0.5, 62, 0.6f, 1 },
                             { 1.0, 0.5, 64, 0.7f, 1 },
                             { 1.5, 0.5, 67, 0.9f, 1 },
                             { 2.0, 1.0, 60, 0.5f, 1 } });
    }

    // Eight turns of a quarter beat make two beats. Each turn holds a note on the main input and
    // the note an octave higher on the secondary one, then releases both.
    for (int pitch : { 60, 62, 64, 65, 67, 64, 60, 62 })
    {
        feedNote (*node, pitch, true);
        feedNote (*node, pitch + 12, true, true);
        node->advance (0.25);
        feedNote (*node, pitch, false);
        feedNote (*node, pitch + 12, false, true);
    }

    // A held note, so latches and delays have something pending when saved.
    feedNote (*node, 69, true);
    node->setFrozen (true);
    return node->saveState();
}

// makeTree is called when the test runs and not when the list is made, because the list is needed
// earlier to register the tests. label becomes part of the test name.
struct Source
{
    std::string label;
    std::function<juce::ValueTree()> makeTree;
};

std::vector<Source> allSources()
{
    // The generator is listed once per rhythm source, so that each source's own saved rules are
    // damaged and played.
    std::vector<Source> sources {
        { "Pattern", patternTree },
        { "Rhythm", rhythmTree },
        { "Generator", [] { return generatorTree (Generator::RhythmRule::namedStyle); } },
        { "GeneratorFractal", [] { return generatorTree (Generator::RhythmRule::fractal); } },
        { "GeneratorDensityCurve", [] { return generatorTree (Generator::RhythmRule::densityCurve); } },
        { "GeneratorNestedEuclidean", [] { return generatorTree (Generator::RhythmRule::nestedEuclidean); } },
        { "PluginNode", pluginTree },
        { "MixerNode", mixerTree },
        { "Sequencer", sequencerTree },
        { "LiveCode", liveCodeTree },
    };

    // The names come from Transformer itself, so a transformer added there is tested without a
    // change here. The lambda copies the name because the loop variable does not outlive its turn.
    for (const auto& name : Transformer::getTransformerTypeNames())
        sources.push_back ({ name.toStdString(), [name] { return transformerTree (name); } });

    return sources;
}

//==============================================================================
// Damage
using Path = std::vector<int>;

// Follows child indices down from the root: { 0, 2 } is the third child of the first child, and an
// empty path is the root. A ValueTree is a handle to shared data, so changing the result changes
// the tree passed in.
juce::ValueTree childAt (juce::ValueTree tree, const Path& path)
{
    for (int index : path)
        tree = tree.getChild (index);
    return tree;
}

/** Every attribute and every child element, grouped by their place in the tree
        ("States/State/Notes/Note@pitch"), with the paths of each occurrence. */
struct Sites
{
    // The key holds element names without indices, so the pitches of a hundred notes form one
    // entry with a hundred occurrences. std::map keeps the keys sorted, which makes the order of
    // the random picks repeatable.
    std::map<std::string, std::vector<std::pair<Path, juce::Identifier>>> attributes;
    std::map<std::string, std::vector<Path>> children;
};

// Walks depth first. The root's attributes are recorded, but the root is not listed among the
// children, so it is never removed or duplicated itself.
void collectSites (const juce::ValueTree& tree, const Path& path, const std::string& place, Sites& sites)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        sites.attributes[place + "@" + key.toString().toStdString()].push_back ({ path, key });
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        auto childPath = path;
        childPath.push_back (i);
        const auto childPlace = place + "/" + child.getType().toString().toStdString();
        sites.children[childPlace].push_back (childPath);
        collectSites (child, childPath, childPlace, sites);
    }
}

std::vector<juce::var> hostileValues()
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // makeVariants refers to entries 0, 5 and 8 by index: NaN, the largest int and 1e300. New
    // values belong at the end, or those indices must change too.
    return { juce::var (nan),
             juce::var (inf),
             juce::var (-inf),
             juce::var (0),
             juce::var (-1),
             juce::var (std::numeric_limits<int>::max()),
             juce::var (std::numeric_limits<int>::min()),
             juce::var (std::numeric_limits<juce::int64>::max()),
             juce::var (1.0e300),
             juce::var (-1.0e300),
             juce::var (1.0e-9),
             juce::var (juce::String()),
             juce::var ("not a number"),
             juce::var ("-7"),
             juce::var (juce::String::repeatedString ("9", 4000)),
             juce::var (juce::String::repeatedString ("x", 100000)) };
}

std::string describeValue (const juce::var& v)
{
    // Keeps labels readable: the text of 4000 nines becomes its first 12 digits followed by "...
    // (4000 chars)".
    const auto text = v.toString();
    return text.length() > 24
               ? text.substring (0, 12).toStdString() + "... (" + std::to_string (text.length()) + " chars)"
               : "'" + text.toStdString() + "'";
}

struct Variant
{
    std::string description;
    juce::ValueTree tree;
};

// items must not be empty, because size() - 1 would wrap to the largest size_t. The result refers
// into items and is valid only as long as they are.
template <typename Items>
const auto& pick (const Items& items, std::mt19937& random)
{
    return items[std::uniform_int_distribution<size_t> (0, items.size() - 1) (random)];
}

/** Damaged copies of a valid tree, the same ones on every run. */
std::vector<Variant> makeVariants (const juce::ValueTree& valid)
{
    // Seeded anew for each source, so its variants stay the same whichever other tests run.
    std::mt19937 random (variantSeed);
    const auto values = hostileValues();
    Sites sites;
    collectSites (valid, {}, valid.getType().toString().toStdString(), sites);

    std::vector<Variant> variants;

    // Each attribute, at one of its occurrences, gets NaN, the largest int, 1e300
    // and a few other hostile values.
    for (const auto& [place, occurrences] : sites.attributes)
    {
        std::vector<size_t> valueIndices { 0, 5, 8 };
        // Fills up to six indices. A random one may repeat an earlier index, so a key can get the
        // same value twice, perhaps at another occurrence.
        while ((int) valueIndices.size() < hostileValuesPerKey)
            valueIndices.push_back (std::uniform_int_distribution<size_t> (0, values.size() - 1) (random));

        for (auto v : valueIndices)
        {
            const auto& [path, key] = pick (occurrences, random);
            // createCopy makes a deep copy. Plain assignment would share the data, and the damage
            // would build up in the valid tree.
            auto tree = valid.createCopy();
            childAt (tree, path).setProperty (key, values[v], nullptr);
            variants.push_back ({ place + " = " + describeValue (values[v]), tree });
        }
    }

    for (const auto& [place, occurrences] : sites.children)
    {
        const auto& path = pick (occurrences, random);

        {
            auto tree = valid.createCopy();
            auto child = childAt (tree, path);
            child.getParent().removeChild (child, nullptr);
            variants.push_back ({ place + " removed", tree });
        }
        {
            auto tree = valid.createCopy();
            auto child = childAt (tree, path);
            auto parent = child.getParent();
            // With the original this makes 301 equal elements, testing limits on counts and
            // repeated ids. Each needs its own copy because a ValueTree can have only one parent.
            for (int i = 0; i < duplicateCopies; ++i)
                parent.appendChild (child.createCopy(), nullptr);
            variants.push_back ({ place + " duplicated", tree });
        }
        {
            auto tree = valid.createCopy();
            auto child = childAt (tree, path);
            // Each attribute of the element gets its own random value; the names and the element's
            // children stay as they are.
            for (int i = child.getNumProperties(); --i >= 0;)
                child.setProperty (child.getPropertyName (i), pick (values, random), nullptr);
            variants.push_back ({ place + " with hostile attributes", tree });
        }
        {
            auto tree = valid.createCopy();
            auto child = childAt (tree, path);
            // The element remains but is bare, which differs from removing it: the loader finds it
            // and must manage without its contents.
            child.removeAllProperties (nullptr);
            child.removeAllChildren (nullptr);
            variants.push_back ({ place + " emptied", tree });
        }
    }

    // Several faults at once.
    std::vector<std::pair<Path, juce::Identifier>> every;
    // One flat list, so an attribute that occurs on many elements is picked more often than one
    // that occurs once.
    for (const auto& [place, occurrences] : sites.attributes)
        every.insert (every.end(), occurrences.begin(), occurrences.end());

    // The check for emptiness protects pick, which cannot draw from an empty list.
    for (int i = 0; i < combinedVariants && ! every.empty(); ++i)
    {
        auto tree = valid.createCopy();
        for (int m = 0; m < mutationsPerCombinedVariant; ++m)
        {
            // Only values change, so the paths stay valid through all six turns. The same
            // attribute may be hit twice, so six is the most faults one tree can have.
            const auto& [path, key] = pick (every, random);
            childAt (tree, path).setProperty (key, pick (values, random), nullptr);
        }
        variants.push_back ({ "combined damage #" + std::to_string (i), tree });
    }

    return variants;
}

//==============================================================================
class NodeLoadRobustness : public ::testing::TestWithParam<Source>
{
};
}

TEST_P (NodeLoadRobustness, DamagedTreesLoadOrAreRefusedAndPlaySafely)
{
    const auto& source = GetParam();
    const auto valid = source.makeTree();
    ASSERT_TRUE (valid.isValid());

    // The lambda is called on the spot. The valid tree has to pass first, because a fault in it
    // would make each result on damaged copies meaningless.
    const auto undamagedFault = [&]
    {
        auto node = createFromState (valid);
        return node == nullptr ? std::string ("refused") : exercise (*node, source.label + " undamaged");
    }();
    ASSERT_EQ (undamagedFault, "");

    for (const auto& variant : makeVariants (valid))
    {
        const auto label = source.label + ": " + variant.description;
        SCOPED_TRACE (label);

        juce::String error;
        std::unique_ptr<CompositionNode> node;
        guarded (label + ", load", [&] { node = createFromState (variant.tree, &error); });

        if (node == nullptr)
        {
            // Refusing a damaged tree is an accepted outcome, but only with a reason given.
            EXPECT_TRUE (error.isNotEmpty());
            continue;
        }

        // A non-fatal check, so one bad variant does not hide the ones after it.
        EXPECT_EQ (exercise (*node, label), "");
    }
}

INSTANTIATE_TEST_SUITE_P (EveryNodeKind, NodeLoadRobustness, ::testing::ValuesIn (allSources()),
                          [] (const auto& info)
                          {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names and needs them to be unique, so labels must still differ
                              // after the replacement. The cast is there because isalnum is
                              // undefined for negative char values.
                              auto name = info.param.label;
                              for (auto& c : name)
                                  if (! std::isalnum ((unsigned char) c))
                                      c = '_';
                              return name;
                          });
