/*
 * Tests the song generation as a whole on real projects: the summary text, the states written into
 * patterns and rhythms, the captured scenes, the arrangement, and what must be left as it was.
 * Most tests follow the same path: build a project with a melody and perhaps drums, run the
 * generation with a fixed template and seed, then read the results from the nodes and the project.
 * Fixed seeds make the runs repeatable. The trees of two runs can be compared only after node ids
 * and attribute order have been evened out, which the helpers before the first test do. Two tests
 * call the length fitting and the note transformation directly.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/theory/MusicTheory.h"
#include "core/host/KalvoEngine.h"
#include "core/song/structure/RoleVariations.h"
#include "core/song/structure/SongStructureGenerator.h"
#include "core/song/structure/StructureAutomation.h"
#include "song/document/SongArrangement.h"
#include "song/scenes/SceneManager.h"

#include <gtest/gtest.h>

#include <regex>

namespace kalvo
{
namespace
{

/** A melody pattern in the key into a synth into the Mixer, and a drum Rhythm of
    four bars with kick, snare and hats. */
struct StructureProject
{
    StructureProject()
    {
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        // A fixed tempo, because expected durations depend on it: 64 bars of 4 beats at 120 BPM
        // last 128 seconds.
        project().setTempo (120.0);
        mixer = dynamic_cast<MixerNode*> (project().addNode (std::make_unique<MixerNode>()));
    }

    KalvoProject& project() { return *p.project; }

    // Writes two notes per beat without gaps, so 16 beats give 32 notes. The pitches step through
    // degrees 0, 3 and 6 of the scale above root + 60, which keeps the melody inside the key.
    Pattern* addMelody (int root, const juce::String& scaleName, double lengthBeats = 16.0)
    {
        const auto& scale = MusicTheory::findScale (scaleName);
        auto node = std::make_unique<Pattern>();
        node->clearNotes();
        node->setLength (lengthBeats);
        for (int i = 0; i < (int) lengthBeats * 2; ++i)
        {
            Note n;
            n.start = i * 0.5;
            n.duration = 0.5;
            n.pitch = scale.degreeToPitch ((i * 3) % 9, root + 60, 0);
            n.velocity = 0.5f + 0.05f * (float) (i % 7);
            node->addNote (n);
        }
        auto* pattern = dynamic_cast<Pattern*> (project().addNode (std::move (node)));
        project().wireUpPattern (pattern);
        // The synth member follows the latest melody: a second call would replace the pointer and
        // join the Mixer's channel 0 as well.
        synth = test::loadPlainQuadrel (project());
        project().connectNodes (pattern, 0, synth, 0);
        project().connectNodes (synth, 0, mixer, 0);
        return pattern;
    }

    // Fills lane 0 on each beat, lane 2 halfway between beats and lane 1 on every second beat.
    // Over 16 beats that makes 16 kicks, 16 hats and 8 snares.
    Rhythm* addDrums (double lengthBeats = 16.0)
    {
        auto node = std::make_unique<Rhythm>();
        node->setLength (lengthBeats);
        for (double beat = 0.0; beat < lengthBeats; beat += 1.0)
        {
            node->setHit (0, beat, 0.9f); // kick
            node->setHit (2, beat + 0.5, 0.6f); // closed hat
            // The beats are whole numbers, which a double holds exactly, so comparing with ==
            // works: the snare falls on beats 1, 3, 5 and so on, counted from 0.
            if (std::fmod (beat, 2.0) == 1.0)
                node->setHit (1, beat, 0.8f); // snare
        }
        auto* rhythm = dynamic_cast<Rhythm*> (project().addNode (std::move (node)));
        project().wireUpRhythm (rhythm);
        return rhythm;
    }

    test::ManualClockProject p;
    MixerNode* mixer = nullptr;
    PluginNode* synth = nullptr;
};

// The project itself serves as the first four interfaces. The target refers to it, so it must be
// used while the project exists.
StructureTarget targetOf (KalvoProject& p) { return { p, p, p, p, p.getSceneManager(), p.getArrangement() }; }

