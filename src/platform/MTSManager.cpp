#include "platform/MTSManager.h"

#include "base/Logger.h"

#include <array>
#include <cmath>

namespace kalvo
{

static constexpr const char* equalTemperamentName = "12-TET";
static constexpr int numMidiNotes = 128;

MTSManager& MTSManager::instance()
{
    static MTSManager manager;
    return manager;
}

MTSManager::MTSManager() : library (MTSLibrary::load())
{
    // The logger must outlive this manager, which logs when it deregisters at exit.
    Logger::instance();
}

MTSManager::~MTSManager() { releaseRegistrations(); }

void MTSManager::releaseRegistrations()
{
    deregisterMaster();

    if (clientRegistered)
        library->deregisterClient();

    clientConnectionMade = false;
    clientRegistered = false;
}

juce::String MTSManager::modeToString (int m)
{
    switch (m)
    {
        case client: return "client";
        case master: return "master";
        default: return "off";
    }
}

int MTSManager::modeFromString (const juce::String& text)
{
    if (text == "client")
        return client;
    if (text == "master")
        return master;
    return off;
}

void MTSManager::setMode (int newMode)
{
    const auto oldMode = getMode();

    if (newMode == oldMode)
        return;

    mode.store (newMode, std::memory_order_release);

    if (oldMode == master)
        deregisterMaster();

    switch (newMode)
    {
        case off: KALVO_LOG_INFO ("MTS-ESP: Mode set to Off"); break;

        case client:
            ensureClientConnection();
            KALVO_LOG_INFO ("MTS-ESP: Mode set to Client");
            break;

        case master:
            if (registerMaster())
            {
                KALVO_LOG_INFO ("MTS-ESP: Mode set to Master");
            }
            else
            {
                KALVO_LOG_ERROR ("MTS-ESP: Failed to register as master, reverting to Off");
                mode.store (off, std::memory_order_release);
            }
            break;

        default: break;
    }
}

bool MTSManager::ensureClientConnection()
{
    // The client registration, once made, lasts for the rest of the process.
    if (! clientConnectionMade)
    {
        clientConnectionMade = true;
        clientRegistered = library->registerClient();
    }

    return clientRegistered;
}

bool MTSManager::registerMaster()
{
    if (masterRegistered)
        return true;

    if (library->hasMaster())
    {
        KALVO_LOG_ERROR ("MTS-ESP: Cannot register as master  -  another master is already active");
        return false;
    }

    library->registerMaster();
    masterRegistered = true;
    publishTuning();
    KALVO_LOG_INFO ("MTS-ESP: Registered as master");
    return true;
}

void MTSManager::deregisterMaster()
{
    if (! masterRegistered)
        return;

    library->deregisterMaster();
    masterRegistered = false;
    KALVO_LOG_INFO ("MTS-ESP: Deregistered as master");
}

void MTSManager::publishTuning()
{
    if (! masterRegistered)
        return;

    std::array<double, numMidiNotes> frequenciesHz {};

    for (int note = 0; note < numMidiNotes; ++note)
        frequenciesHz[(size_t) note] = 440.0 * std::pow (2.0, (note - 69) / 12.0);

    library->setNoteTunings (frequenciesHz.data());
    library->setScaleName (equalTemperamentName);
    library->clearNoteFilter();
}

bool MTSManager::shouldFilterNote (int note) const
{
    if (getMode() == client && isClientUsable())
        return library->shouldFilterNote (note, -1);

    return false; // the master's own tuning maps every key
}

double MTSManager::getRetuningSemitones (int note) const
{
    if (getMode() == client && isClientUsable())
        return library->getRetuningSemitones (note, -1);

    return 0.0; // off, or the master's twelve-tone equal temperament
}

juce::String MTSManager::getScaleName() const
{
    if (getMode() == client && isClientUsable())
    {
        const auto name = library->getScaleName();
        return name.isNotEmpty() ? name : juce::String (equalTemperamentName);
    }

    return equalTemperamentName;
}

bool MTSManager::isConnected() const
{
    switch (getMode())
    {
        case client: return isClientUsable() && library->hasMaster();
        case master: return masterRegistered;
        default: return false;
    }
}

int MTSManager::getNumClients() const { return getMode() == master && masterRegistered ? library->getNumClients() : 0; }

void MTSManager::setLibraryForTesting (std::unique_ptr<MTSLibrary> newLibrary)
{
    releaseRegistrations();
    mode.store (off, std::memory_order_release);
    library = newLibrary != nullptr ? std::move (newLibrary) : MTSLibrary::createMissing();
}

} // namespace kalvo
