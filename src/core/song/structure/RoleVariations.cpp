/*
 * Gives the nodes of a song one state per section role, so that state i can play what roles[i]
 * needs. createRoleVariations sends each analysed node down the pattern or the rhythm path. On
 * both, a Generator, if there is one, first learns from the node and captures states into it, and
 * notes reshaped by transformNotesForRole then fill the places still empty. States a node already
 * has count as serving the first roles. The random draws made here share one StructureRandom, so
 * changing the order or number of draws changes the later results too.
 */
#include "core/song/structure/RoleVariations.h"

#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/theory/MusicTheory.h"

#include <algorithm>

namespace kalvo
{

namespace
{
constexpr int maxStates = 16;

float clampTo (float v, float lo, float hi) { return juce::jlimit (lo, hi, v); }

void scaleVelocities (std::vector<Note>& notes, float factor, float lo, float hi)
{
    // The floor lifts quiet notes as well as limiting the scaling: with factor 1.2 and lo 0.5, a
    // velocity of 0.3 becomes 0.36 and then 0.5.
    for (auto& n : notes)
        n.velocity = clampTo (n.velocity * factor, lo, hi);
}

/** Removes each note, in order, for which drop (one draw per note) says so. */
template <typename Drop>
void thin (std::vector<Note>& notes, Drop drop)
{
    // Rebuilt front to back so that drop runs exactly once per note, in note order, which keeps
    // the sequence of draws repeatable. The result can be empty.
    std::vector<Note> kept;
    for (const auto& n : notes)
        if (! drop (n))
            kept.push_back (n);
    notes = std::move (kept);
}

/** Echoes of the first count notes: each draws once and, under probability, gets a
    copy moved later by shift beats, its velocity scaled, then adjusted. */
template <typename Adjust>
void addEchoes (std::vector<Note>& notes, size_t count, StructureRandom& random, float probability, double shift,
                float velocityFactor, Adjust adjust)
{
    // Callers pass the size from before any echo was added, so echoes are not echoed again. The
    // loop uses an index because push_back can reallocate the vector and invalidate iterators.
    for (size_t i = 0; i < count; ++i)
    {
        if (random.uniform() >= probability)
            continue;
        auto copy = notes[i];
        copy.start += shift;
        // Not clamped again: a note at a floor of 0.1 with factor 0.75 leaves an echo at 0.075.
        copy.velocity *= velocityFactor;
        adjust (copy);
        notes.push_back (copy);
    }
}

template <typename State>
void setRules (Generator& generator, const State& state)
{
    // Used both to apply a role's nudged rules and to put the learned ones back, so a rule group
    // that applyRoleTweak starts to change must also be written here.
    generator.setScaleRule (state.scale);
    generator.setRhythmRule (state.rhythm);
    generator.setHarmonyRule (state.harmony);
    generator.setContourRule (state.contour);
    generator.setMotiveRule (state.motive);
}

// Reads the active rules, shifts a few for the role and writes them back. Octave and probability
// changes are relative, so the caller must restore the learned rules after each role or the shifts
// would add up. Roles without a case return before writing and leave the rules as learned.
void applyRoleTweak (Generator& generator, int role)
{
    namespace S = SectionRole;
    auto state = generator.getActiveStateData();

    switch (role)
    {
        case S::verse:
        case S::a:
            state.contour.shape = 5;
            state.harmony.chordToneBias = 0.4f;
            break;
        case S::chorus:
        case S::drop:
            state.contour.shape = 3;
            state.harmony.chordToneBias = 0.8f;
            state.scale.baseOctave += 1;
            state.rhythm.noteProbability = std::min (1.0f, state.rhythm.noteProbability + 0.15f);
            break;
        case S::bridge:
        case S::c:
            state.contour.shape = 6;
            state.harmony.chordToneBias = 0.3f;
            state.harmony.templateIndex += 1;
            state.motive.developmentProbability = std::min (1.0f, state.motive.developmentProbability + 0.2f);
            break;
        case S::breakdown:
        case S::breakRole:
            state.contour.shape = 2;
            state.scale.baseOctave -= 1;
            // The floor keeps some notes coming: 0.4 - 0.35 would leave 0.05, so 0.15 is used.
            state.rhythm.noteProbability = std::max (0.15f, state.rhythm.noteProbability - 0.35f);
            break;
        case S::outro:
            state.contour.shape = 2;
            state.rhythm.noteProbability = std::max (0.2f, state.rhythm.noteProbability - 0.2f);
            break;
        default: return;
    }

    setRules (generator, state);
}
} // namespace

//==============================================================================
std::vector<Note> transformNotesForRole (std::vector<Note> notes, int role, int kind, int keyRoot,
                                         const juce::String& scaleName, StructureRandom& random)
{
    namespace S = SectionRole;
    // Returns before any draw, so an empty part does not shift the random sequence for the parts
    // after it.
    if (notes.empty())
        return notes;

    const auto& scale = MusicTheory::findScale (scaleName);
    const bool drums = kind == ElementKind::drums;
    const auto snap = [&scale, keyRoot] (int pitch) { return scale.snapPitch (pitch, keyRoot); };
    // Taken before echoes or octave copies are appended, so the loops that add notes visit the
    // original ones only.
    const auto firstCount = notes.size();

    switch (role)
    {
        case S::intro:
        {
            // One threshold for the whole part, then one draw per note. Degrees 0 and 4 are
            // dropped far less often: with t = 0.5 they go below 0.15, the others below 0.5.
            const auto t = random.uniform (0.4f, 0.6f);
            thin (notes,
                  [&] (const Note& n)
                  {
                      const auto degree = scale.degreeOf (n.pitch, keyRoot);
                      const auto u = random.uniform();
                      return u < (degree == 0 || degree == 4 ? 0.3f * t : t);
                  });
            scaleVelocities (notes, 0.6f, 0.05f, 0.7f);
            break;
        }
        case S::verse:
        case S::a:
        case S::loop:
            for (auto& n : notes)
            {
                // Each change has its own test draw, and a second draw only when it applies. A
                // second draw of 0.9 raises the velocity by 0.06.
                if (random.uniform() < 0.3f)
                    n.velocity = clampTo (n.velocity + (random.uniform() - 0.5f) * 0.15f, 0.1f, 1.0f);
                if (random.uniform() < 0.2f)
                    n.timingOffset = random.uniform() * 0.025;
            }
            break;
        case S::preChorus:
        case S::b:
        case S::variation:
            scaleVelocities (notes, 1.15f, 0.1f, 1.0f);
            addEchoes (notes, firstCount, random, 0.15f, 0.25, 0.75f,
                       [&] (Note& copy)
                       {
                           // The cast truncates toward zero, so small offsets vanish: a draw of
                           // 0.6 gives -0.4 and no shift, while 0.9 gives -1.6, cut to -1, and
                           // moves the copy up one semitone before snapping. Drums take no draw
                           // here.
                           if (! drums)
                               copy.pitch = snap (copy.pitch - (int) ((random.uniform() - 0.5f) * -4.0f));
                       });
            break;
        case S::chorus:
        case S::drop:
        case S::c:
            scaleVelocities (notes, 1.2f, 0.5f, 1.0f);
            if (kind == ElementKind::melody || kind == ElementKind::lead)
            {
                for (auto& n : notes)
                    n.pitch = juce::jlimit (0, 127, n.pitch + 12);
            }
            else if (kind == ElementKind::bass)
            {
                for (size_t i = 0; i < firstCount; ++i)
                {
                    // The draw stands first in the condition, so each note uses one even when it
                    // is too low to copy. The limit of 24 keeps the copy at 12 or above.
                    if (random.uniform() < 0.3f && notes[i].pitch >= 24)
                    {
                        auto copy = notes[i];
                        copy.pitch -= 12;
                        copy.velocity *= 0.7f;
                        notes.push_back (copy);
                    }
                }
            }
            break;
        case S::bridge:
        case S::d:
        {
            // Drawn once, so the whole part moves by the same 5 or 7 semitones before snapping.
            const auto interval = random.uniform() < 0.5f ? 5 : 7;
            for (auto& n : notes)
            {
                if (! drums)
                    n.pitch = juce::jlimit (0, 127, snap (n.pitch + interval));
                n.velocity = clampTo (n.velocity * 0.85f, 0.1f, 0.9f);
            }
            thin (notes, [&] (const Note&) { return random.uniform() < 0.15f; });
            break;
        }
        case S::breakdown:
        case S::breakRole:
            thin (notes, [&] (const Note&) { return random.uniform() < 0.7f; });
            for (auto& n : notes)
            {
                n.velocity = clampTo (n.velocity * 0.4f, 0.05f, 0.5f);
                // Surviving pitched notes are held for at least 2 beats: 0.5 becomes 2.0, while
                // 3.0 stays.
                if (! drums)
                    n.duration = std::max (n.duration, 2.0);
            }
            break;
        case S::buildup:
            scaleVelocities (notes, 0.95f, 0.3f, 1.0f);
            addEchoes (notes, firstCount, random, 0.25f, 0.125, 0.8f, [] (Note&) {});
            break;
        case S::outro:
        case S::e:
        {
            const auto t = random.uniform (0.3f, 0.5f);
            thin (notes, [&] (const Note&) { return random.uniform() < t; });
            scaleVelocities (notes, 0.5f, 0.05f, 0.7f);
            break;
        }
        default: break;
    }

    // Copies were appended at the end, so start order has to be restored. The stable sort keeps an
    // original ahead of a copy that starts with it, such as the bass note an octave below.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& x, const Note& y) { return x.start < y.start; });
    // Runs for every role, so out-of-scale notes in the source are snapped too, as are pitches
    // that the octave shift or its limit moved.
    if (! drums)
        for (auto& n : notes)
            n.pitch = snap (n.pitch);
    return notes;
}

//==============================================================================
void addPatternRoleVariations (Pattern& pattern, int kind, const std::vector<int>& roles, Generator* generator,
                               int keyRoot, const juce::String& scaleName, StructureRandom& random)
{
    // Read before any state is added, so each fallback variation comes from the same source notes
    // and not from another variation.
    const auto notes = pattern.copyNotes();
    const auto length = pattern.getActiveStateData().length;
    const auto numRoles = (int) roles.size();

    if (generator != nullptr)
    {
        generator->learnFromPattern (pattern);
        const auto learned = generator->getActiveStateData();

        // With 2 states and 5 roles, this makes states for roles[2] to roles[4] and leaves the
        // first two states alone.
        for (int i = pattern.getNumStates(); i < numRoles && pattern.getNumStates() < maxStates; ++i)
        {
            applyRoleTweak (*generator, roles[(size_t) i]);
            const auto before = pattern.getNumStates();
            generator->captureVariationsIntoPattern (pattern, 1, length);
            setRules (*generator, learned);
            // No growth means the capture gave nothing. The learned rules are already back in
            // place, and the loop below takes over from the same index.
            if (pattern.getNumStates() == before)
                break;
        }

        if (pattern.getNumStates() >= numRoles)
            return;
    }

    for (int i = pattern.getNumStates(); i < numRoles && pattern.getNumStates() < maxStates; ++i)
        if (pattern.addStateWithNotes (
                transformNotesForRole (notes, roles[(size_t) i], kind, keyRoot, scaleName, random), length)
            < 0)
            break;
}

void addRhythmRoleVariations (Rhythm& rhythm, const std::vector<int>& roles, Generator* generator,
                              StructureRandom& random)
{
    const auto numRoles = (int) roles.size();

    if (generator != nullptr)
    {
        generator->learnFromRhythm (rhythm);
        // State 0 serves the first role, so 1 state and 5 roles give min (15, 4) = 4 captures,
        // made in one batch without role tweaks.
        const auto n = std::min (maxStates - rhythm.getNumStates(), numRoles - 1);
        if (n > 0)
            generator->captureVariationsIntoRhythm (rhythm, n, rhythm.getActiveStateData().length);
        if (rhythm.getNumStates() >= numRoles)
            return;
    }

    const auto state = rhythm.copyActiveState();
    const auto notes = Generator::rhythmHitsAsNotes (state);

    // ElementKind::drums prevents transposing and snapping, so the key of 0 and "Major" matter
    // only to the degree test of the intro.
    for (int j = rhythm.getNumStates(); j < numRoles && rhythm.getNumStates() < maxStates; ++j)
        if (rhythm.addStateFromNotes (
                transformNotesForRole (notes, roles[(size_t) j], ElementKind::drums, 0, "Major", random), state.length)
            < 0)
            break;
}

void createRoleVariations (const ProjectAnalysis& analysis, const std::vector<int>& roles, Generator* generator,
                           int keyRoot, const juce::String& scaleName, StructureRandom& random)
{
    for (const auto& e : analysis.elements)
    {
        // The type is checked before the cast, and a null cast falls through to the rhythm test.
        // Only patterns need the kind and key.
        if (auto* pattern = e.node->getType() == NodeType::pattern ? kindCast<Pattern> (e.node) : nullptr)
            addPatternRoleVariations (*pattern, e.kind, roles, generator, keyRoot, scaleName, random);
        else if (auto* rhythm = e.node->getType() == NodeType::rhythm ? kindCast<Rhythm> (e.node) : nullptr)
            addRhythmRoleVariations (*rhythm, roles, generator, random);
    }
}

} // namespace kalvo
