/*
 * Turns a pattern tree into timed events for a window of time. queryEvents moves the window into
 * the cycle's own time, lets an Evaluator walk the tree, and moves the new events back. Each node
 * gets a span, a half-open window and a context of cycle and seed; nodes that change time hand
 * altered spans and cycles to their children, and Note and Signal nodes append events. The whole
 * walk draws on one visit count and one event count. Chance is a hash of seed and time, so
 * repeated or overlapping queries agree on what plays.
 */
#include "composition/mininotation/PatternQuery.h"

#include "composition/mininotation/SafeNumbers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kalvo::mininotation
{

namespace
{
using Events = std::vector<PatternEvent>;

// A slow factor arrives as its reciprocal and is inverted again, so a whole number may come back
// slightly off; 2.9999999999 still counts as 3.
constexpr double nearlyIntegerTolerance = 1.0e-9;
// Pieces of a patterned span shorter than this are dropped as rounding residue or duplicate cuts.
constexpr double pieceTolerance = 1.0e-9;
constexpr double minArgumentFactor = 1.0 / 64.0, maxArgumentFactor = 64.0;
constexpr double minStepWeight = 0.1, maxStepWeight = 64.0;
constexpr int maxArgumentPolymeterSteps = 128;
constexpr float signalGate = 0.9f;

bool isNearlyInteger (double x) { return std::abs (x - std::round (x)) < nearlyIntegerTolerance; }

/** The span an event was given: its duration before the gate shortened it. */
double fullLength (const PatternEvent& e) { return e.gate > 0.0f ? e.duration / e.gate : e.duration; }

/** Indices i in [0, n) whose spans start + i * step (each step long) may meet
    [from, to); one index of margin each side, so rounding never loses a span. */
std::pair<std::int64_t, std::int64_t> indicesMeeting (double start, double step, double from, double to, std::int64_t n)
{
    // A zero or NaN step can't be divided by, so all indices are returned and the query's own
    // window test decides.
    if (! (step > 0.0))
        return { 0, n };

    // With start 0, step 1 and window [1, 2) this gives 0 and 3, so indices 0 to 2 are tried; the
    // query discards the spans that miss the window.
    const auto lo = std::floor ((from - start) / step) - 1.0;
    const auto hi = std::ceil ((to - start) / step) + 1.0;
    const auto limit = (double) n;
    // Clamping happens while the numbers are still doubles, because converting one outside the
    // 64-bit range is undefined. NaN widens the range to its full extent.
    return { (std::int64_t) juce::jlimit (0.0, limit, std::isnan (lo) ? 0.0 : lo),
             (std::int64_t) juce::jlimit (0.0, limit, std::isnan (hi) ? limit : hi) };
}

/** The lists a patterned-argument node works with. Kept per thread and per
    nesting level, so a query on the clock thread reuses their capacity and
    allocates only when a pattern asks for more than before. */
struct ArgumentScratch
{
    std::array<Events, 3> events;
    std::vector<double> boundaries;
};

ArgumentScratch& argumentScratch (int level)
{
    // The lists sit behind unique_ptr so that their addresses stay put when the pool grows: an
    // outer level still holds references to its own lists while a deeper one is added.
    thread_local std::vector<std::unique_ptr<ArgumentScratch>> pool;

    while ((int) pool.size() <= level)
        pool.push_back (std::make_unique<ArgumentScratch>());

    auto& scratch = *pool[(size_t) level];

    // clear keeps the capacity, which is what makes reuse free of allocation.
    for (auto& list : scratch.events)
        list.clear();

    scratch.boundaries.clear();
    return scratch;
}

//==============================================================================
/** One query: the tree walk with its visit and event budget. */
class Evaluator
{
public:
    Evaluator (std::int64_t visits, std::int64_t events) : visitsLeft (visits), eventsLeft (events) {}

    // Some steps charge many visits at once and can push the counter below zero. The clamp keeps
    // the caller from being billed for more than it handed over.
    std::int64_t getVisitsLeft() const noexcept { return std::max<std::int64_t> (visitsLeft, 0); }
    std::int64_t getEventsLeft() const noexcept { return eventsLeft; }

    void query (const PatternNode& node, double start, double length, double from, double to, QueryContext context,
                Events& out)
    {
        // Once the events run out nothing more can be appended: the walk ends there.
        if (visitsLeft <= 0 || eventsLeft <= 0)
            return;

        // Charged before the window test, so spans that miss the window also use up budget.
        --visitsLeft;

        // Spans and windows are half-open: a span that ends exactly at from, or starts exactly at
        // to, is skipped.
        if (start >= to || from >= start + length || node.kind < 0 || node.kind >= PatternNode::numKinds)
            return;

        const auto* child = node.children.empty() ? nullptr : node.children[0].get();
        // Dereferences child without a test, so a case must check child for null before it uses
        // this.
        const auto queryChild = [&] (double s, double l, double f, double t, QueryContext c)
        { query (*child, s, l, f, t, c, out); };

        switch (node.kind)
        {
            case PatternNode::Note:
                // The onset decides, not the overlap: a note starting at 1 belongs to window [1,
                // 2) and not to [0, 1), so adjoining windows play it once. Its full duration is
                // reported even when it runs past the window.
                if (from <= start && start < to)
                    append (out, { start, length * node.gate, node.pitch, node.velocity, node.gate, node.velocitySet,
                                   node.gateSet, node.floatValue, node.value });
                break;

            case PatternNode::Silence: break;

            case PatternNode::Sequence:
            case PatternNode::Group: sequence (node, start, length, from, to, context, out); break;

            case PatternNode::FastStep:
            case PatternNode::SlowStep:
            {
                if (child == nullptr)
                    break;

                const auto fast = node.kind == PatternNode::FastStep;

                if (node.argPatterns[PatternNode::slotA] != nullptr)
                {
                    // The defaults don't matter here, since the one slot in use is known to have a
                    // pattern.
                    patternedArguments (node, 1, { 0, 0, 0 }, start, length, from, to, context, out);
                    break;
                }

                // A positive amount takes precedence over the whole-number count.
                const auto factor = node.amount > 0.0f ? (double) node.amount : (double) node.count;

                // Slowing by 3 is scaling by 1/3, so one helper serves both kinds. The test also
                // keeps zero out of the division.
                if (factor > 0.0)
                    scaled (start, length, from, to, context, fast ? factor : 1.0 / factor, queryChild);
                break;
            }

            case PatternNode::Alternation: alternation (node, start, length, from, to, context, out); break;

            case PatternNode::Stack:
                // Layers share span, cycle and seed, so events come out layer by layer and not in
                // time order.
                for (const auto& layer : node.children)
                    if (layer != nullptr)
                        query (*layer, start, length, from, to, context, out);
                break;

            case PatternNode::Euclid:
                if (child == nullptr)
                    break;

                if (node.argPatterns[0] != nullptr || node.argPatterns[1] != nullptr || node.argPatterns[2] != nullptr)
                    patternedArguments (node, 3, { node.euclidPulses, node.euclidSteps, node.euclidRotation }, start,
                                        length, from, to, context, out);
                else
                    euclid (*child, node.euclidPulses, node.euclidSteps, node.euclidRotation, start, length, from, to,
                            context, out);
                break;

            case PatternNode::Maybe:
                // The chance value is below 1, so probability 1 keeps the child every time and 0
                // drops it every time. The draw depends on seed and start alone: two Maybe nodes
                // with the same start and probability in one cycle agree.
                if (child != nullptr && chanceValue (context.seed, start) < node.probability)
                    queryChild (start, length, from, to, context);
                break;

            case PatternNode::Choice:
                if (! node.children.empty())
                {
                    // Hashing the start makes the pick independent of the window, so a step read
                    // in two halves keeps the same option.
                    const auto index = chanceHash (context.seed, start) % (std::uint32_t) node.children.size();

                    if (const auto& picked = node.children[index]; picked != nullptr)
                        query (*picked, start, length, from, to, context, out);
                }
                break;

            case PatternNode::Weight:
                // Reached when a Weight node is queried directly; weightedSequence unwraps its
                // steps first. Here the weight changes nothing.
                if (child != nullptr)
                    queryChild (start, length, from, to, context);
                break;

            case PatternNode::Fast:
                if (child != nullptr && node.amount > 0.0f)
                    scaled (start, length, from, to, context, node.amount, queryChild);
                break;

            case PatternNode::Reverse:
                if (child != nullptr)
                    reverse (*child, start, length, from, to, context, out);
                break;

            case PatternNode::Offset:
                if (child != nullptr)
                {
                    queryChild (start, length, from, to, context);
                    // The shift is a share of the span: length 4 and amount 0.25 put the copy 1
                    // later. Chance nodes inside the copy draw afresh, because their starts
                    // differ.
                    queryChild (start + (double) node.amount * length, length, from, to, context);
                }
                break;

            case PatternNode::Degrade:
                if (child != nullptr)
                {
                    // Events before this index belong to earlier siblings or the caller and must
                    // not be thinned.
                    const auto before = out.size();
                    queryChild (start, length, from, to, context);
                    // Notes of a chord share a start and so stay or go together. Dropped events
                    // are not given back to the event budget.
                    keepWhere (out, before,
                               [&] (const PatternEvent& e)
                               { return ! (chanceValue (context.seed, e.start) < node.amount); });
                }
                break;

            case PatternNode::Every:
                // With count 4, cycles 0, 4 and 8 play the transformed child. The count is checked
                // first because it is the divisor.
                if (child != nullptr && node.count >= 1)
                    conditional (node, safe::floorMod (context.cycle, node.count) == 0, start, length, from, to,
                                 context, out);
                break;

            case PatternNode::Signal:
                if (from <= start && start < to)
                {
                    const auto v = signalWave (node.signalType, start / length, context.seed);
                    // The wave's 0..1 range maps to MIDI notes by truncation, so 0.5 becomes 63.
                    // The unrounded value travels along in the event.
                    const auto note = juce::jlimit (0, 127, safe::truncateToInt (v * 127.0f));
                    append (out, { start, length * signalGate, note, v, signalGate, false, false, v, v });
                }
                break;

            case PatternNode::Polymeter:
                if (node.children.empty())
                    break;

                // The steps come from the argument pattern if there is one, then from a fixed
                // number of at least 1, then from the length of the first layer. Zero steps play
                // nothing.
                if (node.argPatterns[PatternNode::slotA] != nullptr)
                    patternedArguments (node, 1, { 0, 0, 0 }, start, length, from, to, context, out);
                else
                    polymeter (node,
                               node.polymeterSteps >= 1      ? node.polymeterSteps
                               : node.children[0] != nullptr ? (int) node.children[0]->children.size()
                                                             : 0,
                               start, length, from, to, context, out);
                break;

            case PatternNode::Sometimes:
                // Drawn at time 0 and not at the start, so the decision holds for the whole cycle
                // wherever the node stands, and Sometimes nodes sharing a seed compare the same
                // draw.
                if (child != nullptr)
                    conditional (node, chanceValue (context.seed, 0.0) < node.probability, start, length, from, to,
                                 context, out);
                break;

            case PatternNode::WhenMod:
                // Modulus 8 with threshold 6 transforms cycles 6 and 7 of each eight.
                if (child != nullptr && node.modulus >= 1)
                    conditional (node, safe::floorMod (context.cycle, node.modulus) >= node.threshold, start, length,
                                 from, to, context, out);
                break;

            case PatternNode::Struct: structure (node, start, length, from, to, context, out); break;

            default: break;
        }
    }

private:
    // Event lists grow only through here, including the scratch lists of argument patterns, so the
    // event budget covers those as well.
    void append (Events& out, const PatternEvent& event)
    {
        if (eventsLeft <= 0)
            return;

        --eventsLeft;
        out.push_back (event);
    }

    /** Keeps, in order, the events from index first on that pass the test. */
    template <typename Test>
    static void keepWhere (Events& out, size_t first, Test&& test)
    {
        // The write position can't pass the read position, so compacting in place loses nothing.
        // The test runs before the copy and may change the event, which reverse relies on.
        auto write = first;

        for (auto read = first; read < out.size(); ++read)
            if (test (out[read]))
                out[write++] = out[read];

        out.resize (write);
    }

    //==============================================================================
    void sequence (const PatternNode& node, double start, double length, double from, double to, QueryContext context,
                   Events& out)
    {
        const auto& steps = node.children;
        const auto n = (std::int64_t) steps.size();

        if (n == 0)
            return;

        if (node.hasWeightChild)
        {
            weightedSequence (steps, start, length, from, to, context, out);
            return;
        }

        // Only steps near the window are visited, which keeps a short window over a long sequence
        // cheap.
        const auto [first, last] = indicesMeeting (start, length / (double) n, from, to, n);

        // Positions are computed from the index and not by repeated addition, so rounding errors
        // don't build up. The steps keep the parent's cycle number.
        for (auto i = first; i < last && visitsLeft > 0; ++i)
            if (const auto& step = steps[(size_t) i]; step != nullptr)
                query (*step, start + (double) i * length / (double) n, length / (double) n, from, to, context, out);
    }

    void weightedSequence (const PatternNode::List& steps, double start, double length, double from, double to,
                           QueryContext context, Events& out)
    {
        visitsLeft -= (std::int64_t) steps.size(); // every step is weighed, whatever the window
        auto total = 0.0;

        for (const auto& step : steps)
            total += stepWeight (step.get(), start, length, context, out);

        // Guards the division below when all weights are zero.
        if (total <= 0.0)
            total = 1.0;

        auto acc = 0.0;

        for (const auto& step : steps)
        {
            if (visitsLeft <= 0)
                return;

            // The weight is read a second time instead of being stored, which needs no extra list
            // but costs a weight pattern's visits twice. Weights 3 and 1 over length 4 give spans
            // of 3 and 1.
            const auto w = stepWeight (step.get(), start, length, context, out) / total;
            // A Weight step is replaced by its child. One without a child is queried as it is and
            // plays nothing, yet still takes up its share of the time, as does a null step.
            const auto* played = step != nullptr && step->kind == PatternNode::Weight && ! step->children.empty()
                                     ? step->children[0].get()
                                     : step.get();

            if (played != nullptr)
                query (*played, start + acc * length, w * length, from, to, context, out);

            acc += w;
        }
    }

    /** A step's relative length; a weight pattern is read for the span, using the
        end of out as scratch space. */
    double stepWeight (const PatternNode* step, double start, double length, QueryContext context, Events& out)
    {
        if (step == nullptr || step->kind != PatternNode::Weight)
            return 1.0;

        const auto& pattern = step->argPatterns[PatternNode::slotA];

        if (pattern == nullptr)
            return step->weight;

        const auto before = out.size();
        // Reads the whole span and not the window asked for; otherwise the step positions would
        // shift with the window.
        query (*pattern, start, length, start, start + length, context, out);

        auto result = 1.0;

        if (out.size() > before)
        {
            // List order isn't time order when the weight pattern has layers, so the earliest
            // start is searched for. A pattern with no event leaves the weight at 1.
            const auto earliest =
                std::min_element (out.begin() + (std::ptrdiff_t) before, out.end(),
                                  [] (const PatternEvent& a, const PatternEvent& b) { return a.start < b.start; });
            // The lower limit stops a written 0 or negative number from removing the step or
            // turning the total negative.
            result = juce::jlimit (minStepWeight, maxStepWeight, earliest->value);
        }

        // Removes the scratch events, so the caller sees out as it was before.
        out.resize (before);
        return result;
    }

    void alternation (const PatternNode& node, double start, double length, double from, double to,
                      QueryContext context, Events& out)
    {
        const auto n = (std::int64_t) node.children.size();

        if (n == 0)
            return;

        if (node.hasWeightChild)
        {
            auto sum = 0.0;
            visitsLeft -= n;

            for (const auto& c : node.children)
                sum += c != nullptr && c->kind == PatternNode::Weight ? (double) c->weight : 1.0;

            // The weights become whole cycles: weights 3 and 1 sum to 4, so the sequence is
            // stretched over four cycles, the first child holding three of them and the second
            // one.
            scaled (start, length, from, to, context, 1.0 / sum,
                    [&] (double s, double l, double f, double t, QueryContext c)
                    { weightedSequence (node.children, s, l, f, t, c, out); });
            return;
        }

        // With 3 children, cycle 7 picks child 1 and passes on cycle 2, so a nested alternation
        // advances once per turn and skips none of its children. The seed stays that of the outer
        // cycle, so chance still varies from cycle to cycle.
        if (const auto& picked = node.children[(size_t) safe::floorMod (context.cycle, n)]; picked != nullptr)
            query (*picked, start, length, from, to, { safe::floorDiv (context.cycle, n), context.seed }, out);
    }

    // Callers must have checked that the first child exists, as it is dereferenced here. A node
    // with an empty transform plays its plain child even when the condition holds.
    void conditional (const PatternNode& node, bool transformed, double start, double length, double from, double to,
                      QueryContext context, Events& out)
    {
        if (transformed && node.transform.isNotEmpty())
        {
            // Built here only for trees that lack it; it lives for this call.
            if (const auto variant = node.transformedChild(); variant != nullptr)
                query (*variant, start, length, from, to, context, out);

            return;
        }

        query (*node.children[0], start, length, from, to, context, out);
    }

    void reverse (const PatternNode& child, double start, double length, double from, double to, QueryContext context,
                  Events& out)
    {
        const auto before = out.size();
        // The child is read over its whole span, because an event that lands in the window comes
        // from the mirrored position, which may lie outside it.
        query (child, start, length, start, start + length, context, out);

        const auto end = start + length;
        keepWhere (out, before,
                   [&] (PatternEvent& e)
                   {
                       // In a span from 0 to 4, an event at 1 with full length 1 moves to 4 - 1 -
                       // 1 = 2. Using the length before the gate keeps mirrored notes on the step
                       // grid. The max holds back events whose length runs past the span's end.
                       e.start = std::max (start, end - (e.start - start) - fullLength (e));
                       return from <= e.start && e.start < to;
                   });
    }

    void structure (const PatternNode& node, double start, double length, double from, double to, QueryContext context,
                    Events& out)
    {
        if (node.children.size() < 2 || node.children[0] == nullptr || node.children[1] == nullptr)
            return;

        const auto structureStart = out.size();
        // Both children are read over the whole span: pairing goes by index, and a narrower window
        // would shift the partners.
        query (*node.children[0], start, length, start, start + length, context, out);
        const auto valuesStart = out.size();
        query (*node.children[1], start, length, start, start + length, context, out);

        // Structure and values pair by position; kept values move down over the
        // structure's events, which are read before they are overwritten.
        const auto pairs = std::min (valuesStart - structureStart, out.size() - valuesStart);
        auto write = structureStart;

        for (size_t i = 0; i < pairs; ++i)
        {
            const auto& value = out[valuesStart + i];

            // A structure event with note 0 suppresses its partner: notes 1, 0, 1 over three
            // values keep the first and third. A kept value retains its own time, and that time is
            // tested against the window.
            if (out[structureStart + i].note >= 1 && from <= value.start && value.start < to)
                out[write++] = value;
        }

        out.resize (write);
    }

    //==============================================================================
    /** Plays a child so that factor of its cycles fill each cycle of the span;
        queryChild (start, length, from, to, context) plays one child cycle. */
    template <typename QueryChild>
    void scaled (double start, double length, double from, double to, QueryContext context, double factor,
                 QueryChild&& queryChild)
    {
        // Both tests are negated so that NaN is refused as well.
        if (! (factor > 0.0) || ! (length > 0.0))
            return;

        // Bounds the repeat count and the stretch before they are rounded to integers.
        factor = juce::jlimit (1.0 / maxTimeScale, maxTimeScale, factor);

        // Whole factors get their own branch so that child spans are exact fractions of the span.
        if (factor >= 1.0 && isNearlyInteger (factor))
        {
            const auto n = (std::int64_t) std::llround (factor);
            const auto [first, last] = indicesMeeting (start, length / (double) n, from, to, n);

            // Child cycles are numbered on from the parent's: factor 3 in cycle 2 plays child
            // cycles 6, 7 and 8, so an alternation inside continues across cycles.
            for (auto i = first; i < last && visitsLeft > 0; ++i)
                queryChild (start + (double) i * length / (double) n, length / (double) n, from, to,
                            QueryContext { safe::wrappingMulAdd (n, context.cycle, i), context.seed });
            return;
        }

        // In the branches below a child cycle may reach beyond this span, so the window is cut to
        // the span to keep neighbouring cycles' events out.
        const auto lo = std::max (start, from);
        const auto hi = std::min (start + length, to);

        if (lo >= hi)
            return;

        if (factor < 1.0 && isNearlyInteger (1.0 / factor))
        {
            // Slowed by 4, cycle 6 gives child cycle 1 and offset 2: the child's span starts two
            // lengths earlier, lasts four, and its third quarter shows through the window.
            const auto h = (std::int64_t) std::llround (1.0 / factor);
            const auto m = safe::floorDiv (context.cycle, h);
            const auto within = (double) safe::floorMod (context.cycle, h);
            queryChild (start - within * length, (double) h * length, lo, hi, QueryContext { m, context.seed });
            return;
        }

        // Fractional factors count child cycles from cycle 0. With factor 1.5, length 1 and cycle
        // 1, child cycles 1 and 2 are played; cycle 1 began at -0.333, so its opening note isn't
        // heard again here.
        const auto f = (double) context.cycle;
        const auto first = safe::truncateToInt64 (std::floor (((lo - start) / length + f) * factor));
        const auto last = safe::truncateToInt64 (std::ceil (((hi - start) / length + f) * factor));

        for (auto i = first; i < last && visitsLeft > 0; ++i)
            queryChild (start + ((double) i / factor - f) * length, length / factor, lo, hi,
                        QueryContext { i, context.seed });
    }

    void polymeter (const PatternNode& node, int steps, double start, double length, double from, double to,
                    QueryContext context, Events& out)
    {
        if (steps < 1)
            return;

        const auto stepLength = length / steps;
        const auto [first, last] = indicesMeeting (start, stepLength, from, to, steps);

        for (auto i = first; i < last && visitsLeft > 0; ++i)
        {
            // Steps are numbered through all cycles, which lets layers of different lengths drift:
            // with 4 steps, cycle 1 and i = 2 give j = 6, and a layer of 3 plays its step 0 in its
            // own cycle 2.
            const auto j = safe::wrappingMulAdd (steps, context.cycle, i);
            // Charged per layer up front, because empty layers make no query and would otherwise
            // cost nothing.
            visitsLeft -= (std::int64_t) node.children.size();

            for (const auto& layer : node.children)
            {
                const auto m = layer != nullptr ? (std::int64_t) layer->children.size() : 0;

                if (m == 0)
                    continue;

                if (const auto& step = layer->children[(size_t) safe::floorMod (j, m)]; step != nullptr)
                    query (*step, start + (double) i * stepLength, stepLength, from, to,
                           { safe::floorDiv (j, m), context.seed }, out);
            }
        }
    }

    void euclid (const PatternNode& child, int hits, int steps, int rotation, double start, double length, double from,
                 double to, QueryContext context, Events& out)
    {
        // Zero hits is silence; negative hits go on, since euclidPattern reads them as the
        // inverted rhythm.
        if (steps <= 0 || hits == 0)
            return;

        const auto rhythm = euclidPattern (hits, steps, rotation);
        visitsLeft -= rhythm.length; // computing the rhythm is work like a visit per step

        if (rhythm.length == 0)
            return;

        const auto stepLength = length / rhythm.length;
        const auto [first, last] = indicesMeeting (start, stepLength, from, to, rhythm.length);

        // The child is squeezed whole into each hit step, with the cycle number unchanged.
        for (auto i = first; i < last && visitsLeft > 0; ++i)
            if (rhythm.isHit ((int) i))
                query (child, start + (double) i * stepLength, stepLength, from, to, context, out);
    }

    /** A node whose arguments come from patterns: the span is cut where an
        argument event starts or ends, and each piece plays with the values there. */
    void patternedArguments (const PatternNode& node, int numSlots, std::array<int, 3> defaults, double start,
                             double length, double from, double to, QueryContext context, Events& out)
    {
        const auto& child = node.children.front();
        const auto end = start + length;

        // Argument patterns may hold patterned nodes themselves: each level has its lists.
        const juce::ScopedValueSetter<int> deeper (argumentLevel, argumentLevel + 1);
        auto& scratch = argumentScratch (argumentLevel);
        auto& argumentEvents = scratch.events;
        auto& boundaries = scratch.boundaries;
        // The span's own ends are cuts as well, so stretches without argument events also form
        // pieces.
        boundaries.push_back (start);
        boundaries.push_back (end);

        for (int slot = 0; slot < numSlots; ++slot)
        {
            if (const auto& pattern = node.argPatterns[(size_t) slot]; pattern != nullptr)
            {
                // Read over the whole span so that the cuts don't depend on the window.
                query (*pattern, start, length, start, end, context, argumentEvents[(size_t) slot]);

                for (const auto& e : argumentEvents[(size_t) slot])
                {
                    // An argument event may reach outside the span, for instance one moved by an
                    // Offset, so its edges are clamped. The length before the gate makes a value
                    // last until its step ends.
                    boundaries.push_back (juce::jlimit (start, end, e.start));
                    boundaries.push_back (juce::jlimit (start, end, e.start + fullLength (e)));
                }
            }
        }

        // Duplicates are left in: two equal steps over 0 to 4 give 0, 0, 2, 2, 4, 4, and the empty
        // pieces are skipped below.
        std::sort (boundaries.begin(), boundaries.end());

        for (size_t k = 0; k + 1 < boundaries.size() && visitsLeft > 0; ++k)
        {
            const auto g = boundaries[k], h = boundaries[k + 1];

            if (h - g < pieceTolerance)
                continue;

            // The piece narrows only the window; the child is still laid out over the full span.
            // With factors 2 then 4 over a span of 4, the first half gives an onset at 0 and the
            // second half onsets at 2 and 3.
            const auto pieceFrom = std::max (g, from), pieceTo = std::min (h, to);

            if (pieceFrom >= pieceTo)
                continue;

            std::array<double, 3> values {};
            auto playable = true;

            for (int slot = 0; slot < numSlots && playable; ++slot)
            {
                if (node.argPatterns[(size_t) slot] == nullptr)
                {
                    values[(size_t) slot] = defaults[(size_t) slot];
                    continue;
                }

                const auto& events = argumentEvents[(size_t) slot];
                visitsLeft -= (std::int64_t) events.size(); // the scan is work like any visit
                // Stays false when no event covers the piece: a rest in an argument pattern
                // silences the node for that stretch.
                playable = false;

                // Searched from the back, so of several events covering the piece the one appended
                // last supplies the value.
                for (auto e = events.rbegin(); e != events.rend(); ++e)
                {
                    // The tolerance lets an event that starts at the cut match despite rounding,
                    // and keeps out one that ends there.
                    if (e->start <= g + pieceTolerance && e->start + fullLength (*e) - pieceTolerance > g)
                    {
                        values[(size_t) slot] = e->value;
                        playable = true;
                        break;
                    }
                }
            }

            if (! playable || child == nullptr)
                continue;

            const auto queryChild = [&] (double s, double l, double f, double t, QueryContext c)
            { query (*child, s, l, f, t, c, out); };

            switch (node.kind)
            {
                case PatternNode::FastStep:
                case PatternNode::SlowStep:
                {
                    // Zero or negative factors silence the piece, while positive ones are pulled
                    // into the allowed range.
                    if (values[0] <= 0.0)
                        break;

                    const auto factor = juce::jlimit (minArgumentFactor, maxArgumentFactor, values[0]);
                    scaled (start, length, pieceFrom, pieceTo, context,
                            node.kind == PatternNode::FastStep ? factor : 1.0 / factor, queryChild);
                    break;
                }

                case PatternNode::Euclid:
                    // Negative step counts become 0, which is silent. Negative hits pass through
                    // and invert the rhythm.
                    euclid (*child, safe::roundToInt (values[0]),
                            juce::jlimit (0, EuclidRhythm::maxSteps, safe::roundToInt (values[1])),
                            safe::roundToInt (values[2]), start, length, pieceFrom, pieceTo, context, out);
                    break;

                case PatternNode::Polymeter:
                    polymeter (node, juce::jlimit (0, maxArgumentPolymeterSteps, safe::roundToInt (values[0])), start,
                               length, pieceFrom, pieceTo, context, out);
                    break;

                default: break;
            }
        }
    }

    // May drop below zero after a bulk charge; loops and queries therefore test for above zero.
    std::int64_t visitsLeft;
    std::int64_t eventsLeft;
    // Nesting depth of patternedArguments calls, which selects the scratch lists.
    int argumentLevel = 0;
};

/** Appends every step of from to to. */
void appendSteps (EuclidRhythm& to, const EuclidRhythm& from)
{
    // The two must be different objects: from.length is read again on each pass and would grow
    // along with to.
    for (int i = 0; i < from.length; ++i)
        to.append (from.isHit (i));
}

/** Bjorklund's groups, kept as two kinds: count copies of x followed by
    remainder copies of y. */
EuclidRhythm bjorklund (std::int64_t k, int n)
{
    EuclidRhythm result;

    // No hits or all hits leave nothing to spread, so the rhythm is filled evenly. Past this point
    // k is below n and fits an int.
    if (k <= 0 || k >= n)
    {
        for (int i = 0; i < n; ++i)
            result.append (k > 0);

        return result;
    }

    EuclidRhythm x, y;
    x.append (true);
    y.append (false);
    auto count = (int) k, remainder = n - (int) k;

    // For 3 hits in 8: three "1" and five "0" become three "10" and two "0", then two "100" and
    // one "10". With one remainder group left the loop ends, giving 10010010.
    while (remainder > 1)
    {
        // The first min(count, remainder) groups take one group from the end each.
        if (remainder >= count)
        {
            appendSteps (x, y); // x becomes x + y, y stays
            remainder -= count;
        }
        else
        {
            const auto previousX = x; // y becomes x, x becomes x + y
            appendSteps (x, y);
            y = previousX;
            const auto taken = remainder;
            remainder = count - remainder;
            count = taken;
        }
    }

    for (int i = 0; i < count; ++i)
        appendSteps (result, x);

    for (int i = 0; i < remainder; ++i)
        appendSteps (result, y);

    return result;
}
}

//==============================================================================
std::vector<PatternEvent> queryEvents (const PatternNode& root, double cycleLength, double from, double to, int cycle)
{
    std::vector<PatternEvent> result;
    queryEvents (root, cycleLength, from, to, cycle, result);
    return result;
}

void queryEvents (const PatternNode& root, double cycleLength, double from, double to, int cycle,
                  std::vector<PatternEvent>& out)
{
    // A fresh full budget per call; callers that want several queries to share a limit pass their
    // own.
    QueryBudget budget { maxVisitsPerQuery, maxEventsPerQuery };
    queryEvents (root, cycleLength, from, to, cycle, out, budget);
}

void queryEvents (const PatternNode& root, double cycleLength, double from, double to, int cycle,
                  std::vector<PatternEvent>& out, QueryBudget& budget)
{
    // Refused input leaves both the list and the budget untouched.
    if (! (cycleLength > 0.0) || ! std::isfinite (cycleLength) || ! std::isfinite (from) || ! std::isfinite (to))
        return;

    // The tree is walked as if its cycle began at 0: with length 4 and cycle 3, window [13, 14)
    // becomes [1, 2).
    const auto offset = (double) cycle * cycleLength;
    // Marks the events the caller already had, which must not be shifted below.
    const auto first = out.size();

    // The caller's budget can lower the limits for one query but not raise them. A negative one
    // counts as zero.
    const auto visits = std::clamp<std::int64_t> (budget.visits, 0, maxVisitsPerQuery);
    const auto events = std::clamp<std::int64_t> (budget.events, 0, maxEventsPerQuery);
    Evaluator evaluator (visits, events);
    evaluator.query (root, 0.0, cycleLength, from - offset, to - offset, { cycle, cycle }, out);
    // Subtracts what was used, so passing the same budget to the next call continues with the
    // rest.
    budget.visits -= visits - evaluator.getVisitsLeft();
    budget.events -= events - evaluator.getEventsLeft();

    for (auto i = first; i < out.size(); ++i)
        out[i].start += offset;
}

void queryNode (const PatternNode& node, double start, double length, double from, double to, QueryContext context,
                std::vector<PatternEvent>& out)
{
    // Starts with a full budget and shifts nothing: events keep the time frame of start, and the
    // input isn't checked as in queryEvents.
    Evaluator (maxVisitsPerQuery, maxEventsPerQuery).query (node, start, length, from, to, context, out);
}

//==============================================================================
namespace
{
/** A 32-bit finaliser with full avalanche (each input bit flips each output bit
    about half the time), so neighbouring cycles and times give unrelated values. */
constexpr std::uint32_t mixBits (std::uint32_t h) noexcept
{
    // The shifts and the odd multipliers can each be undone, so different inputs give different
    // outputs. Zero maps to zero.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
} // namespace

std::uint32_t chanceHash (std::int32_t seed, double time)
{
    // Seed and time are mixed apart before they meet: combined linearly, the
    // cycle number (the seed) would move the value in steps, and a chance step
    // would play or rest for dozens of cycles in a row.
    const auto s = (std::uint32_t) seed;
    // Time counts in steps of 1/10000, so 0.25 becomes 2500 and starts closer than that can share
    // a value. Going through an unsigned type makes negative times wrap in a defined way.
    const auto t = (std::uint32_t) (std::uint64_t) safe::truncateToInt64 (time * 10000.0);
    // The added constant keeps seed 0 from entering the mixer as zero, which it would leave
    // unchanged.
    return mixBits (mixBits (s + 0x9E3779B9u) ^ t);
}

// Gives 0 to 0.9999 in steps of 0.0001, never 1, which the comparisons with probabilities rely on.
float chanceValue (std::int32_t seed, double time) { return (float) (chanceHash (seed, time) % 10000u) / 10000.0f; }

float signalWave (int signalType, double x, std::int32_t seed)
{
    // Keeps the fractional part, also for negative input: -0.25 becomes 0.75.
    const auto p = std::isfinite (x) ? x - std::floor (x) : 0.0;

    switch (signalType)
    {
        case PatternNode::sine: return 0.5f + 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * p);
        case PatternNode::saw: return (float) p;
        case PatternNode::square: return p < 0.5 ? 1.0f : 0.0f;
        case PatternNode::tri: return p < 0.5 ? 2.0f * (float) p : 2.0f - 2.0f * (float) p;
        // Holds one random value for each sixteenth of the cycle: phase 0.3 falls in slot 4 and
        // draws at 0.25.
        case PatternNode::rand: return chanceValue (seed, std::floor (16.0 * p) / 16.0);

        case PatternNode::perlin:
        {
            // Random values at eight evenly spaced points are joined by a smooth curve. The easing
            // term is flat at both ends, so the curve has no corner where segments meet; a quarter
            // of the way along, the value has moved by about 0.16 of the difference.
            const auto i = std::floor (8.0 * p);
            const auto f = (float) (8.0 * p - i);
            const auto a = chanceValue (seed, i), b = chanceValue (seed, i + 1.0);
            return a + (b - a) * f * f * (3.0f - 2.0f * f);
        }

        default: return 0.0f;
    }
}

EuclidRhythm euclidPattern (int hits, int steps, int rotation)
{
    // Widened before abs, because the lowest int has no positive counterpart. Negative step counts
    // act like positive ones, and large ones are cut to maxSteps.
    const auto n = (int) std::min<std::int64_t> (std::abs ((std::int64_t) steps), EuclidRhythm::maxSteps);

    if (n <= 0)
        return {};

    const auto bits = bjorklund (std::abs ((std::int64_t) hits), n);
    // Brings the rotation into 0..n - 1 whatever its sign: -1 over 8 steps is a shift of 7.
    const auto shift = rotation != 0 ? (((rotation % n) + n) % n) : 0;

    // Inverted for negative hits, rotated left: the new step i is the old step i + shift.
    EuclidRhythm rhythm;

    // Hits of -3 over 8 turn 10010010 into 01101101, while 3 hits with rotation 1 give 00100101.
    for (int i = 0; i < n; ++i)
        rhythm.append (bits.isHit ((i + shift) % n) != (hits < 0));

    return rhythm;
}

} // namespace kalvo::mininotation