// Companions are on unless a test turns them off; tests that look at the source nodes alone pass
// false.
StructureOptions optionsFor (int templateIndex, std::uint64_t seed, bool companions = true)
{
    StructureOptions o;
    o.templateIndex = templateIndex;
    o.seed = seed;
    o.autoCreateMissing = companions;
    return o;
}

/** A copy with attributes in name order and without the engine's own plug-in trees
    (the nodes' patches hold the sound; the engine writes its properties in the order
    they were last set). */
juce::ValueTree canonical (const juce::ValueTree& tree)
{
    juce::ValueTree out (tree.getType());
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    // Sorted with regard to case, so the result does not depend on the order in which the
    // properties were set. Children keep their order, which therefore still counts in a
    // comparison.
    names.sort (false);
    for (const auto& name : names)
        out.setProperty (name, tree.getProperty (name), nullptr);
    // A PLUGIN child is dropped with everything below it; other children are copied by the same
    // rules at every depth.
    for (const auto& child : tree)
        if (child.getType().toString() != "PLUGIN")
            out.appendChild (canonical (child), nullptr);
    return out;
}

/** The project's saved tree with every id that the given tree does not hold replaced by
    its order of first appearance, so two generations compare whole. */
juce::String normalisedTree (KalvoProject& project, const juce::String& knownXml)
{
    auto xml = canonical (project.saveToState()).toXmlString();
    // Matches ids of 32 lower-case hex digits, with or without dashes between the groups.
    const std::regex uuid ("[0-9a-f]{8}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{12}");
    // Maps each new id to a number. emplace() leaves an entry that is already there untouched, so
    // a repeated id gets its first number back.
    std::map<std::string, int> fresh;
    // The iterators below point into this string, so it must neither change nor go away until the
    // tail has been appended.
    std::string text = xml.toStdString(), out;
    auto last = text.cbegin();
    for (std::sregex_iterator it (text.begin(), text.end(), uuid), end; it != end; ++it)
    {
        const auto id = it->str();
        // Copies the text between the previous id and this one unchanged.
        out.append (last, text.cbegin() + it->position());
        // Ids present before the generation stay readable, the others become numbers: with K
        // known, the sequence K, A, B, A turns into K, #0, #1, #0. Links between new nodes can
        // still be compared this way.
        if (knownXml.contains (id))
            out += id;
        else
            out += "#" + std::to_string (fresh.emplace (id, (int) fresh.size()).first->second);
        last = text.cbegin() + it->position() + it->length();
    }
    // Appends what follows the last id, or the whole text when there was none.
    out.append (last, text.cend());
    return out;
}

// Returns a copy, so a caller can go through the notes without holding on to the pattern's state.
// The state index must exist.
std::vector<Note> notesOfState (Pattern& pattern, int state) { return pattern.states[state].notes; }

// The search ends at the first node with this name; if that node is not a Pattern, the result is
// null.
Pattern* findPatternNamed (KalvoProject& project, const juce::String& name)
{
    for (const auto& n : project.getNodes())
        if (n->name == name)
            return dynamic_cast<Pattern*> (n.get());
    return nullptr;
}

//==============================================================================
TEST (SongStructureGenerator, TheSameSeedGivesTheSameSongAndAnotherSeedAnother)
{
    StructureProject first;
    first.addMelody (0, "Major");
    first.addDrums();
    // Both the starting point of every run and the list of known ids come from this one saved
    // tree.
    const auto saved = first.project().saveToState();
    const auto knownXml = saved.toXmlString();

    const auto generateFrom = [&] (std::uint64_t seed)
    {
        StructureProject copy;
        // A ValueTree is a handle to shared data, so each run gets a deep copy and cannot alter
        // the start of the next one. The checks in this lambda are EXPECTs because an ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE (copy.project().restoreFromState (saved.createCopy()));
        copy.project().reconnectNodesAfterLoad();
        const auto outcome = generateSongStructure (targetOf (copy.project()), optionsFor (1, seed));
        EXPECT_TRUE (outcome.generated) << outcome.text;
        return std::make_pair (outcome.text, normalisedTree (copy.project(), knownXml));
    };

    const auto a = generateFrom (987654321);
    const auto b = generateFrom (987654321);
    const auto c = generateFrom (123456789);

    // The scene count equals the number of unique roles, 5, and not the 7 sections: sections with
    // the same role share a scene.
    EXPECT_TRUE (a.first.startsWith ("Generated \"EDM Build-Drop\" arrangement:\n7 sections, 5 unique roles\n"
                                     "5 scenes captured\n2 elements auto-created (bass/pad)\n"))
        << a.first;
    EXPECT_EQ (a.first, b.first);
    // Compared with == inside EXPECT_TRUE, so a failure prints the short message and not two whole
    // trees.
    EXPECT_TRUE (a.second == b.second) << "two runs with one seed differ";
    EXPECT_FALSE (a.second == c.second) << "another seed gave the same song";
}

