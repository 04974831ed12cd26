#pragma once

#include "engine/Engine.h"

namespace kalvo
{

/** The engine host of the application: the engine with Kalvo's settings storage,
    and the audio device, opened from the saved set-up (or the default output)
    and saved again when the host goes. The main component creates it first and
    deletes it last. Message thread. */
class KalvoEngine
{
public:
    static constexpr const char* applicationName = "Kalvo";
    static constexpr const char* deviceStateProperty = "audioDeviceState";

    KalvoEngine();
    ~KalvoEngine();

    engine::Engine& getEngine() noexcept                  { return *engine; }
    engine::DeviceManager& getDeviceManager() noexcept    { return engine->getDeviceManager(); }

    /** Why the audio device did not open at start-up; empty when it did. */
    const juce::String& getDeviceError() const noexcept   { return deviceError; }

private:
    void saveDeviceState();

    std::unique_ptr<engine::Engine> engine;
    juce::String deviceError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoEngine)
};

} // namespace kalvo
