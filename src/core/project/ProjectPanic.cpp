#include "core/project/ProjectPanic.h"

#include "base/Logger.h"
#include "composition/io/MidiOutputNode.h"
#include "core/project/KalvoProject.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace kalvo
{

void ProjectPanic::silence (KalvoProject& project, juce::MidiOutput* device)
{
    KALVO_LOG_INFO ("Panic");

    if (project.isPlaying())
        project.stop();

    {
        const juce::ScopedLock sl (project.getGraphLock());

        for (const auto& node : project.getNodes())
            if (node->asPluginNode() != nullptr || isKind<MidiOutputNode> (node.get()))
                node->reset();
    }

    if (device == nullptr)
        return;

    for (int channel = 1; channel <= 16; ++channel)
    {
        device->sendMessageNow (juce::MidiMessage::controllerEvent (channel, allNotesOffController, 0));
        device->sendMessageNow (juce::MidiMessage::controllerEvent (channel, allSoundOffController, 0));
    }
}

} // namespace kalvo
