#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** One entry of the built-in library of mini-notation texts. */
struct LiveCodeSnippet
{
    juce::String title;
    juce::String category;
    juce::String text;
    juce::String description;
};

/** The 96 built-in snippets in their fixed order, grouped by category. Built on
    the first call (once, also when threads race) and kept for the process. */
const std::vector<LiveCodeSnippet>& getLiveCodeSnippets();

} // namespace kalvo