TEST (SongStructureGenerator, RefusalsLeaveTheProjectAsItWas)
{
    struct Case
    {
        const char* name;
        bool withSources;
        int templateIndex;
        const char* text;
    };
    // The first case still has a Generator in the project, so it also shows that a Generator alone
    // does not count as a source.
    const Case cases[] = {
        { "no Pattern or Rhythm", false, 0, "No Pattern or Rhythm nodes found." },
        { "template past the list", true, 10, "Invalid template index." },
        { "negative template", true, -1, "Invalid template index." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StructureProject s;
        // Present in every case, so that the project holds nodes and a connection that a refused
        // run could disturb.
        auto* generator = s.project().addNode (std::make_unique<Generator>());
        s.project().connectNodes (generator, 0, test::loadPlainQuadrel (s.project()), 0);
        if (c.withSources)
            s.addMelody (0, "Major");
        // Taken after the whole setup. The two texts are compared without evening out ids, because
        // a refused run must not add a node or rename one.
        const auto before = s.project().saveToState().toXmlString();

        const auto outcome = generateSongStructure (targetOf (s.project()), optionsFor (c.templateIndex, 5));

        EXPECT_FALSE (outcome.generated);
        EXPECT_EQ (outcome.text, c.text);
        EXPECT_EQ (s.project().saveToState().toXmlString(), before);
        EXPECT_FALSE (s.project().getArrangement().enabled);
        // Slot 0 is where the first scene of a successful run goes, so it has to be empty here.
        EXPECT_FALSE (s.project().getSceneManager().hasScene (0));
    }
}

TEST (SongStructureGenerator, BassAndPadFollowTheKey)
{
    struct Case
    {
        int root;
        const char* scale;
        bool masterKey;
    };
    // With the master key on, the generation has to use that key. The last case leaves it off, so
    // the generation must settle on a key by itself.
    const Case cases[] = { { 2, "Dorian", true }, { 9, "Pentatonic Minor", true }, { 7, "Major", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.root) + " " + c.scale);
        StructureProject s;
        if (c.masterKey)
            s.project().setMasterKey (c.root, c.scale);
        s.addMelody (c.root, c.scale);

        const auto outcome = generateSongStructure (targetOf (s.project()), optionsFor (0, 42));
        ASSERT_TRUE (outcome.generated) << outcome.text;

        // The companions follow the key the generation used, which its summary names.
        const auto keyLine = outcome.text.fromLastOccurrenceOf ("Key: ", false, false).trim();
        // The last space parts the scale from the root, which lets scale names contain spaces:
        // "Pentatonic Minor A" gives "Pentatonic Minor" and "A", index 9.
        const auto& scale = MusicTheory::findScale (keyLine.upToLastOccurrenceOf (" ", false, false));
        const juce::StringArray rootNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto root = rootNames.indexOf (keyLine.fromLastOccurrenceOf (" ", false, false));
        // indexOf() gives -1 for a name that is not in the list, so a root spelled in another way
        // stops the test here instead of spoiling the degree checks.
        ASSERT_GE (root, 0) << keyLine;
        // Without a master key the named key is not compared with the melody's; the companions
        // just have to agree with it.
        if (c.masterKey)
        {
            EXPECT_EQ (keyLine, juce::String (c.scale) + " " + rootNames[c.root]);
        }

        for (const auto* name : { "Bass Pattern 1", "Pad Pattern 1" })
        {
            SCOPED_TRACE (name);
            auto* companion = findPatternNamed (s.project(), name);
            ASSERT_NE (companion, nullptr) << outcome.text;
            EXPECT_EQ (companion->getNumStates(), 6) << "one state per role of the template";
            int count = 0;
            for (int state = 0; state < companion->getNumStates(); ++state)
                for (const auto& n : notesOfState (*companion, state))
                {
                    ++count;
                    // A negative degree means that the pitch lies outside the scale. The check
                    // covers every note of every state.
                    EXPECT_GE (scale.degreeOf (n.pitch, root), 0) << "pitch " << n.pitch << " in state " << state;
                    // The range of 24 to 60 is asked of the bass's first state alone; its other
                    // states are held to the scale but not to this range.
                    if (juce::String (name).startsWith ("Bass") && state == 0)
                    {
                        EXPECT_GE (n.pitch, 24);
                        EXPECT_LE (n.pitch, 60);
                    }
                }
            // Without this, a companion with no notes at all would pass the loops above unchecked.
            EXPECT_GT (count, 0);
        }
    }
}

