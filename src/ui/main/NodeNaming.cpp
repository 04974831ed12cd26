/*
 * Builds numbered names for new nodes, strips the number from a copied name and picks the name to
 * show, without holding any state.
 */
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

    // With "Pattern 2" and "Pattern 3" left, the count gives 3, which is taken, so the result is
    // "Pattern 4".
    while (existingNames.contains (base + " " + juce::String (number)))
        ++number;

    return base + " " + juce::String (number);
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
