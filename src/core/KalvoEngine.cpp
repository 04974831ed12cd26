#include "core/KalvoEngine.h"

#include "core/Logger.h"

namespace kalvo
{

KalvoEngine::KalvoEngine()
    : engine (std::make_unique<engine::Engine> (std::make_unique<engine::PropertyStorage> (applicationName),
                                                std::make_unique<engine::UIBehaviour>()))
{
    auto saved = engine->getPropertyStorage().getXmlProperty (deviceStateProperty);
    deviceError = engine->getDeviceManager().initialise (saved.get());

    if (deviceError.isNotEmpty())
        KALVO_LOG_WARN ("Audio device not opened: %s", deviceError.toRawUTF8());
    else if (auto* device = engine->getDeviceManager().getCurrentAudioDevice())
        KALVO_LOG_INFO ("Audio device: %s (%s), %.0f Hz, %d samples", device->getName().toRawUTF8(),
                        device->getTypeName().toRawUTF8(), device->getCurrentSampleRate(),
                        device->getCurrentBufferSizeSamples());

    // The preset manager joins the host here once presets are part of the application.
}

KalvoEngine::~KalvoEngine()
{
    saveDeviceState();
    engine->getDeviceManager().closeDevices();
    engine->getPropertyStorage().flushSettings();
}

void KalvoEngine::saveDeviceState()
{
    // Only a device that opened is worth remembering; a failed start keeps the old choice.
    if (engine->getDeviceManager().isDeviceOpen())
        if (auto state = engine->getDeviceManager().deviceManager.createStateXml())
            engine->getPropertyStorage().setXmlProperty (deviceStateProperty, *state);
}

} // namespace kalvo
