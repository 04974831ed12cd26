#pragma once

namespace kalvo::engine
{

/** Switches with which a host changes what the engine does at start-up. */
class EngineBehaviour
{
public:
    virtual ~EngineBehaviour() = default;

    /** False for an engine that never opens an audio device (a scanner-only engine). */
    virtual bool autoInitialiseDeviceManager()  { return true; }
};

} // namespace kalvo::engine