TEST (SongStructureGenerator, FillsRewriteTheEndOfADrumStateBeforeChorusesAndAfterBuildups)
{
    struct Case
    {
        int templateIndex;
        int fills;
        double regionBeats;
    };
    // Pop: three choruses, none after a build-up; EDM: two build-ups of 8 bars or more.
    const Case cases[] = { { 0, 3, 4.0 }, { 1, 2, 8.0 }, { 8, 3, 4.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getStructureTemplates()[(size_t) c.templateIndex].name);
        StructureProject s;
        s.addMelody (0, "Major");
        auto* rhythm = s.addDrums (16.0);

        // Companions are off, so the run works with the melody and the drums alone.
        const auto outcome = generateSongStructure (targetOf (s.project()), optionsFor (c.templateIndex, 77, false));
        ASSERT_TRUE (outcome.generated) << outcome.text;

        const auto roles = (int) uniqueRolesInOrder (getStructureTemplates()[(size_t) c.templateIndex].sections).size();
        // A rhythm gets one state per unique role, and the fills are appended after those. The
        // first fill therefore has the index roles.
        ASSERT_EQ (rhythm->getNumStates(), roles + c.fills);
        // Writing the states must not leave the rhythm switched to one of them.
        EXPECT_EQ (rhythm->getActiveState(), 0);

        const auto& source = rhythm->states[roles - 1]; // the state the last scene selected
        // The fill region is the end of the 16-beat pattern: it starts at beat 12 for 4 beats and
        // at beat 8 for 8 beats.
        const auto regionStart = 16.0 - c.regionBeats;

        for (int f = roles; f < rhythm->getNumStates(); ++f)
        {
            const auto& fill = rhythm->states[f];
            bool changedInside = false;
            for (size_t lane = 0; lane < fill.lanes.size(); ++lane)
            {
                // Each lane is split at the start of the region, in the source and in the fill.
                // The earlier parts must match in number, start and velocity, while the later
                // parts are expected to differ.
                std::vector<DrumHit> before, after;
                for (const auto& h : source.lanes[lane].hits)
                    (h.start < regionStart ? before : after).push_back (h);
                std::vector<DrumHit> fillBefore, fillAfter;
                for (const auto& h : fill.lanes[lane].hits)
                {
                    (h.start < regionStart ? fillBefore : fillAfter).push_back (h);
                    // A fill must not write a hit at or beyond the end of the pattern.
                    EXPECT_LT (h.start, 16.0);
                }
                ASSERT_EQ (fillBefore.size(), before.size()) << "lane " << lane << " changed before the fill region";
                for (size_t i = 0; i < before.size(); ++i)
                {
                    EXPECT_EQ (fillBefore[i].start, before[i].start);
                    EXPECT_EQ (fillBefore[i].velocity, before[i].velocity);
                }
                // A different number of hits is already a change. When the numbers agree, the hits
                // are compared pair by pair, which is safe as both lists then have the same
                // length. One changed lane is enough for the whole state.
                if (fillAfter.size() != after.size())
                    changedInside = true;
                else
                    for (size_t i = 0; i < after.size(); ++i)
                        changedInside = changedInside || fillAfter[i].start != after[i].start
                                        || fillAfter[i].velocity != after[i].velocity;
            }
            EXPECT_TRUE (changedInside) << "state " << f << " holds no fill";

            // The snare lane of the fill ends on one of the templates' last hits.
            const auto& snare = fill.lanes[1].hits;
            ASSERT_FALSE (snare.empty());
            // The last snare has to fall in the final eighth of the region: from 12 + 3.5 = 15.5
            // with 4 beats, and from 8 + 7 = 15 with 8 beats.
            EXPECT_GE (snare.back().start, regionStart + c.regionBeats * 0.875);
        }
    }
}

