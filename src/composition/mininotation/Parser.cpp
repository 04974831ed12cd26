/*
 * Turns mini-notation text into a tree of PatternNodes by recursive descent, with current as the
 * token at hand and lookahead as the one after it. Control runs from layers split at commas,
 * through alternatives split at bars and groups split at dots, down to steps, atoms and the
 * operators behind them; brackets, function calls and quoted texts lead back into that chain. A
 * parse method consumes the tokens it uses and leaves current on the next one. Errors do not
 * throw: the first is stored, the main loops stop on it, and the partial tree is dropped at the
 * end.
 */
#include "composition/mininotation/Parser.h"

#include "composition/mininotation/SafeNumbers.h"

#include <cmath>

namespace kalvo::mininotation
{

namespace
{
using Kind = Token::Kind;

// These limits keep one operator in a short text from growing a huge tree. Repeats and counts are
// clamped, so c4!100000 gives 64 steps, while a range that is too long is an error.
constexpr int maxRepeats = 64;
constexpr int maxRangeSteps = 128;
constexpr int maxStepCount = 64; // "*" and "/" counts
constexpr float minStepFactor = 1.0f / 64.0f, maxStepFactor = 64.0f;
constexpr float minGate = 0.01f;
constexpr float minWeight = 0.1f, maxWeight = 64.0f;
constexpr int maxPolymeterSteps = 128;
constexpr float defaultVelocity = 0.8f;
constexpr int defaultEveryPeriod = 4;

// NaN is tested first because jlimit would pass it through and casting it to int is undefined. The
// cast cuts toward zero: 60.7 gives 60, -3 gives 0, 200 gives 127.
int clampPitch (double v) { return (int) juce::jlimit (0.0, 127.0, std::isnan (v) ? 0.0 : v); }

bool isOneOf (const juce::String& word, std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (word == name)
            return true;

    return false;
}
}

const char* const Parser::tooDeepError = "Pattern is nested too deeply (64 levels at most)";

/** Counts one level of recursion for as long as it lives; beyond the limit it
    records the error, and the caller builds nothing deeper. */
class Parser::NestingScope
{
public:
    // A refused level is counted too, so that the destructor's decrement matches in either case.
    // The caller has to test allowed and return; recording the error does not end the recursion by
    // itself.
    explicit NestingScope (Parser& p) : parser (p)
    {
        allowed = ++parser.nesting <= maxNestingDepth;

        if (! allowed)
            parser.recordError (tooDeepError, parser.current.start);
    }

    ~NestingScope() { --parser.nesting; }

