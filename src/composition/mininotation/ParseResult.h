#pragma once

#include "composition/mininotation/PatternNode.h"

namespace kalvo::mininotation
{

/** What parse() gives: a root, or the first error and where it starts. */
struct ParseResult
{
    PatternNode::Ptr root; // empty when the parse failed
    juce::String error; // empty on success
    int errorPosition = -1; // character index in the parsed text; -1 on success

    bool succeeded() const noexcept { return root != nullptr && error.isEmpty(); }
};

/** Parses a mini-notation text; keeps nothing between calls, so any thread may
    call it. An empty or blank text gives a Silence root. */
ParseResult parse (const juce::String& text);

} // namespace kalvo::mininotation