TEST (SongStructureGenerator, ScenesSectionsAndLevelsOfARun)
{
    StructureProject s;
    s.addMelody (0, "Major");
    // A gain other than 0 dB shows that role levels are added to the node's own gain and do not
    // replace it.
    s.synth->setNodeGainDb (-6.0f);

    const auto outcome = generateSongStructure (targetOf (s.project()), optionsFor (3, 9, false)); // AABA
    ASSERT_TRUE (outcome.generated);
    // 64 bars of 4 beats are 256 beats, which at 120 BPM take 128 seconds, or 2:08.
    EXPECT_TRUE (outcome.text.contains ("64 bars total (2:08)\n")) << outcome.text;
    EXPECT_TRUE (outcome.text.contains ("  Melody: Pattern")) << outcome.text;
    EXPECT_FALSE (outcome.text.contains ("auto-created"));

    auto& scenes = s.project().getSceneManager();
    // The form has two different roles, so two slots are filled and the third stays empty.
    EXPECT_EQ (scenes.getScene (0).name, "A");
    EXPECT_EQ (scenes.getScene (1).name, "B");
    EXPECT_FALSE (scenes.hasScene (2));

    const auto& arrangement = s.project().getArrangement();
    EXPECT_TRUE (arrangement.enabled);
    ASSERT_EQ (arrangement.sections.size(), 4u);
    // The sections A, A, B, A point at scenes 0, 0, 1, 0: a repeated role uses its scene again.
    const int sceneOf[] = { 0, 0, 1, 0 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (arrangement.sections[i].sceneIndex, sceneOf[i]);
        EXPECT_EQ (arrangement.sections[i].lengthBars, 16);
        // The first section has nothing to fade from. The others fade over 4 beats, even the
        // second A, which stays on the same scene.
        EXPECT_EQ (arrangement.sections[i].crossfadeBeats, i == 0 ? 0.0 : 4.0);
    }

    // Each scene holds the synth at its role level over its own gain; the live gain comes back.
    for (int slot = 0; slot < 2; ++slot)
        for (const auto& snap : scenes.getScene (slot).nodeSnapshots)
            if (snap.nodeId == s.synth->getId())
            {
                // The level factor becomes decibels and is added to the node's -6 dB: 0.6 is about
                // -4.44 dB, giving -10.44 for A, and 0.8 is about -1.94 dB, giving -7.94 for B.
                EXPECT_NEAR (snap.gainDb, 20.0f * std::log10 (slot == 0 ? 0.6f : 0.8f) - 6.0f, 1.0e-4f);
            }
    // Capturing the scenes must not leave the last role level on the live node.
    EXPECT_FLOAT_EQ (s.synth->getNodeGainDb(), -6.0f);
}

