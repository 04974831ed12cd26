/*
 * Owns the hooks a host supplies and the services built after them, and hands both out as
 * references. The constructor fills every pointer, so the getters dereference without a check. The
 * references last only as long as the engine, and while it is being built or destroyed a service
 * may not be there.
 */
#pragma once

#include "engine/AudioFileManager.h"
#include "engine/DeviceManager.h"
#include "engine/EngineBehaviour.h"
#include "engine/PluginManager.h"
#include "engine/PropertyStorage.h"
#include "engine/TemporaryFileManager.h"
#include "engine/UIBehaviour.h"

namespace kalvo::engine
{

// A forward declaration is enough for the unique_ptr because the destructor is defined in
// Engine.cpp, where the type is complete.
class RenderThreadPool;

/** The engine: its host hooks and services. Create and use on the message thread. */
class Engine
{
public:
    // A null argument selects the default implementation of that hook.
    Engine (std::unique_ptr<PropertyStorage>, std::unique_ptr<UIBehaviour>, std::unique_ptr<EngineBehaviour> = nullptr);
    ~Engine();

    PropertyStorage& getPropertyStorage() const noexcept { return *propertyStorage; }
    UIBehaviour& getUIBehaviour() const noexcept { return *uiBehaviour; }
    EngineBehaviour& getEngineBehaviour() const noexcept { return *engineBehaviour; }
    DeviceManager& getDeviceManager() const noexcept { return *deviceManager; }
    PluginManager& getPluginManager() const noexcept { return *pluginManager; }
    TemporaryFileManager& getTemporaryFileManager() const noexcept { return *temporaryFileManager; }
    AudioFileManager& getAudioFileManager() const noexcept { return *audioFileManager; }
    /** The threads that render playback graphs beside the audio thread or an offline render's thread. */
    RenderThreadPool& getRenderThreadPool() const noexcept { return *renderThreadPool; }

private:
    // The destructor body resets the services before any member is destroyed, so the three hooks
    // outlive them.
    std::unique_ptr<PropertyStorage> propertyStorage;
    std::unique_ptr<UIBehaviour> uiBehaviour;
    std::unique_ptr<EngineBehaviour> engineBehaviour;
    std::unique_ptr<TemporaryFileManager> temporaryFileManager;
    std::unique_ptr<DeviceManager> deviceManager;
    std::unique_ptr<PluginManager> pluginManager;
    std::unique_ptr<AudioFileManager> audioFileManager;
    std::unique_ptr<RenderThreadPool> renderThreadPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};

} // namespace kalvo::engine
