/*
 * Builds the services once the host hooks are in place, handing each one except the render pool a
 * reference to the engine, and tears them down in an explicit order instead of the members'
 * reverse order.
 */
#include "engine/Engine.h"

#include "engine/graph/RenderThreadPool.h"

namespace kalvo::engine
{

Engine::Engine (std::unique_ptr<PropertyStorage> storage, std::unique_ptr<UIBehaviour> ui,
                std::unique_ptr<EngineBehaviour> behaviour)
    : propertyStorage (storage != nullptr ? std::move (storage) : std::make_unique<PropertyStorage> ("Kalvo")),
      uiBehaviour (ui != nullptr ? std::move (ui) : std::make_unique<UIBehaviour>()),
      engineBehaviour (behaviour != nullptr ? std::move (behaviour) : std::make_unique<EngineBehaviour>())
{
    // Each service gets the engine while it is still incomplete: a getter for a service created
    // further down would dereference null here.
    temporaryFileManager = std::make_unique<TemporaryFileManager> (*this);
    deviceManager = std::make_unique<DeviceManager> (*this);
    pluginManager = std::make_unique<PluginManager> (*this);
    audioFileManager = std::make_unique<AudioFileManager> (*this);
    renderThreadPool = std::make_unique<RenderThreadPool>();
}

Engine::~Engine()
{
    // Contexts of edits still alive are the host's fault; the device goes first so no callback runs.
    deviceManager.reset();
    pluginManager.reset();
    audioFileManager.reset();
    temporaryFileManager.reset();
    renderThreadPool.reset();
}

} // namespace kalvo::engine