    bool allowed = true;

private:
    Parser& parser;
    JUCE_DECLARE_NON_COPYABLE (NestingScope)
};

//==============================================================================
ParseResult parse (const juce::String& text) { return Parser (text, 0).parse(); }

// The lexer refers to text, so text must be declared before lexer in the class: members are built
// in declaration order. nestingDepth carries the outer parser's level into a quoted text, which
// therefore cannot start the count afresh.
Parser::Parser (const juce::String& source, int baseOffset, int nestingDepth)
    : text (Lexer::toText (source)), lexer (text, baseOffset), previousEnd (baseOffset), nesting (nestingDepth)
{
    current = lexer.next();
    lookahead = lexer.next();
}

ParseResult Parser::parse()
{
    auto root = parseRoot();

    if (hasError() || root == nullptr)
        return { nullptr, error, errorPosition };

    return { std::move (root), {}, -1 };
}

// Steps at the top level are joined into a Sequence, where a bracket makes a Group. Quoted texts
// enter here rather than through parse() because they need the mutable root and read the error
// from the nested parser itself.
PatternNode::MutablePtr Parser::parseRoot()
{
    const auto start = current.start;

    if (current.kind == Kind::end)
        return adopt (PatternNode::makeSilence(), start);

    return buildLayers (parseLayerList (Kind::end), Build::sequence, start);
}

//==============================================================================
void Parser::advance()
{
    // Taken before current is replaced. adopt uses it as the end of a new node's span, so a node
    // has to be adopted after its last token is consumed.
    previousEnd = current.end;
    current = lookahead;
    lookahead = lexer.next();
}

// Later errors may be mere consequences of the first, so they are ignored.
void Parser::recordError (const juce::String& message, int position)
{
    if (hasError())
        return;

    error = message;
    errorPosition = std::max (0, position);
}

// Gives a fresh node the span from start to the last consumed token; a node that has a span keeps
// it, which lets callers set a narrower one beforehand. The depth test is for trees that grow
// without recursion: in c4*2*2*2 each operator wraps the node inside one loop, and NestingScope
// counts nothing.
PatternNode::MutablePtr Parser::adopt (MutablePtr node, int start)
{
    if (node->sourceStart < 0)
    {
        node->sourceStart = start;
        node->sourceEnd = std::max (start, previousEnd);
    }

    if (node->depth > maxNestingDepth)
        recordError (tooDeepError, start);

    return node;
}

bool Parser::startsStep (const Token& token) const noexcept
{
    switch (token.kind)
    {
        case Kind::note:
        case Kind::integer:
        case Kind::decimal:
        case Kind::other:
        case Kind::openBracket:
        case Kind::openAngle:
        case Kind::keyword:
        case Kind::string:
        case Kind::openBrace:
        case Kind::minus: return true;
        default: return false;
    }
}

//==============================================================================
Parser::Layers Parser::parseLayerList (Kind terminator)
{
    // Created before the depth test so that a refused call also returns one layer with one empty
    // alternative; callers use layers[0] and front() without checking.
    Layers layers (1, Alternatives (1)); // every layer holds at least one alternative
    const NestingScope scope (*this);

    if (! scope.allowed)
        return layers;

    layers[0][0] = parseDottedSequence (terminator);

    while (! hasError())
    {
        // A comma opens a layer and a bar adds an alternative to the last one, so the comma binds
        // loosest: c4 | e4, g4 stacks a choice of two with g4. Bars without spaces were taken
        // earlier by parseTightChoice: c4|e4 g4 chooses within the first step, c4 | e4 g4 between
        // one step and two.
        if (current.kind == Kind::comma)
        {
            advance();
            layers.emplace_back();
            layers.back().push_back (parseDottedSequence (terminator));
        }
        else if (current.kind == Kind::bar)
        {
            const auto barPosition = current.start;
            advance();
            auto sequence = parseDottedSequence (terminator);

            if (sequence.empty())
                recordError ("Expected a pattern after |", barPosition);

            layers.back().push_back (std::move (sequence));
        }
        else
        {
            break;
        }
    }

    return layers;
}

Parser::Steps Parser::parseDottedSequence (Kind terminator)
{
    auto first = parseStepList (terminator);

    if (current.kind != Kind::dot)
        return first;

    std::vector<Steps> lists;
    lists.push_back (std::move (first));

    while (current.kind == Kind::dot && ! hasError())
    {
        advance();
        lists.push_back (parseStepList (terminator));
    }

    // Once a dot is seen, every non-empty list becomes a group, also one of a single step: c4 d4 .
    // e4 gives two groups. Leading, trailing and doubled dots leave empty lists, which are
    // skipped. The span is set before adopt because previousEnd has moved past all the lists by
    // now.
    Steps groups;

    for (auto& list : lists)
    {
        if (list.empty())
            continue;

        const auto start = list.front()->sourceStart;
        const auto end = list.back()->sourceEnd;
        auto group = PatternNode::makeGroup (toList (list));
        group->sourceStart = start;
        group->sourceEnd = end;
        groups.push_back (adopt (std::move (group), start));
    }

    return groups;
}

Parser::Steps Parser::parseStepList (Kind terminator)
{
    Steps steps;
    // At the top level a token that neither starts nor modifies a step ends the list. Inside
    // brackets only the terminator, a separator or the end of the text does; others, such as a
    // closing bracket of the wrong kind, are skipped. The end must stop the loop there, since the
    // lexer repeats end tokens forever.
    const auto topLevel = terminator == Kind::end;

    while (! hasError())
    {
        const auto kind = current.kind;

        if (startsStep (current))
            steps.push_back (parseTightChoice());
        else if (kind == Kind::bang)
            parseRepeat (steps);
        else if (kind == Kind::underscore)
            parseElongation (steps);
        else if (kind == Kind::dotDot)
            parseRange (steps);
        else if (topLevel || kind == terminator || kind == Kind::comma || kind == Kind::bar || kind == Kind::dot
                 || kind == Kind::end)
            break;
        else
            advance(); // a stray token inside brackets leaves no trace
    }

    return steps;
}

void Parser::parseRepeat (Steps& steps)
{
    const auto bangPosition = current.start;
    advance();

    if (steps.empty())
    {
        recordError ("! needs a step before it", bangPosition);
        return;
    }

    // A bare ! adds one copy. A number states the total, so c4!4 adds three, !0 and !1 add none,
    // and anything above 64 stops at 64 steps. The number must touch the sign: in 0! 3 the 3 is a
    // step of its own.
    int copies = 1;

    if (current.kind == Kind::integer && ! current.spaceBefore)
    {
        const auto n = current.value;
        copies = n <= 0.0f ? 0 : (n > (float) maxRepeats ? maxRepeats - 1 : (int) n - 1);
        advance();
    }

    // The copies are the same node, not clones, so a node must not be changed in place once it is
    // in steps.
    const auto repeated = steps.back();

    for (int i = 0; i < copies; ++i)
        steps.push_back (repeated);
}

void Parser::parseElongation (Steps& steps)
{
    const auto underscore = current;
    advance();

    if (steps.empty())
    {
        auto rest = PatternNode::makeSilence();
        rest->sourceStart = underscore.start;
        rest->sourceEnd = underscore.end;
        steps.push_back (adopt (std::move (rest), underscore.start));
        return;
    }

    // Builds a new Weight instead of changing the old one, which a repeat may share: c4!2 _
    // lengthens only the second c4. A step that already has a weight is unwrapped first, so c3 _ _
    // goes from 2 to 3 on one Weight and does not nest two.
    const auto last = steps.back();
    const auto lengthened = last->kind == PatternNode::Weight && ! last->children.empty()
                                ? PatternNode::makeWeight (last->children[0], last->weight + 1.0f)
                                : PatternNode::makeWeight (last, 2.0f);
    lengthened->sourceStart = last->sourceStart;
    lengthened->sourceEnd = underscore.end;
    steps.back() = adopt (lengthened, last->sourceStart);
}

void Parser::parseRange (Steps& steps)
{
    const auto rangePosition = current.start;
    advance();

    if (steps.empty() || steps.back()->kind != PatternNode::Note)
    {
        recordError ("A range needs a number before ..", rangePosition);
        return;
    }

    if (! (current.kind == Kind::note || current.isNumber()))
    {
        recordError ("A range needs a number after ..", current.start);
        return;
    }

    // parseAtom also takes the operators behind the number, so 0..4*2 comes back as a wrapped node
    // and fails the kind test below.
    const auto second = parseAtom();

    if (second->kind != PatternNode::Note)
    {
        recordError ("A range needs a number after ..", rangePosition);
        return;
    }

    const auto first = steps.back();
    const auto from = std::floor (first->value);
    const auto to = std::floor (second->value);

    // Both ends are played, so the difference must stay below the limit: 0..127 is 128 steps and
    // passes, 0..128 is refused.
    if (std::abs (to - from) >= (double) maxRangeSteps)
    {
        recordError ("Range is too long (128 steps at most)", rangePosition);
        return;
    }

    // The first number is removed because the loop creates it again. Ranges run both ways, 3..0
    // giving 3 2 1 0. The pitch is clamped to MIDI range but value is not, so numbers beyond 127
    // survive there.
    steps.pop_back();
    const auto direction = to >= from ? 1.0 : -1.0;
    const auto numSteps = (int) std::abs (to - from) + 1;

    for (int i = 0; i < numSteps; ++i)
    {
        const auto v = from + direction * i;
        auto note = PatternNode::makeNote (clampPitch (v), defaultVelocity);
        note->value = v;
        note->sourceStart = first->sourceStart;
        note->sourceEnd = second->sourceEnd;
        steps.push_back (adopt (std::move (note), first->sourceStart));
    }
}

PatternNode::MutablePtr Parser::parseTightChoice()
{
    const auto start = current.start;
    Steps atoms;
    atoms.push_back (parseAtom());

    while (current.kind == Kind::bar && ! current.spaceBefore && ! current.spaceAfter && ! hasError())
    {
        advance();
        atoms.push_back (parseAtom());
    }

    if (atoms.size() == 1)
        return atoms.front();

    return adopt (PatternNode::makeChoice (toList (atoms)), start);
}

//==============================================================================
PatternNode::MutablePtr Parser::parseAtom()
{
    const auto token = current;
    MutablePtr node;

    switch (token.kind)
    {
        case Kind::note:
            advance();
            node = PatternNode::makeNote (token.pitch, defaultVelocity);
            break;

        case Kind::integer:
            advance();
            node = PatternNode::makeNote (token.pitch, defaultVelocity);
            node->value = token.value;
            break;

        case Kind::decimal:
            advance();
            // The pitch takes only the whole part while value keeps the fraction: 0.75 gives pitch
            // 0 and value 0.75.
            node = PatternNode::makeNote (clampPitch (std::trunc (token.value)), defaultVelocity);
            node->value = token.value;
            node->floatValue = token.value;
            break;

        case Kind::openBracket: node = parseBracketGroup(); break;
        case Kind::openAngle: node = parseAlternation(); break;
        case Kind::openBrace: node = parsePolymeter(); break;
        case Kind::keyword: node = parseFunctionCall(); break;
        case Kind::string: node = parseNestedPattern(); break;

        case Kind::minus:
            // Within an argument pattern a minus that touches a number is its sign, as in
            // c4(3,8,<0 -2>); elsewhere it is a rest. lookahead settles this before the minus is
            // consumed.
            if (argumentDepth > 0 && lookahead.isNumber() && ! lookahead.spaceBefore)
            {
                advance();
                const auto number = current.value;
                advance();
                node = PatternNode::makeNote (0, defaultVelocity);
                node->value = -number;
            }
            else
            {
                advance();
                node = PatternNode::makeSilence();
            }
            break;

        case Kind::other:
            advance();
            node = PatternNode::makeSilence();
            break;

        case Kind::end:
            // The two error cases return a placeholder rest instead of null, so callers can use
            // the result unchecked, and they skip the operators.
            recordError ("Unexpected end of pattern", token.start);
            advance();
            return adopt (PatternNode::makeSilence(), token.start);

        default:
            recordError ("Unexpected token: " + token.text, token.start);
            advance();
            return adopt (PatternNode::makeSilence(), token.start);
    }

    return parsePostfix (adopt (std::move (node), token.start), token.start);
}

PatternNode::MutablePtr Parser::parsePostfix (MutablePtr node, int start)
{
    // Each operator that builds something starts the list again on the new node;
    // one that finds nothing to take falls through to the operators after it.
    while (! hasError())
    {
        if (current.kind == Kind::star || current.kind == Kind::slash)
        {
            const auto fast = current.kind == Kind::star;
            advance();

            if (current.kind == Kind::integer)
            {
                // A whole number selects the count form and a decimal the factor form below, so *3
                // and *1.5 build different nodes. Both are clamped: *0 becomes *1, and /0.001
                // becomes /0.015625. Consuming the number before adopt puts it inside the span.
                const auto n = (int) juce::jlimit (1.0f, (float) maxStepCount, current.value);
                advance();
                node = adopt (fast ? PatternNode::makeFastStepByCount (node, n)
                                   : PatternNode::makeSlowStepByCount (node, n),
                              start);
                continue;
            }

            if (current.kind == Kind::decimal)
            {
                const auto factor = juce::jlimit (minStepFactor, maxStepFactor, current.value);
                advance();
                node = adopt (fast ? PatternNode::makeFastStepByFactor (node, factor)
                                   : PatternNode::makeSlowStepByFactor (node, factor),
                              start);
                continue;
            }

            if (current.kind == Kind::openBracket || current.kind == Kind::openAngle)
            {
                auto wrapped =
                    fast ? PatternNode::makeFastStepByCount (node, 1) : PatternNode::makeSlowStepByCount (node, 1);
                // The count of 1 only fills the place of a number. The pattern is read before
                // adopt so that the span reaches past it.
                wrapped->setArgPattern (PatternNode::slotA, parseArgumentPattern());
                node = adopt (std::move (wrapped), start);
                continue;
            }

            recordError (fast ? "Expected number after *" : "Expected number after /", current.start);
            break;
        }

        if (current.kind == Kind::colon)
        {
            advance();

            if (current.isNumber())
            {
                // Velocity and gate are stored in the node itself without a wrapper. adopt would
                // leave its existing span alone, so sourceEnd is moved by hand. The flag tells a
                // written 0.8 from the default 0.8.
                node->velocity = juce::jlimit (0.0f, 1.0f, current.value);
                node->velocitySet = true;
                node->sourceEnd = current.end;
                advance();
                continue;
            }
        }

        if (current.kind == Kind::attachedTilde)
        {
            advance();

            if (current.isNumber())
            {
                node->gate = juce::jlimit (minGate, 1.0f, current.value);
                node->gateSet = true;
                node->sourceEnd = current.end;
                advance();
                continue;
            }
        }

        if (current.kind == Kind::question)
        {
            advance();
            // This is the chance to keep the step, so ?0.3 keeps it 30% of the time; degrade
            // counts the other way and takes the amount to drop.
            auto keep = 0.5f;

            if (current.isNumber())
            {
                keep = juce::jlimit (0.0f, 1.0f, current.value);
                advance();
            }

            node = adopt (PatternNode::makeMaybe (node, keep), start);
            continue;
        }

        if (current.kind == Kind::at)
        {
            advance();

            if (current.isNumber())
            {
                const auto w = juce::jlimit (minWeight, maxWeight, current.value);
                advance();
                node = adopt (PatternNode::makeWeight (node, w), start);
                continue;
            }

            if (current.kind == Kind::openBracket || current.kind == Kind::openAngle)
            {
                auto weighted = PatternNode::makeWeight (node, 1.0f);
                weighted->setArgPattern (PatternNode::slotA, parseArgumentPattern());
                node = adopt (std::move (weighted), start);
                continue;
            }
        }

        if (current.kind == Kind::openParen && parseEuclid (node, start))
            continue;

        break;
    }

    return node;
}

// Reads up to three arguments, each a whole number, a negative one or a bracketed pattern; one
// left out counts as 0, so c4(3,8) gives 3, 8, 0. On true, node has been replaced and further
// operators apply to the new one. On false, node is unchanged but the tokens are consumed.
bool Parser::parseEuclid (MutablePtr& node, int start)
{
    advance();

    struct Argument
    {
        int value = 0;
        MutablePtr pattern;
    };

    const auto readArgument = [this]
    {
        Argument argument;

        if (current.kind == Kind::integer)
        {
            argument.value = safe::truncateToInt (current.value);
            advance();
        }
        else if (current.kind == Kind::minus && lookahead.kind == Kind::integer && ! lookahead.spaceBefore)
        {
            advance();
            argument.value = -safe::truncateToInt (current.value);
            advance();
        }
        else if (current.kind == Kind::openBracket || current.kind == Kind::openAngle)
        {
            argument.pattern = parseArgumentPattern();
        }

        return argument;
    };

    Argument arguments[3];
    arguments[0] = readArgument();

    for (int i = 1; i < 3 && current.kind == Kind::comma; ++i)
    {
        advance();
        arguments[i] = readArgument();
    }

    if (current.kind == Kind::closeParen)
        advance();

    const auto anyPattern =
        arguments[0].pattern != nullptr || arguments[1].pattern != nullptr || arguments[2].pattern != nullptr;

    // Plain numbers can be judged now: c4(3) has no step count and builds nothing. With a pattern
    // among them the values are not known until it is evaluated, so the test is skipped.
    if (! anyPattern && ! (arguments[0].value != 0 && arguments[1].value > 0))
        return false;

    auto euclid = PatternNode::makeEuclid (node, arguments[0].value, arguments[1].value, arguments[2].value);

    for (int slot = 0; slot < 3; ++slot)
        euclid->setArgPattern (slot, arguments[slot].pattern);

    node = adopt (std::move (euclid), start);
    return true;
}

//==============================================================================
PatternNode::MutablePtr Parser::parseBracketGroup()
{
    const auto open = current.start;
    advance();
    const auto layers = parseLayerList (Kind::closeBracket);

    if (current.kind == Kind::closeBracket)
        advance();
    else
        recordError ("Missing closing bracket", open);

    if (layers.size() == 1 && layers[0].size() == 1)
    {
        // A plain bracket makes a Group even around one step, where buildSteps would return the
        // step itself. In [c4]:0.5 the velocity is therefore set on the group, not on the note.
        const auto& steps = layers[0][0];
        return adopt (steps.empty() ? PatternNode::makeSilence() : PatternNode::makeGroup (toList (steps)), open);
    }

    return adopt (buildLayers (layers, Build::group, open), open);
}

PatternNode::MutablePtr Parser::parseAlternation()
{
    const auto open = current.start;
    advance();
    const auto layers = parseLayerList (Kind::closeAngle);

    if (current.kind == Kind::closeAngle)
        advance();
    else
        recordError ("Missing closing >", open);

    Steps layerNodes;

    for (const auto& alternatives : layers)
    {
        Steps options;

        // Each alternative becomes an Alternation of its own, so <c4 e4, g3 a3 b3> stacks one of
        // two steps with one of three.
        for (const auto& steps : alternatives)
            options.push_back (
                adopt (steps.empty() ? PatternNode::makeSilence() : PatternNode::makeAlternation (toList (steps)),
                       steps.empty() ? open : steps.front()->sourceStart));

        layerNodes.push_back (options.size() == 1 ? options.front()
                                                  : adopt (PatternNode::makeChoice (toList (options)), open));
    }

    if (layerNodes.size() == 1)
        return layerNodes.front();

    return adopt (PatternNode::makeStack (toList (layerNodes)), open);
}

PatternNode::MutablePtr Parser::parsePolymeter()
{
    const auto open = current.start;
    advance();
    const auto layers = parseLayerList (Kind::closeBrace);

    if (current.kind == Kind::closeBrace)
        advance();
    else
        recordError ("Missing closing }", open);

    std::vector<PatternNode::List> stepLists;

    for (const auto& alternatives : layers)
    {
        // Only bars with a space beside them get here; {c4|e4 g4} is accepted because
        // parseTightChoice has already made one step of the first two notes.
        if (alternatives.size() > 1)
            recordError ("Use | inside [ ] or < > rather than { }", open);

        stepLists.push_back (toList (alternatives.front()));
    }

    int steps = 0;
    MutablePtr stepsPattern;
    const auto hasSteps = current.kind == Kind::percent;

    if (hasSteps)
    {
        advance();

        if (current.kind == Kind::integer)
        {
            steps = (int) juce::jlimit (1.0f, (float) maxPolymeterSteps, current.value);
            advance();
        }
        else if (current.kind == Kind::openBracket || current.kind == Kind::openAngle)
        {
            stepsPattern = parseArgumentPattern();
        }
        else
        {
            recordError ("Expected number after %", current.start);
        }
    }

    // One layer without % is just a Group, as in square brackets. Two layers without %, such as
    // {c4 e4, g4 a4 b4}, still build a polymeter, with steps left at 0.
    if (! hasSteps && stepLists.size() == 1)
    {
        const auto& only = stepLists.front();
        return adopt (only.empty() ? PatternNode::makeSilence() : PatternNode::makeGroup (only), open);
    }

    auto polymeter = PatternNode::makePolymeter (stepLists, steps);
    polymeter->setArgPattern (PatternNode::slotA, stepsPattern);
    return adopt (std::move (polymeter), open);
}

//==============================================================================
PatternNode::MutablePtr Parser::parseFunctionCall()
{
    const auto start = current.start;
    const auto name = current.text;
    advance();

    // Calls nest without any bracket, as in rev rev rev c4, so they have to count toward the depth
    // limit themselves.
    const NestingScope scope (*this);

    if (! scope.allowed)
        return adopt (PatternNode::makeSilence(), start);

    const auto readNumber = [this]
    {
        if (! current.isNumber())
            return 0.0f;

        const auto v = current.value;
        advance();
        return v;
    };

    const auto readInteger = [this]
    {
        if (current.kind != Kind::integer)
            return 0;

        const auto v = safe::truncateToInt (current.value);
        advance();
        return v;
    };

    // The index is passed to makeSignal as the type, so this order must agree with the numbering
    // used there. A signal takes no argument; what follows it is read as the next step.
    constexpr const char* signalNames[] = { "sine", "saw", "square", "tri", "rand", "perlin" };

    for (int type = 0; type < 6; ++type)
        if (name == signalNames[type])
            return adopt (PatternNode::makeSignal (type), start);

    MutablePtr node;

    if (name == "note")
    {
        node = parseFunctionArgument();
    }
    else if (name == "rev")
    {
        node = PatternNode::makeReverse (parseFunctionArgument());
    }
    else if (name == "fast" || name == "slow" || name == "off")
    {
        // The number stands before the pattern, so it is read first. A missing one reads as 0,
        // which fast and slow replace with 2.
        const auto number = readNumber();
        auto argument = parseFunctionArgument();

        if (name == "fast")
            node = PatternNode::makeFast (std::move (argument), number > 0.0f ? number : 2.0f);
        else if (name == "slow")
            node = PatternNode::makeSlowStepByFactor (std::move (argument), number > 0.0f ? number : 2.0f);
        else
            node = PatternNode::makeOffset (std::move (argument), number);
    }
    else if (name == "degrade" || name == "degradeBy")
    {
        auto dropAmount = 0.5f;

        // After degrade a whole number is taken as the pattern, not the amount: in degrade 7 the 7
        // is the argument. degradeBy accepts both forms as its amount.
        if (current.kind == Kind::decimal || (name == "degradeBy" && current.kind == Kind::integer))
        {
            dropAmount = juce::jlimit (0.0f, 1.0f, current.value);
            advance();
        }

        node = PatternNode::makeDegrade (parseFunctionArgument(), dropAmount);
    }
    else if (name == "every" || name == "sometimesBy" || name == "whenmod")
    {
        if (name == "every")
        {
            // Without a number, as in every (rev) "c4 e4", readInteger gives 0 and consumes
            // nothing, and the period becomes 4.
            const auto period = readInteger();
            const auto spec = parseTransformSpec();
            node = PatternNode::makeEvery (parseFunctionArgument(), period <= 0 ? defaultEveryPeriod : period, spec);
        }
        else if (name == "sometimesBy")
        {
            const auto chance = readNumber();
            const auto spec = parseTransformSpec();
            node = PatternNode::makeSometimes (parseFunctionArgument(), chance, spec);
        }
        else
        {
            const auto period = readInteger();
            const auto minimum = readInteger();
            const auto spec = parseTransformSpec();
            node = PatternNode::makeWhenMod (parseFunctionArgument(), period, minimum, spec);
        }

        // The plain argument stays at children[0] and the transformed one is added behind it.
        // Without a transform there is no second child.
        if (node->transform.isNotEmpty() && ! node->children.empty())
            node->addChild (applyTransform (node->transform, node->children[0]));
    }
    else if (name == "struct")
    {
        // The mask is read in a statement of its own because C++ does not fix the order in which
        // call arguments are evaluated; two parse calls in one list could swap mask and pattern.
        auto structure = parseFunctionArgument();
        node = PatternNode::makeStruct (std::move (structure), parseFunctionArgument());
    }
    else
    {
        node = PatternNode::makeSilence();
    }

    return adopt (std::move (node), start);
}

PatternNode::MutablePtr Parser::parseFunctionArgument()
{
    // Quoted, bracketed and angled arguments skip parseAtom, so operators behind them are left for
    // the whole call: rev "c4 e4"*2 speeds up the reversed pattern. Other arguments take their own
    // operators, so rev c4*2 reverses c4*2. A missing argument becomes a rest, not an error.
    switch (current.kind)
    {
        case Kind::string: return parseNestedPattern();
        case Kind::openBracket: return parseBracketGroup();
        case Kind::openAngle: return parseAlternation();

        case Kind::note:
        case Kind::integer:
        case Kind::decimal:
        case Kind::other:
        case Kind::keyword:
        case Kind::openBrace:
        case Kind::minus: return parseAtom();

        default: return adopt (PatternNode::makeSilence(), current.start);
    }
}

PatternNode::MutablePtr Parser::parseArgumentPattern()
{
    // The setter restores the depth on return, so the signed reading of a minus ends with the
    // argument. The caller must have seen [ or <.
    const juce::ScopedValueSetter<int> deeper (argumentDepth, argumentDepth + 1);
    return current.kind == Kind::openBracket ? parseBracketGroup() : parseAlternation();
}

PatternNode::MutablePtr Parser::parseNestedPattern()
{
    const auto token = current;
    advance();

    if (token.unterminated)
        recordError ("Missing closing quote", token.start);

    // The offset of 1 skips the opening quote, so nested positions are already indices into the
    // outer text and a nested error is passed on without shifting.
    Parser nested (token.text, token.start + 1, nesting);
    auto root = nested.parseRoot();

    if (root == nullptr || nested.hasError())
    {
        if (nested.hasError())
            recordError (nested.error, nested.errorPosition);

        return adopt (PatternNode::makeSilence(), token.start);
    }

    return root;
}

juce::String Parser::parseTransformSpec()
{
    juce::String spec;

    const auto readSpec = [&]
    {
        const auto word = current.text;
        spec = word;
        advance();

        // The number is kept as text in the result, so (fast 2) returns "fast 2" and (rev) returns
        // "rev".
        const auto takesNumber = isOneOf (word, { "fast", "slow", "off" })    ? current.isNumber()
                                 : isOneOf (word, { "degrade", "degradeBy" }) ? current.kind == Kind::decimal
                                                                              : false;

        if (takesNumber)
        {
            spec << " " << current.text;
            advance();
        }
    };

    // Parentheses admit whichever keyword stands inside. Without them only the six transform words
    // are taken, since another keyword, such as sine in every 4 sine, begins the argument.
    if (current.kind == Kind::openParen)
    {
        advance();

        if (current.kind == Kind::keyword)
            readSpec();

        if (current.kind == Kind::closeParen)
            advance();
    }
    else if (current.kind == Kind::keyword
             && isOneOf (current.text, { "rev", "fast", "slow", "off", "degrade", "degradeBy" }))
    {
        readSpec();
    }

    return spec;
}

//==============================================================================
PatternNode::MutablePtr Parser::buildSteps (const Steps& steps, Build build, int start)
{
    if (steps.empty())
        return adopt (PatternNode::makeSilence(), start);

    // A single step needs no wrapper, so the root of the text c4 is the Note itself.
    if (steps.size() == 1)
        return steps.front();

    auto node =
        build == Build::group ? PatternNode::makeGroup (toList (steps)) : PatternNode::makeSequence (toList (steps));
    node->sourceStart = steps.front()->sourceStart;
    node->sourceEnd = std::max (node->sourceStart, steps.back()->sourceEnd);
    return adopt (std::move (node), start);
}

// Builds from the inside out: steps into one node, alternatives into a Choice, layers into a
// Stack. A level with one entry adds no node, so c4 e4 becomes a bare Sequence and c4 e4, g4 a
// Stack of a Sequence and a Note.
PatternNode::MutablePtr Parser::buildLayers (const Layers& layers, Build build, int start)
{
    Steps layerNodes;

    for (const auto& alternatives : layers)
    {
        Steps options;

        for (const auto& steps : alternatives)
            options.push_back (buildSteps (steps, build, start));

        layerNodes.push_back (options.size() == 1 ? options.front()
                                                  : adopt (PatternNode::makeChoice (toList (options)), start));
    }

    if (layerNodes.size() == 1)
        return layerNodes.front();

    return adopt (PatternNode::makeStack (toList (layerNodes)), start);
}

// Copies the pointers, not the nodes, so the list shares its nodes with steps.
PatternNode::List Parser::toList (const Steps& steps) { return { steps.begin(), steps.end() }; }

} // namespace kalvo::mininotation
