/*
 * Keeps copied nodes as marked XML text in one static string and turns such text back into a tree.
 * The two make functions work on copies, and parse tells the forms apart by the marker in front.
 */
#include "ui/main/NodeClipboard.h"

namespace kalvo
{

namespace
{
const juce::Identifier connectionsTree ("Connections"), targetIdProperty ("targetId"), typeProperty ("type");

juce::String& storage()
{
    static juce::String text;
    return text;
}
}

void NodeClipboard::setText (const juce::String& text) { storage() = text; }
juce::String NodeClipboard::getText() { return storage(); }

juce::String NodeClipboard::makeManyText (const std::vector<juce::ValueTree>& nodeTrees,
                                          const std::set<juce::String>& keptIds)
{
    juce::ValueTree clipboard ("KalvoClipboard");

    for (const auto& tree : nodeTrees)
    {
        auto copy = tree.createCopy();
        // A ValueTree is a handle to shared data, so removing from connections changes copy, while
        // the caller's tree stays as it was.
        auto connections = copy.getChildWithName (connectionsTree);

        // Counting down keeps the remaining indices valid after a removal. A node without
        // connections gives an invalid tree with 0 children.
        for (int i = connections.getNumChildren(); --i >= 0;)
            if (keptIds.count (connections.getChild (i).getProperty (targetIdProperty).toString()) == 0)
                connections.removeChild (i, nullptr);

        clipboard.appendChild (copy, nullptr);
    }

    return juce::String (manyMarker) + clipboard.toXmlString();
}

juce::String NodeClipboard::makeOneText (juce::ValueTree nodeTree)
{
    auto copy = nodeTree.createCopy();
    copy.removeChild (copy.getChildWithName (connectionsTree), nullptr);
    return juce::String (oneMarker) + copy.toXmlString();
}

juce::ValueTree NodeClipboard::parse (const juce::String& text, bool& isSingle)
{
    isSingle = false;

    if (text.startsWith (manyMarker))
    {
        if (auto xml = juce::parseXML (text.fromFirstOccurrenceOf (manyMarker, false, false)))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    if (text.startsWith (oneMarker))
    {
        // Set before parsing, so it stays true when the XML turns out unusable.
        isSingle = true;
        auto xml = juce::parseXML (text.fromFirstOccurrenceOf (oneMarker, false, false));
        if (xml == nullptr)
            return {};

        auto tree = juce::ValueTree::fromXml (*xml);
        // A missing type reads as -1 and passes; type 5 yields an invalid tree.
        if (! tree.isValid() || (int) tree.getProperty (typeProperty, -1) == 5)
            return {};

        juce::ValueTree nodes ("Nodes");
        nodes.appendChild (tree, nullptr);
        return nodes;
    }

    return {};
}

} // namespace kalvo
