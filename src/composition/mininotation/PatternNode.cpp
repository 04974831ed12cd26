/*
 * Builds the nodes of a pattern tree and wraps finished nodes in named transforms. Every factory
 * starts from makeKind and fills in just the fields its kind needs, so the others keep the
 * defaults of PatternNode. Children are attached through addChild, which also updates the parent's
 * depth and weight flag. Trees must therefore grow from the leaves up: a parent reads a child's
 * depth once, when the child is added. transformedChild hands the stored spec to applyTransform,
 * which puts a new wrapper around the child.
 */
#include "composition/mininotation/PatternNode.h"

#include "composition/mininotation/SafeNumbers.h"

namespace kalvo::mininotation
{

namespace
{
PatternNode::MutablePtr makeKind (int kind)
{
    auto node = std::make_shared<PatternNode>();
    node->kind = kind;
    return node;
}

PatternNode::MutablePtr makeList (int kind, PatternNode::List children)
{
    // Going through addChild, rather than assigning the whole list, keeps depth and hasWeightChild
    // right. An empty list gives a node with no children.
    auto node = makeKind (kind);

    for (auto& child : children)
        node->addChild (std::move (child));

    return node;
}

PatternNode::MutablePtr makeWrapper (int kind, PatternNode::Ptr child)
{
    auto node = makeKind (kind);
    // A null child still takes a slot, so a wrapper has exactly one entry in children at this
    // point.
    node->addChild (std::move (child));
    return node;
}

// Whole-number form of a factor, never below 1 for small or fractional input: 3.7 gives 3, while
// 1.5, 0.25 and negative factors give 1.
int countForFactor (float factor) { return factor >= 2.0f ? safe::truncateToInt (factor) : 1; }
}

//==============================================================================
PatternNode::MutablePtr PatternNode::makeNote (int notePitch, float noteVelocity)
{
    auto node = makeKind (Note);
    node->pitch = notePitch;
    node->value = notePitch;
    node->velocity = noteVelocity;
    return node;
}

PatternNode::MutablePtr PatternNode::makeSilence() { return makeKind (Silence); }
PatternNode::MutablePtr PatternNode::makeSequence (List steps) { return makeList (Sequence, std::move (steps)); }
PatternNode::MutablePtr PatternNode::makeGroup (List steps) { return makeList (Group, std::move (steps)); }
PatternNode::MutablePtr PatternNode::makeAlternation (List steps) { return makeList (Alternation, std::move (steps)); }
PatternNode::MutablePtr PatternNode::makeStack (List layers) { return makeList (Stack, std::move (layers)); }
PatternNode::MutablePtr PatternNode::makeChoice (List options) { return makeList (Choice, std::move (options)); }

PatternNode::MutablePtr PatternNode::makeFastStepByCount (Ptr child, int factorCount)
{
    auto node = makeWrapper (FastStep, std::move (child));
    // Only count is set here; amount keeps its default, unlike in makeFastStepByFactor.
    node->count = factorCount;
    return node;
}

PatternNode::MutablePtr PatternNode::makeFastStepByFactor (Ptr child, float factor)
{
    auto node = makeWrapper (FastStep, std::move (child));
    // The exact factor goes into amount and its truncated form into count, so 2.5 is stored as
    // amount 2.5 and count 2.
    node->amount = factor;
    node->count = countForFactor (factor);
    return node;
}

PatternNode::MutablePtr PatternNode::makeSlowStepByCount (Ptr child, int factorCount)
{
    auto node = makeWrapper (SlowStep, std::move (child));
    node->count = factorCount;
    return node;
}

PatternNode::MutablePtr PatternNode::makeSlowStepByFactor (Ptr child, float factor)
{
    auto node = makeWrapper (SlowStep, std::move (child));
    node->amount = factor;
    node->count = countForFactor (factor);
    return node;
}

PatternNode::MutablePtr PatternNode::makeEuclid (Ptr child, int pulses, int steps, int rotation)
{
    auto node = makeWrapper (Euclid, std::move (child));
    node->euclidPulses = pulses;
    node->euclidSteps = steps;
    node->euclidRotation = rotation;
    return node;
}

PatternNode::MutablePtr PatternNode::makeMaybe (Ptr child, float keepProbability)
{
    auto node = makeWrapper (Maybe, std::move (child));
    // This is the chance to keep the child, the opposite sense of the drop amount in makeDegrade,
    // and it is stored without clamping.
    node->probability = keepProbability;
    return node;
}

PatternNode::MutablePtr PatternNode::makeWeight (Ptr child, float stepWeight)
{
    auto node = makeWrapper (Weight, std::move (child));
    node->weight = stepWeight;
    return node;
}

PatternNode::MutablePtr PatternNode::makeFast (Ptr child, float factor)
{
    auto node = makeWrapper (Fast, std::move (child));
    node->amount = factor;
    return node;
}

PatternNode::MutablePtr PatternNode::makeReverse (Ptr child) { return makeWrapper (Reverse, std::move (child)); }

PatternNode::MutablePtr PatternNode::makeOffset (Ptr child, float offset)
{
    auto node = makeWrapper (Offset, std::move (child));
    node->amount = offset;
    return node;
}

PatternNode::MutablePtr PatternNode::makeDegrade (Ptr child, float dropAmount)
{
    auto node = makeWrapper (Degrade, std::move (child));
    // Clamped because the number can come straight from a transform spec: "degrade 3" is stored as
    // 1.
    node->amount = juce::jlimit (0.0f, 1.0f, dropAmount);
    return node;
}

PatternNode::MutablePtr PatternNode::makeEvery (Ptr child, int period, const juce::String& spec)
{
    auto node = makeWrapper (Every, std::move (child));
    node->count = period;
    node->transform = spec;
    return node;
}

PatternNode::MutablePtr PatternNode::makeSignal (int type)
{
    auto node = makeKind (Signal);
    node->signalType = type;
    return node;
}

PatternNode::MutablePtr PatternNode::makePolymeter (const std::vector<List>& layers, int steps)
{
    auto node = makeKind (Polymeter);
    node->polymeterSteps = steps;

    // Each layer becomes one Sequence child, even an empty one, so child indices match layer
    // indices. The layer lists are copied, but the copies point to the same step nodes.
    for (const auto& layer : layers)
        node->addChild (makeSequence (layer));

    return node;
}

PatternNode::MutablePtr PatternNode::makeSometimes (Ptr child, float chance, const juce::String& spec)
{
    auto node = makeWrapper (Sometimes, std::move (child));
    node->probability = chance;
    node->transform = spec;
    return node;
}

PatternNode::MutablePtr PatternNode::makeWhenMod (Ptr child, int period, int minimum, const juce::String& spec)
{
    auto node = makeWrapper (WhenMod, std::move (child));
    node->modulus = period;
    node->threshold = minimum;
    node->transform = spec;
    return node;
}

PatternNode::MutablePtr PatternNode::makeStruct (Ptr structure, Ptr values)
{
    auto node = makeKind (Struct);
    // The order is fixed: child 0 is the structure and child 1 the values.
    node->addChild (std::move (structure));
    node->addChild (std::move (values));
    return node;
}

//==============================================================================
void PatternNode::setArgPattern (int slot, Ptr pattern)
{
    // Argument patterns count towards depth just as children do. Depth only grows: replacing or
    // clearing a slot later doesn't lower it.
    if (pattern != nullptr)
        depth = std::max (depth, pattern->depth + 1);

    // The slot must be a valid index into argPatterns; a negative one would turn into a huge index
    // in the cast.
    argPatterns[(size_t) slot] = std::move (pattern);
}

void PatternNode::addChild (Ptr child)
{
    if (child != nullptr)
    {
        // Must run before the move below, which empties child. Leaves added to a fresh node raise
        // its depth to one more than theirs, and the deepest child decides.
        depth = std::max (depth, child->depth + 1);
        hasWeightChild = hasWeightChild || child->kind == Weight;
    }

    // A null child is stored too, so later children keep their positions; it just doesn't affect
    // depth or the weight flag.
    children.push_back (std::move (child));
}

PatternNode::Ptr PatternNode::transformedChild() const
{
    // A second child takes precedence over the spec and is returned as it is.
    if (children.size() >= 2)
        return children[1];

    if (children.empty())
        return nullptr;

    // A known transform name yields a new wrapper on each call, around the same shared child, so
    // the stored tree doesn't change.
    return applyTransform (transform, children[0]);
}

//==============================================================================
PatternNode::Ptr applyTransform (const juce::String& spec, PatternNode::Ptr node)
{
    // A spec is a name, optionally followed by a space and a number, as in "fast 3". Without a
    // space the whole text is the name.
    const auto name = spec.upToFirstOccurrenceOf (" ", false, false);
    const auto hasNumber = spec.containsChar (' ');
    // Text that isn't a number reads as 0, yet hasNumber stays true. "degrade x" thus drops with
    // amount 0 instead of the default 0.5.
    auto number =
        hasNumber ? (double) safe::toFloat (spec.fromFirstOccurrenceOf (" ", false, false).getDoubleValue()) : 0.0;

    // Zero and negative factors fall back to 2, as does a missing number: "fast", "fast 0" and
    // "fast -1" all double the factor's neutral value of 1.
    const auto factorOr2 = [&] { return (float) (hasNumber && number > 0.0 ? number : 2.0); };

    if (name == "rev")
        return PatternNode::makeReverse (std::move (node));

    if (name == "degrade" || name == "degradeBy")
        return PatternNode::makeDegrade (std::move (node), (float) (hasNumber ? number : 0.5));

    if (name == "fast")
        return PatternNode::makeFast (std::move (node), factorOr2());

    // Unlike "fast", which stores the factor in amount alone, this also sets count: "slow 2.5"
    // gives amount 2.5 and count 2.
    if (name == "slow")
        return PatternNode::makeSlowStepByFactor (std::move (node), factorOr2());

    // The offset isn't limited to positive values, so "off -0.25" keeps its sign.
    if (name == "off")
        return PatternNode::makeOffset (std::move (node), (float) (hasNumber ? number : 0.125));

    // An unknown or empty name returns the node unwrapped. It is still intact here, since each
    // move above sits in a branch that returns.
    return node;
}

} // namespace kalvo::mininotation
