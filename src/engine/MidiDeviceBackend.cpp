/*
 * Keeps the process's one back end, created on first use. Replacing it destroys the old one, so
 * references from getCurrent must not be kept across setCurrent.
 */
#include "engine/MidiDeviceBackend.h"

#include "engine/JuceMidiDeviceBackend.h"

namespace kalvo::engine
{

namespace
{
std::unique_ptr<MidiDeviceBackend>& currentBackend()
{
    static std::unique_ptr<MidiDeviceBackend> backend = std::make_unique<JuceMidiDeviceBackend>();
    return backend;
}
}

MidiDeviceBackend& MidiDeviceBackend::getCurrent() { return *currentBackend(); }

void MidiDeviceBackend::setCurrent (std::unique_ptr<MidiDeviceBackend> backend)
{
    currentBackend() = backend != nullptr ? std::move (backend) : std::make_unique<JuceMidiDeviceBackend>();
}

} // namespace kalvo::engine