// The arrangement a generation switches on asks for the tempo its first scene was stored at.
TEST (SongStructureGenerator, TheArrangementItSwitchesOnAsksForItsScenesTempo)
{
    StructureProject s;
    s.addMelody (0, "Major");
    // Differs from the 120 BPM the fixture sets, so a request with the earlier tempo would be
    // noticed.
    s.project().setTempo (104.0);
    // Shows that no tempo request is pending before the generation, so the 104 read afterwards
    // comes from it.
    ASSERT_EQ (s.project().getRequestedTempo(), -1.0);

    ASSERT_TRUE (generateSongStructure (targetOf (s.project()), optionsFor (3, 9, false)).generated); // AABA
    ASSERT_EQ (s.project().getArrangement().sections.front().sceneIndex, 0);
    EXPECT_EQ (s.project().getRequestedTempo(), 104.0);
}

TEST (SongStructureGenerator, CrossfadesAndFittedLengths)
{
    StructureProject s;
    s.addMelody (0, "Major");
    ASSERT_TRUE (generateSongStructure (targetOf (s.project()), optionsFor (1, 3, false)).generated);
    std::vector<double> fades;
    for (const auto& section : s.project().getArrangement().sections)
        fades.push_back (section.crossfadeBeats);
    // One value per section of the seven-section template, in playing order. The zeros, which
    // include the first section, are cuts without a fade.
    EXPECT_EQ (fades, (std::vector<double> { 0, 4, 0, 6, 4, 0, 8 }));

    struct Fit
    {
        int templateIndex;
        double tempo;
        int beatsPerBar;
        int expectedBars;
    };
    // Five minutes at 20 BPM are 100 beats or 25 bars, fewer than the 60 bars the first template
    // keeps as its least. At tempo 0 the same sum asks for 0 bars, and the result must still be
    // 32.
    const Fit fits[] = {
        { 0, 120.0, 4, 112 }, // 150 bars asked, the maxima hold
        { 3, 120.0, 4, 64 },
        { 0, 20.0, 4, 60 }, // the minimum already exceeds the target
        { 3, 0.0, 4, 32 },
    };
    for (const auto& f : fits)
    {
        // Works on a copy, because the fitting changes the section lengths in place and the
        // template list is used again by later rows and tests.
        auto sections = getStructureTemplates()[(size_t) f.templateIndex].sections;
        fitTemplateToDuration (sections, 5.0f, f.tempo, f.beatsPerBar);
        int bars = 0;
        for (const auto& sec : sections)
        {
            bars += sec.bars;
            // No section may exceed its own maximum, even when the sum falls short of the target,
            // as in the first row.
            EXPECT_LE (sec.bars, sec.maxBars);
        }
        EXPECT_EQ (bars, f.expectedBars) << f.templateIndex << " at " << f.tempo;
    }
}

TEST (SongStructureGenerator, AGeneratorWritesTheRoleStatesAndKeepsTheRulesItLearned)
{
    StructureProject s;
    auto* pattern = s.addMelody (0, "Major");
    // The Generator is added without a connection; the generation has to find it among the
    // project's nodes.
    auto* generator = dynamic_cast<Generator*> (s.project().addNode (std::make_unique<Generator>()));
    ASSERT_NE (generator, nullptr);

    Generator reference;
    // Learns before the generation runs, while the pattern still holds just the original melody.
    // Afterwards the pattern has six states and would no longer give the same starting point.
    reference.learnFromPattern (*pattern);

    // Pop: Intro, Verse, PreChorus, Chorus, Bridge, Outro; the last four tweak the rules.
    ASSERT_TRUE (generateSongStructure (targetOf (s.project()), optionsFor (0, 21, false)).generated);
    EXPECT_EQ (pattern->getNumStates(), 6);
    // Starts at 1 because state 0 holds the melody's own notes from the setup; the other five have
    // to be filled by the generation.
    for (int state = 1; state < 6; ++state)
        EXPECT_FALSE (pattern->states[state].notes.empty()) << "state " << state;

    // The generation may alter the rules while it writes the states, but must put them back. The
    // rules left in the Generator are compared with those of the reference, group by group.
    const auto& kept = generator->getActiveStateData();
    const auto& learned = reference.getActiveStateData();
    EXPECT_TRUE (kept.scale == learned.scale);
    EXPECT_TRUE (kept.contour == learned.contour) << "shape " << kept.contour.shape;
    EXPECT_TRUE (kept.harmony == learned.harmony);
    EXPECT_TRUE (kept.motive == learned.motive);
    EXPECT_TRUE (kept.rhythm.noteProbability == learned.rhythm.noteProbability);
}

