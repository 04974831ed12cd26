#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo::test
{

/** Documents that must never reach JUCE's XML parser, each with the root element
    a loader looks for: the parser never returns from a processing instruction
    that text follows, runs out of stack on deep nesting and expands declared
    entities. The root holds the attributes and content given, so that a test can
    tell whether a loader took anything from the document. A loader reading them
    through the bounded reader refuses each. */
struct HostileXml
{
    const char* name;
    juce::String text;
    const char* reason; // part of the reason the bounded reader gives
};

inline std::vector<HostileXml> hostileXmlDocuments (const juce::String& root, const juce::String& attributes = {},
                                                    const juce::String& content = {})
{
    constexpr int depth = 200000;
    const auto start = "<" + root + (attributes.isNotEmpty() ? " " + attributes : juce::String()) + ">" + content;
    const auto end = "</" + root + ">";

    return {
        { "a processing instruction that text follows", start + "<?pi x?>text" + end, "processing instruction" },
        { "deep nesting",
          start + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth) + end,
          "nested deeper than" },
        { "entity declarations", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]>" + start + "&e;" + end,
          "DOCTYPE" },
    };
}

} // namespace kalvo::test
