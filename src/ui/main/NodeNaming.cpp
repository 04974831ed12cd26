#include "ui/main/NodeNaming.h"

#include "composition/nodes/CompositionNode.h"

namespace kalvo
{

juce::String makeUniqueName (const juce::String& base, const juce::StringArray& existingNames)
{
    int count = 0;

    for (const auto& name : existingNames)
        if (name.startsWith (base))
            ++count;

    auto number = count + 1;

    while (existingNames.contains (base + " " + juce::String (number)))
        ++number;

    return base + " " + juce::String (number);
}

UniqueNameMaker::UniqueNameMaker (const juce::StringArray& existingNames)
    : names (existingNames.begin(), existingNames.end())
{
}

juce::String UniqueNameMaker::next (const juce::String& base)
{
    auto counted = prefixCounts.find (base);

    if (counted == prefixCounts.end())
    {
        int count = 0;

        for (const auto& name : names)
            if (name.startsWith (base))
                ++count;

        counted = prefixCounts.emplace (base, count).first;
    }

    auto number = counted->second + 1;

    while (names.count (base + " " + juce::String (number)) > 0)
        ++number;

    const auto made = base + " " + juce::String (number);
    names.insert (made);

    for (auto& [prefix, count] : prefixCounts)
        if (made.startsWith (prefix))
            ++count;

    return made;
}

juce::String nameBaseOf (const juce::String& name)
{
    auto base = name.trimEnd();

    while (base.isNotEmpty() && juce::CharacterFunctions::isDigit (base.getLastCharacter()))
        base = base.dropLastCharacters (1);

    base = base.trimEnd();
    return base.isEmpty() ? name : base;
}

juce::String shownName (const CompositionNode& node)
{
    return node.displayName.isNotEmpty() ? node.displayName : node.name;
}

} // namespace kalvo
