/*
 * Turns a live key press or release into a note event and delivers it in the way the node's kind
 * needs. Plug-in nodes receive it directly, a Slicer gets it through the sampler plug-in on its
 * track, and pattern-like nodes hand it to the router.
 */
#include "core/project/SelectedNodePlayer.h"

#include "audio/samples/SlicerPlugin.h"
#include "composition/generators/Generator.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/PluginNode.h"
#include "composition/routing/NoteRouter.h"
#include "composition/sampling/Slicer.h"
#include "core/routing/OutputRouting.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"

namespace kalvo
{

void SelectedNodePlayer::play (CompositionNode& node, int pitch, float velocity, bool isNoteOn)
{
    NoteEvent event;
    event.note.start = 0.0;
    event.note.duration = 1.0;
    event.note.pitch = pitch;
    event.note.velocity = velocity;
    event.note.channel = 1;
    event.isNoteOn = isNoteOn;

    if (auto* plugin = node.asPluginNode())
    {
        const juce::ScopedLock sl (graph.getGraphLock());
        plugin->receiveNoteEvent (event);
        return;
    }

    if (auto* slicer = kindCast<Slicer> (&node))
    {
        // Only note-ons are counted, so a release does not count the hit twice.
        if (isNoteOn)
        {
            const juce::ScopedLock sl (graph.getGraphLock());
            slicer->countNoteOn (event);
        }

        auto* edit = tracks.getEdit();

        if (edit == nullptr)
            return;

        for (auto* track : edit->getAudioTracks())
        {
            // The Slicer's track is found by its name, which must equal the node's. Only the first
            // match is played, even if it holds no SlicerPlugin.
            if (track->getName() != node.name)
                continue;

            // The output routing is applied again only when the track was muted, not on every
            // note.
            if (track->isMuted())
            {
                track->setMute (false);
                outputs.applyTrackOutputRouting (track);
            }

            if (auto slicers = track->pluginList.getPluginsOfType<SlicerPlugin>(); ! slicers.isEmpty())
                slicers.getFirst()->queueMidiMessage (NoteRouter::makeSampleQueueMessage (pitch, velocity, isNoteOn));
            return;
        }

        return;
    }

    if (isKind<Pattern> (&node) || isKind<Rhythm> (&node) || isKind<Generator> (&node))
        router.routeNoteEvent (&node, event, -1, 0);
}

} // namespace kalvo
