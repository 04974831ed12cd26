#include "core/project/SelectedNodePlayer.h"

#include "audio/samples/SlicerPlugin.h"
#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/sampling/Slicer.h"
#include "core/project/KalvoProject.h"

namespace kalvo
{

void SelectedNodePlayer::play (KalvoProject& project, CompositionNode& node, int pitch, float velocity, bool isNoteOn)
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
        const juce::ScopedLock sl (project.getGraphLock());
        plugin->receiveNoteEvent (event);
        return;
    }

    if (auto* slicer = kindCast<Slicer> (&node))
    {
        if (isNoteOn)
        {
            const juce::ScopedLock sl (project.getGraphLock());
            slicer->countNoteOn (event);
        }

        auto* edit = project.getEdit();

        if (edit == nullptr)
            return;

        for (auto* track : edit->getAudioTracks())
        {
            if (track->getName() != node.name)
                continue;

            if (track->isMuted())
            {
                track->setMute (false);
                project.applyTrackOutputRouting (track);
            }

            if (auto slicers = track->pluginList.getPluginsOfType<SlicerPlugin>(); ! slicers.isEmpty())
                slicers.getFirst()->queueMidiMessage (
                    isNoteOn ? juce::MidiMessage::noteOn (1, pitch, (juce::uint8) (velocity * 127.0f))
                             : juce::MidiMessage::noteOff (1, pitch));
            return;
        }

        return;
    }

    if (isKind<Pattern> (&node) || isKind<Rhythm> (&node) || isKind<Generator> (&node))
        project.routeNoteEvent (&node, event, -1, 0);
}

} // namespace kalvo
