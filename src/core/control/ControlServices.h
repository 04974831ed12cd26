#pragma once

namespace kalvo
{

class MidiCCBindingManager;
class OscService;

/** Where the control services of the main window are known while they live:
    OSC nodes send through the OSC service, the CC bindings are saved and shown
    with the project. Not owned; null once they go. The project implements it.

    Threads: message thread only.
*/
class ControlServices
{
public:
    virtual ~ControlServices() = default;

    virtual void setOscService (OscService* service) = 0;
    virtual void setMidiCCBindingManager (MidiCCBindingManager* bindings) = 0;
};

} // namespace kalvo
