#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace kalvo::mininotation
{

struct PatternEvent;

/** One node of a parsed mini-notation tree.

    Nodes are made by the construction helpers below, always as shared pointers.
    The parser fills them while it builds; once a tree is returned it is never
    changed, so any number of threads may read (query) it at once. Parents hold
    their children as pointers to const: a node may be shared by several parents
    (a step repeated with "!" is the same node several times, and the transformed
    child of a conditional node wraps its untransformed child).
*/
struct PatternNode
{
    using Ptr = std::shared_ptr<const PatternNode>;
    using MutablePtr = std::shared_ptr<PatternNode>;
    using List = std::vector<Ptr>;

    /** The kind codes; shared with the query, so the numbers never change. */
    enum Kind : int
    {
        Note = 0, // one event at the start of its span
        Silence = 1,
        Sequence = 2, // children one after another
        Group = 3, // played like Sequence: brackets, one-layer braces, "." groups
        FastStep = 4, // "*": the child repeated within the span
        SlowStep = 5, // "/" and "slow": the child stretched over several spans
        Alternation = 6, // "<...>": one child per cycle, in turn
        Stack = 7, // layers over the same span
        Euclid = 8, // "(pulses, steps, rotation)"
        Maybe = 9, // "?": the child kept with a probability
        Choice = 10, // "|": one child picked at random
        Weight = 11, // "@" and "_": a relative length for the parent
        Fast = 12, // "fast"
        Reverse = 13, // "rev"
        Offset = 14, // "off": the child plus a later copy
        Degrade = 15, // "degrade", "degradeBy"
        Every = 16, // "every": the transformed child every count-th cycle
        Signal = 17, // "sine", "saw", "square", "tri", "rand", "perlin"
        Polymeter = 18, // "{...}%n"
        Sometimes = 19, // "sometimesBy"
        WhenMod = 20, // "whenmod"
        Struct = 21, // "struct": value events where the structure has a note
        numKinds = 22
    };

    enum SignalType : int
    {
        sine = 0,
        saw = 1,
        square = 2,
        tri = 3,
        rand = 4,
        perlin = 5
    };

    /** The argument slots: A holds the factor pattern of FastStep and SlowStep,
        the weight pattern of Weight and the steps pattern of Polymeter; Euclid
        uses A, B and C for pulses, steps and rotation. */
    static constexpr int slotA = 0, slotB = 1, slotC = 2;

    int kind = Silence;
    int pitch = 60; // MIDI note as written, 0..127
    float velocity = 0.8f;
    float gate = 0.9f; // the share of its span that a note sounds
    bool velocitySet = false;
    bool gateSet = false;
    int count = 1; // whole-number factor of FastStep and SlowStep; the period of Every
    double value = 0.0; // a Note's number as written (the pitch for a note name)
    float probability = 1.0f; // of Maybe and Sometimes
    float weight = 1.0f;
    float amount = 0.0f; // factor of FastStep, SlowStep and Fast; offset of Offset; amount of Degrade
    int euclidPulses = 0, euclidSteps = 0, euclidRotation = 0;
    int polymeterSteps = 0; // steps per cycle; 0 means the first layer's step count
    std::array<Ptr, 3> argPatterns;
    int sourceStart = -1; // character range in the parsed text, for the editor
    int sourceEnd = 0;
    juce::String transform; // of Every, Sometimes and WhenMod: "rev", "fast 2", ...
    int modulus = 0, threshold = 0; // of WhenMod
    int signalType = sine;
    float floatValue = 0.0f; // the value of a decimal literal
    List children;

    /** The longest chain of nodes below and including this one (argument
        patterns count); the helpers keep it, the parser limits it. */
    int depth = 1;
    /** Whether any child is a Weight node (kept by addChild, read by the query). */
    bool hasWeightChild = false;

    //==============================================================================
    // Construction helpers. They store what they are given; the clamps that the
    // syntax implies are the parser's, except the Degrade amount (0..1).
    static MutablePtr makeNote (int pitch, float velocity);
    static MutablePtr makeSilence();
    static MutablePtr makeSequence (List steps);
    static MutablePtr makeGroup (List steps);
    static MutablePtr makeAlternation (List steps);
    static MutablePtr makeStack (List layers);
    static MutablePtr makeChoice (List options);
    static MutablePtr makeFastStepByCount (Ptr child, int count);
    /** amount = factor; count = the factor truncated when it is 2 or more, else 1. */
    static MutablePtr makeFastStepByFactor (Ptr child, float factor);
    static MutablePtr makeSlowStepByCount (Ptr child, int count);
    static MutablePtr makeSlowStepByFactor (Ptr child, float factor);
    static MutablePtr makeEuclid (Ptr child, int pulses, int steps, int rotation);
    static MutablePtr makeMaybe (Ptr child, float probability);
    static MutablePtr makeWeight (Ptr child, float weight);
    static MutablePtr makeFast (Ptr child, float factor);
    static MutablePtr makeReverse (Ptr child);
    static MutablePtr makeOffset (Ptr child, float offset);
    static MutablePtr makeDegrade (Ptr child, float amount);
    static MutablePtr makeEvery (Ptr child, int count, const juce::String& spec);
    static MutablePtr makeSignal (int signalType);
    /** Every step list becomes a new Sequence child, in order. */
    static MutablePtr makePolymeter (const std::vector<List>& layers, int steps);
    static MutablePtr makeSometimes (Ptr child, float probability, const juce::String& spec);
    static MutablePtr makeWhenMod (Ptr child, int modulus, int threshold, const juce::String& spec);
    static MutablePtr makeStruct (Ptr structure, Ptr values);

    /** Sets an argument slot and keeps depth up to date. */
    void setArgPattern (int slot, Ptr pattern);
    /** Appends a child and keeps depth and hasWeightChild up to date. */
    void addChild (Ptr child);

    //==============================================================================
    /** The transformed version of an Every, Sometimes or WhenMod node: its second
        child, or, when it has none, one built from transform and the first child
        (null without children). */
    Ptr transformedChild() const;

    /** The pattern's control value at a time in beats: continuous signals at
        their true phase, other patterns through their nearest event of the cycle.
        0 when the cycle length is not above 0. The cycle index seeds randomness. */
    float signalValueAt (double cycleLength, double time, int cycle) const;
    /** The same, querying into scratch (cleared first) so that a caller sampling
        every tick reuses one list. */
    float signalValueAt (double cycleLength, double time, int cycle, std::vector<PatternEvent>& scratch) const;

    /** How many steps the pattern plays per cycle (an estimate for the editor). */
    int countSteps() const;
};

/** The transformed copy of a node from a transform spec ("rev", "fast 2",
    "degradeBy 0.3", "slow 2", "off 0.25"); any other word gives the node itself. */
PatternNode::Ptr applyTransform (const juce::String& spec, PatternNode::Ptr node);

/** The same as PatternNode::countSteps. */
int countSteps (const PatternNode& node);

} // namespace kalvo::mininotation
