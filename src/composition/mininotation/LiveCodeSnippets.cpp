/*
 * Holds a fixed table of example patterns and hands out one shared, read-only copy of it. A
 * private builder spells the table out as literals; the public function runs that builder the
 * first time it is called and returns the same vector from then on. Nothing here parses or plays a
 * pattern: the texts are plain strings, so a mistake in one shows only when the mini-notation
 * parser reads it. Text and description are tied together by hand alone, so a changed text needs
 * its description checked again.
 */
#include "composition/mininotation/LiveCodeSnippets.h"

namespace kalvo
{

namespace
{
// Each row fills a LiveCodeSnippet by position: title, category, text, description. All four are
// strings, so the compiler accepts a row with two of them swapped. Callers see the rows in the
// order written, so a new one belongs beside the others of its category. Quotes around an inner
// pattern must be escaped, and the literals should stay ASCII, which juce::String expects of a
// const char*. Descriptions can be checked against the parser: "c4!4 e4 g4" adds three copies of
// c4, giving six steps, and the five underscores in "c3 _ _ _ _ _ g4 e4" raise c3 to weight 6
// beside two plain steps.
std::vector<LiveCodeSnippet> buildLibrary()
{
    // Descriptions use "  -  " as their dash.
    return {
        { "C Major Scale", "Melodies", "c4 d4 e4 f4 g4 a4 b4 c5", "Ascending C major scale" },
        { "C Minor Arpeggio", "Melodies", "c4 eb4 g4 c5 g4 eb4", "Up and down a C minor triad" },
        { "C Major Arpeggio", "Melodies", "c4 e4 g4 c5 g4 e4", "Up and down a C major triad" },
        { "Pentatonic Run", "Melodies", "c4 d4 e4 g4 a4 c5 a4 g4", "Major pentatonic up and back" },
        { "Minor Thirds", "Melodies", "c4 eb4 f#4 a4 c5 a4 f#4 eb4", "Stacked minor thirds  -  a diminished climb" },
        { "Octave Bounce", "Melodies", "c3 c4 c3 c4 g3 g4 g3 g4", "Root and fifth jumping octaves" },
        { "Chromatic Climb", "Melodies", "c4 c#4 d4 d#4 e4 f4 f#4 g4", "Half steps up from C" },

        { "Four on the Floor", "Rhythms", "c2 c2 c2 c2", "Four even hits per cycle" },
        { "Offbeat", "Rhythms", "~ c4 ~ c4 ~ c4 ~ c4", "Notes between the beats" },
        { "Tresillo", "Rhythms", "[c4 ~ ~] [c4 ~ ~] [c4 ~]", "3+3+2 Latin rhythm" },
        { "Dotted Eighth", "Rhythms", "c4 ~ ~ c4 ~ ~ c4 ~ ~ c4 ~ ~ c4 ~ ~ c4", "Every third sixteenth across the bar" },
        { "Rest Pattern", "Rhythms", "c4 ~ e4 ~ ~ g4 ~ c5", "A melody broken up by rests" },
        { "Triplet Feel", "Rhythms", "c4*3 e4*3 g4*3 c5*3", "Triplets on each beat" },

        { "Simple Subdivision", "Subdivisions", "c4 [e4 g4]", "One note, then two in the same time" },
        { "Dense Run", "Subdivisions", "[c4 d4 e4 f4 g4 a4 b4 c5]*2", "Sixteen quick notes per cycle" },
        { "Mixed Density", "Subdivisions", "c4 [e4 g4] [c5 b4 a4] [g4 f4 e4 d4]",
          "One, two, three and four notes per beat" },
        { "Nested Groove", "Subdivisions", "c4 [e4 [g4 a4]] c5 [[b4 a4] g4]", "Groups inside groups" },
        { "Burst", "Subdivisions", "c4 ~ ~ [c5 b4 a4 g4 f4 e4 d4 c4]", "Space, then a rapid run down" },
        { "Gallop", "Subdivisions", "[c4 [c4 c4]]*4", "Long-short-short, four times" },

        { "Half-Speed Melody", "Slow", "[c4 e4 g4 c5]/2", "4-note pattern stretched over 2 cycles" },
        { "Slow Chord Tones", "Slow", "[c4 e4 g4 b4]/4", "Chord tones spread over four cycles" },
        { "Slow Bass", "Slow", "[c2 g2]/2", "Root and fifth, one note per cycle" },

        { "Repeated Root", "Repetition", "c4!4 e4 g4", "The root four times, then two passing tones" },
        { "Tremolo", "Repetition", "c4*8", "Fast repeated note (8 per beat)" },
        { "Double Tap", "Repetition", "[c4!2] ~ [e4!2] ~", "Quick pairs of the same note" },
        { "Motor Rhythm", "Repetition", "c4!3 g3 c4!3 bb3", "Driving repeated notes with a turn" },

        { "Walking Bass", "Basslines", "c2 e2 g2 a2 c3 a2 g2 e2", "Stepwise walking line" },
        { "Funky Octave", "Basslines", "c2 [~ c3] ~ c2 [c3 ~] c2 ~ c3", "Syncopated octave jumps" },
        { "Root-Fifth", "Basslines", "c2 g2 c2 g2", "Alternating root and fifth" },
        { "Synth Bass", "Basslines", "[c2 c2 c3 c2] [eb2 eb2 eb3 f2]", "Pumping sixteenth bass" },
        { "Reggae Bass", "Basslines", "~ c2@2 [~ g2] c2 ~ [bb1 c2]", "Laid-back line that leaves the one empty" },

        { "Whole Notes", "Chords", "c4", "Single sustained note (pair with chord generator transformer)" },
        { "Half Notes", "Chords", "c4 g4", "Two long notes (pair with chord generator transformer)" },
        { "Power Stab", "Chords", "[c3,g3,c4] ~ ~ [c3,g3,c4] ~ ~ [bb2,f3,bb3] ~", "Short power-chord hits" },

        { "Phase Pattern", "Experimental", "[c4 e4 g4 b4, c5 a4 f4]", "Four against three in one cycle" },
        { "Pointillist", "Experimental", "c6 ~ ~ f#3 ~ a5 ~ ~ ~ d#2 ~ g6 ~ ~ b3 ~",
          "Scattered notes across the range" },
        { "Minimalist Pulse", "Experimental", "c4 e4 <g4 a4> e4", "Steady pulse, one note changing each cycle" },
        { "Sparse", "Experimental", "c4 ~ ~ ~ ~ ~ g4 ~", "A few notes and a lot of space" },

        { "Two-Note Alt", "Alternation", "c4 <e4 g4> c5 <g4 e4>", "Alternates between two passing tones each cycle" },
        { "Chord Cycle", "Alternation", "<[c4,e4,g4] [a3,c4,e4] [f3,a3,c4] [g3,b3,d4]>",
          "A different chord each cycle  -  I-vi-IV-V" },
        { "Bass + Alt Melody", "Alternation", "c2 ~ g2 ~, <c5 e5 g5> <b4 d5>",
          "Steady bass under a melody that changes every cycle" },
        { "Scale Explorer", "Alternation", "<c4 d4 e4 f4 g4 a4 b4>*4",
          "Walks the scale four steps per cycle, going on across cycles" },

        { "C Major Chord", "Stacks", "[c4,e4,g4]", "All three notes at once" },
        { "Chord Progression", "Stacks", "[c4,e4,g4] [f4,a4,c5] [g4,b4,d5] [c4,e4,g4]", "I-IV-V-I in C major" },
        { "Arpeggiated + Stacked", "Stacks", "[c4 e4 g4 c5, [c3,g3]]", "An arpeggio over a held fifth" },
        { "Power Chords", "Stacks", "[c3,g3] [f3,c4] [g3,d4] [c3,g3]", "Roots and fifths together" },

        { "Euclidean 3,8", "Euclidean", "c4(3,8)", "3 hits spread over 8 steps  -  the tresillo" },
        { "Euclidean 5,8", "Euclidean", "c4(5,8)", "5 hits over 8 steps  -  the cinquillo" },
        { "Euclidean 7,12", "Euclidean", "c4(7,12)", "7 hits over 12 steps  -  a West African bell pattern" },
        { "Euclidean Melody", "Euclidean", "[c4|e4|g4|b4](5,8)", "Chord tones picked at random on a 5-in-8 rhythm" },
        { "Rotated Euclidean", "Euclidean", "c4(3,8,2)", "3 in 8 rotated by 2  -  shifted accent pattern" },
        { "Polyrhythmic Euclidean", "Euclidean", "[c3(3,8),e4(5,8)]", "Two Euclidean patterns stacked  -  polyrhythm" },

        { "Sparse Random", "Probability", "c4? e4? g4? c5? e5? g5? c6? g5?", "Each note plays half of the time" },
        { "Ghost Notes", "Probability", "c4 e4?0.3 g4 e4?0.3", "Main melody with 30% ghost passing tones" },
        { "Random Pick", "Probability", "c4|e4|g4 c4|e4|g4 c4|e4|g4 c4|e4|g4", "Random chord-tone pick on each beat" },
        { "Probabilistic Hats", "Probability", "[f#5?0.7]*8", "Eight hi-hat notes, each played 70% of the time" },

        { "Accent Pattern", "Dynamics", "c4:1.0 c4:0.3 c4:0.5 c4:0.3", "Strong downbeat with softer offbeats" },
        { "Crescendo", "Dynamics", "c4:0.2 c4:0.35 c4:0.5 c4:0.65 c4:0.8 c4:1.0", "Rising velocity across the cycle" },
        { "Staccato Arp", "Dynamics", "c4~0.15 e4~0.15 g4~0.15 c5~0.15", "Short staccato arpeggio" },
        { "Legato vs Staccato", "Dynamics", "[c4~1.0 e4~1.0] [g4~0.2 c5~0.2]", "Two held notes, then two short ones" },
        { "Soft Chords", "Dynamics", "[c4:0.3,e4:0.3,g4:0.3] [a3:0.3,c4:0.3,e4:0.3]", "Quiet sustained chords" },

        { "Half Note + Quarters", "Elongation", "c4@2 e4 g4", "C takes half the cycle, E and G split the rest" },
        { "Dotted Rhythm", "Elongation", "c4@1.5 e4@0.5 g4@1.5 c5@0.5", "Long-short dotted pairs" },
        { "Pedal Tone", "Elongation", "c3 _ _ _ _ _ g4 e4", "A long low note, then a short answer" },

        { "Reverse Arp", "Transforms", "rev \"c4 e4 g4 b4\"", "Reversed arpeggio  -  plays b4 g4 e4 c4" },
        { "Double Time", "Transforms", "fast 2 \"c4 e4 g4 c5\"", "The arpeggio twice per cycle" },
        { "Half Time", "Transforms", "slow 2 \"c4 e4 g4 c5\"", "The arpeggio stretched over two cycles" },
        { "Canon", "Transforms", "off 0.25 \"c4 e4 g4 c5\"", "Original + offset copy  -  round/canon effect" },
        { "Degraded", "Transforms", "degradeBy 0.4 \"c4 d4 e4 f4 g4 a4 b4 c5\"",
          "A scale with 40% of its notes dropped" },
        { "Every 4th Rev", "Transforms", "every 4 (rev) \"c4 e4 g4 b4\"", "Reverses direction every 4th cycle" },
        { "Every 2nd Fast", "Transforms", "every 2 (fast 2) \"c4 e4 g4 c5\"", "Double speed every other cycle" },

        { "Sine Wave", "Continuous", "sine", "Smooth sine  -  best as a modulation source" },
        { "Fast Saw", "Continuous", "fast 4 saw", "Sawtooth at 4x speed" },
        { "Stacked Waves", "Continuous", "[sine, tri]", "Sine and triangle together" },
        { "Square Pulse", "Continuous", "fast 2 square", "Square wave at double speed  -  on/off modulation" },
        { "Perlin Drift", "Continuous", "perlin", "Smooth random drift  -  organic modulation source" },

        { "3 over 4", "Polymetric", "{c4 e4 g4}%4", "3-note pattern cycling over 4 beats" },
        { "5 over 8", "Polymetric", "{c4 d4 e4 f4 g4}%8", "5-note pattern cycling over 8 steps" },
        { "Poly Bass", "Polymetric", "{c2 eb2 g2 bb2 c3}%4", "Five-note bass line over a four-step bar" },
        { "Cross Rhythm", "Polymetric", "[{c4 e4 g4}%4,{c5 b4 a4 g4 f4}%4]",
          "Two polymetric patterns stacked  -  complex cross-rhythm" },

        { "Sometimes Reverse", "Conditionals", "sometimesBy 0.5 (rev) \"c4 e4 g4 b4\"", "Reverses half of the cycles" },
        { "Sometimes Fast", "Conditionals", "sometimesBy 0.3 (fast 2) \"c4 e4 g4 c5\"",
          "Doubles speed 30% of the time" },
        { "Build Every 8", "Conditionals", "whenmod 8 4 (fast 2) \"c4 e4 g4 c5\"",
          "Normal for 4 cycles, then fast for 4  -  builds tension" },
        { "Structural Mask", "Conditionals", "struct \"1 0 1 1\" \"c4 e4 g4 b4\"",
          "Plays c4, g4, b4  -  skips second slot" },
        { "Sparse Mask", "Conditionals", "struct \"1 0 0 1 0 0 1 0\" \"c4 d4 e4 f4 g4 a4 b4 c5\"",
          "A scale heard only through a 3-3-2 mask" },

        { "Sequential Slices", "Slices", "0 1 2 3 4 5 6 7", "Play slices 0-7 in order (use Slices mode)" },
        { "Shuffled Slices", "Slices", "0 3 1 6 2 7 4 5", "The slices in a fixed shuffled order" },
        { "Chopped Loop", "Slices", "0 1 [2 2] 3 0 1 [6 6] 7", "The loop with a few slices stuttered" },
        { "Glitch Slices", "Slices", "0*4 [3 3] 0 7?0.5 [0 4 2 6]", "Rapid-fire stutter with random and fast fills" },
        { "Slice Euclidean", "Slices", "0(3,8) 4(5,8,2)", "Two slices on interlocking Euclidean rhythms" },

        { "Full Toolkit", "Combined", "c3 [e3 g3]*2 <a3 b3>, c2(3,8)",
          "Groups, speed-ups and alternation over a Euclidean bass" },
        { "Evolving Arp", "Combined", "every 3 (rev) \"c4 <e4 eb4> g4 <b4 bb4 c5>\"",
          "Changing colours, reversed every third cycle" },
        { "Generative Bass", "Combined", "c3@2 <g3|e3|eb3> [c3 c3]?0.5 <f3 g3>",
          "Elongation + random pick + probability + alternation" },
        { "Phasing Canon", "Combined", "off 0.25 \"{c4 e4 g4 b4 d5}%8\"", "A polymetric line chasing its own echo" },
        { "Polymetric Degrade", "Combined", "degrade \"{c4 e4 g4 b4 d5}%8\"",
          "Polymetric pattern with random note dropout" },
        { "Masked Chord Cycle", "Combined", "struct \"1 0 1 1\" \"<c4 a3 f3 g3>!4\"",
          "A new chord root each cycle, heard through a 1 0 1 1 mask" },
    };
}
}

// The vector is not changed after it is built, so callers may keep the reference, or a pointer or
// index into it, while the program runs, and may read it from several threads without a lock. Bind
// the result with const auto&; a plain auto copies the whole table. An index is stable within a
// run but is no lasting id: a row inserted in the middle shifts those after it, so 7, today the
// first of the Rhythms, would name another snippet if one more melody were added.
const std::vector<LiveCodeSnippet>& getLiveCodeSnippets()
{
    // Being local to the function, the table is not built at program start but on first use, so
    // static initialisers in other source files may call this without depending on the order in
    // which files are initialised. A thread that arrives while another is still building waits
    // here until the vector is complete. If building throws, for example for want of memory, the
    // static counts as not yet built and the next call tries again. The rows are copied out of the
    // initialiser list into the vector, a cost paid once.
    static const auto library = buildLibrary(); // thread-safe static initialisation
    // After the first call the function does no more than pass the static's guard and return, so
    // it can be called wherever the list is needed without caching the result. The const reference
    // keeps callers from editing rows that everyone shares; a caller that wants to sort or filter
    // has to work on its own copy. The table is destroyed with the other statics at exit, so code
    // running in later static destructors must not use it.
    return library;
}

} // namespace kalvo
