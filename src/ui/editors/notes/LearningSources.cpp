/*
 * Lists the pattern and rhythm nodes of a project that hold notes, and turns either kind into
 * plain notes. find asks notesOf whether a node has anything to offer, so the list and the notes
 * read later follow one rule.
 */
#include "ui/editors/notes/LearningSources.h"

#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "core/project/KalvoProject.h"

namespace kalvo::LearningSources
{

juce::String displayNameOf (const CompositionNode& node)
{
    return node.displayName.isNotEmpty() ? node.displayName : node.name;
}

std::vector<Note> notesOf (const CompositionNode& node)
{
    if (node.getType() == NodeType::pattern)
        if (const auto* pattern = kindCast<Pattern> (&node))
            return pattern->copyNotes();

    // Stays empty for any other node type and for a failed cast, which keeps such a node out of
    // find.
    std::vector<Note> notes;
    if (node.getType() == NodeType::rhythm)
    {
        if (const auto* rhythm = kindCast<Rhythm> (&node))
        {
            // Held until the hits are copied, so the lanes cannot change under the loops.
            const CompositionNode::ScopedGraphLock lock (*rhythm);
            for (const auto& lane : rhythm->getActiveStateData().lanes)
                for (const auto& hit : lane.hits)
                {
                    Note note;
                    note.start = hit.start;
                    note.duration = 0.25;
                    note.pitch = lane.midiNote;
                    note.velocity = hit.velocity;
                    note.channel = 1;
                    notes.push_back (note);
                }
        }
    }
    return notes;
}

std::vector<Source> find (const KalvoProject& project)
{
    std::vector<Source> sources;
    for (const auto& node : project.getNodes())
    {
        const auto type = node->getType();
        // A snapshot: a listed node may have lost its notes by the time it is used.
        if ((type == NodeType::pattern || type == NodeType::rhythm) && ! notesOf (*node).empty())
        {
            const auto name = displayNameOf (*node);
            sources.push_back ({ node->getId(), (type == NodeType::pattern ? "Pattern: " : "Rhythm: ") + name, name });
        }
    }
    return sources;
}

} // namespace kalvo::LearningSources