TEST (SongStructureGenerator, CompanionsFillOnlyTheMissingKinds)
{
    struct Case
    {
        const char* name;
        std::vector<int> pitches; // one pattern per entry: a low one is Bass, a long wide one Pad
        bool longNotes;
        std::vector<juce::String> created;
    };
    // The low pitches of the second case stand for a bass that is already there, so a pad alone is
    // missing.
    const Case cases[] = {
        { "melody only", { 64 }, false, { "Bass Pattern 1", "Pad Pattern 1" } },
        { "bass only", { 36 }, false, { "Pad Pattern 1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StructureProject s;
        for (const auto pitch : c.pitches)
        {
            auto node = std::make_unique<Pattern>();
            node->clearNotes();
            node->setLength (6.0); // one 4-beat bar of roots
            for (int i = 0; i < 6; ++i)
            {
                Note n;
                // Six notes on beats 0 to 5, with pitches cycling through three values two
                // semitones apart: 36, 38, 40 in the bass case.
                n.start = i;
                n.duration = 0.5;
                n.pitch = pitch + (i % 3) * 2;
                node->addNote (n);
            }
            s.project().addNode (std::move (node));
        }

        const auto outcome = generateSongStructure (targetOf (s.project()), optionsFor (3, 8));
        ASSERT_TRUE (outcome.generated) << outcome.text;
        for (const auto* name : { "Bass Pattern 1", "Pad Pattern 1" })
        {
            // Each name is checked in both directions: a listed companion has to exist, and one
            // that is not listed must be absent.
            const auto expected = std::find (c.created.begin(), c.created.end(), name) != c.created.end();
            auto* companion = findPatternNamed (s.project(), name);
            EXPECT_EQ (companion != nullptr, expected) << name;
            if (companion != nullptr)
            {
                // The companion takes over the source's length of 6 beats, although its notes
                // begin in the first 4. Beats 4 and 5 belong to a bar that is not complete.
                EXPECT_EQ (companion->states[0].length, 6.0);
                for (const auto& n : companion->states[0].notes)
                    EXPECT_LT (n.start, 4.0) << "a 6-beat source gives one bar";
            }
        }
        // The summary keeps the plural for a single companion, so the bass case looks for "1
        // elements auto-created".
        EXPECT_EQ (outcome.text.contains (juce::String ((int) c.created.size()) + " elements auto-created"),
                   ! c.created.empty());
    }
}

TEST (SongStructureGenerator, DrumVariationsAreNeverTransposed)
{
    std::vector<Note> drums;
    // 32 hits a quarter of a beat apart, 8 beats in all, alternate between a pitch inside the key
    // and one outside it.
    for (int i = 0; i < 32; ++i)
    {
        Note n;
        n.start = i * 0.25;
        n.pitch = i % 2 == 0 ? 36 : 37; // 37 lies outside C major
        drums.push_back (n);
    }

    for (int role = 0; role <= 16; ++role)
    {
        // A new random source with the same seed for each role, so the outcome for one role does
        // not depend on how many numbers the roles before it used.
        StructureRandom random (11);
        // The kind is what marks these notes as drums; key and scale are passed as they would be
        // for pitched notes.
        const auto out = transformNotesForRole (drums, role, ElementKind::drums, 0, "Major", random);
        for (const auto& n : out)
            EXPECT_TRUE (n.pitch == 36 || n.pitch == 37) << sectionRoleName (role) << " moved a drum to " << n.pitch;
        // Starts must not go backwards, though equal ones are allowed. Counting from 1 also avoids
        // an unsigned underflow when a role leaves no notes.
        for (size_t i = 1; i < out.size(); ++i)
            EXPECT_LE (out[i - 1].start, out[i].start);
    }
}

} // namespace
} // namespace kalvo
