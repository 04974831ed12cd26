/*
 * Turns parsed pattern trees into short strings, so that tests can compare a whole parse with one
 * line of expected text. printTree() picks a form by node kind and calls printChildren() for the
 * children, which calls printTree() again for each of them. printSlot() covers arguments that may
 * be either a plain number or a pattern of their own.
 */
#pragma once

#include "composition/mininotation/ParseResult.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kalvo::mininotation::test
{

/** The tree of a text that must parse; a Silence node (and a failure) when it does not. */
inline PatternNode::Ptr parsed (const juce::String& text)
{
    auto result = parse (text);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE (result.succeeded()) << text << ": " << result.error << " at " << result.errorPosition;
    return result.root != nullptr ? result.root : PatternNode::makeSilence();
}

/** A compact text of a tree, for tables of expected parses: notes as n<pitch>
    (with =value, :velocity, ~gate when written), "~" for silence, and the other
    kinds by name with their fields and children. */
inline std::string printTree (const PatternNode::Ptr& node);

inline std::string number (double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

inline std::string printChildren (const PatternNode& node, const char* separator)
{
    std::string result;

    for (size_t i = 0; i < node.children.size(); ++i)
        result += (i > 0 ? separator : "") + printTree (node.children[i]);

    return result;
}

// Prints the argument pattern in a slot, or the fixed number when the slot is null: "c(<3 5>,8)"
// gives <n3 n5> for slot 0 and 8 for slot 1. The slot index isn't checked.
inline std::string printSlot (const PatternNode& node, int slot, double fallback)
{
    const auto& pattern = node.argPatterns[(size_t) slot];
    return pattern != nullptr ? printTree (pattern) : number (fallback);
}

inline std::string printTree (const PatternNode::Ptr& nodePtr)
{
    if (nodePtr == nullptr)
        return "null";

    const auto& n = *nodePtr;
    const auto inner = [&] (const char* separator = " ") { return "(" + printChildren (n, separator) + ")"; };
    // A positive amount holds the exact factor and wins; otherwise the factor is the whole count.
    // "c*1.5" prints 1.5 from amount, "c*3" prints 3 from count.
    const auto factor = [&] { return n.amount > 0.0f ? number (n.amount) : number (n.count); };
    const auto spec = [&] { return "\"" + n.transform.toStdString() + "\""; };

    switch (n.kind)
    {
        case PatternNode::Note:
        {
            auto text = "n" + std::to_string (n.pitch);
            // The value is shown only where it differs from the pitch: 200 is limited to pitch 127
            // and prints n127=200, while 60 prints just n60.
            if (n.value != (double) n.pitch)
                text += "=" + number (n.value);
            if (n.velocitySet)
                text += ":" + number (n.velocity);
            if (n.gateSet)
                text += "~" + number (n.gate);
            return text;
        }
        case PatternNode::Silence: return "~";
        case PatternNode::Sequence: return "seq" + inner();
        case PatternNode::Group: return "[" + printChildren (n, " ") + "]";
        case PatternNode::Alternation: return "<" + printChildren (n, " ") + ">";
        case PatternNode::Stack: return "stack" + inner (", ");
        case PatternNode::Choice: return "choice" + inner (" | ");
        case PatternNode::FastStep:
            return "fast*" + (n.argPatterns[0] != nullptr ? printTree (n.argPatterns[0]) : factor()) + inner();
        case PatternNode::SlowStep:
            return "slow/" + (n.argPatterns[0] != nullptr ? printTree (n.argPatterns[0]) : factor()) + inner();
        case PatternNode::Euclid:
            return "euclid(" + printSlot (n, 0, n.euclidPulses) + "," + printSlot (n, 1, n.euclidSteps) + ","
                   + printSlot (n, 2, n.euclidRotation) + ")" + inner();
        case PatternNode::Maybe: return "maybe" + number (n.probability) + inner();
        case PatternNode::Weight:
            return "weight" + (n.argPatterns[0] != nullptr ? printTree (n.argPatterns[0]) : number (n.weight))
                   + inner();
        case PatternNode::Fast: return "fastfn" + number (n.amount) + inner();
        case PatternNode::Reverse: return "rev" + inner();
        case PatternNode::Offset: return "off" + number (n.amount) + inner();
        case PatternNode::Degrade: return "degrade" + number (n.amount) + inner();
        case PatternNode::Every: return "every" + number (n.count) + spec() + inner (", ");
        case PatternNode::Signal:
        {
            const char* names[] = { "sine", "saw", "square", "tri", "rand", "perlin" };
            // signalType indexes the names above, so their order must match its numbering. A
            // number outside 0 to 5 prints "signal?" instead of reading past the array.
            return n.signalType >= 0 && n.signalType < 6 ? names[n.signalType] : "signal?";
        }
        case PatternNode::Polymeter: return "poly%" + printSlot (n, 0, n.polymeterSteps) + inner (", ");
        case PatternNode::Sometimes: return "sometimes" + number (n.probability) + spec() + inner (", ");
        case PatternNode::WhenMod:
            return "whenmod" + number (n.modulus) + "," + number (n.threshold) + spec() + inner (", ");
        case PatternNode::Struct: return "struct" + inner (", ");
        default: break;
    }

    // A kind without a case of its own prints its number, so it shows up as a mismatch in a table
    // rather than as empty text.
    return "kind" + std::to_string (n.kind);
}

} // namespace kalvo::mininotation::test
