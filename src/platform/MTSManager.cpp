/*
 * Answers tuning queries according to one atomic mode, which setMode writes and each query reads.
 * Client mode asks the library, master mode asks tuningMaster, and other modes give neutral
 * answers. The client registration is made on first entering client mode and kept across later
 * mode changes, while the master registration is dropped on leaving master mode. Both are given
 * back when the manager is destroyed or its library is replaced.
 */
#include "platform/MTSManager.h"

#include "base/Logger.h"
#include "platform/LibMTSLoader.h"

namespace kalvo
{

static constexpr const char* equalTemperamentName = "12-TET";

MTSManager& MTSManager::instance()
{
    static MTSManager manager;
    return manager;
}

// The header declares library before tuningMaster, so the library exists when its reference is
// taken and is destroyed after tuningMaster. Swapping the two declarations would break both.
MTSManager::MTSManager() : library (MTSLibrary::load()), tuningMaster (*library)
{
    // The logger must outlive this manager, which logs when it deregisters at exit.
    Logger::instance();
}

MTSManager::~MTSManager() { releaseRegistrations(); }

void MTSManager::releaseRegistrations()
{
    // Needs no check here, because deregisterMaster() returns at once when nothing is registered.
    tuningMaster.deregisterMaster();

    if (clientRegistered)
        library->deregisterClient();

    // Clearing both flags lets ensureClientConnection() register again, which a replaced library
    // needs.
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
    // The comparison is exact: unknown or empty text, and "Client" with a capital, all give off.
    return off;
}

void MTSManager::setMode (int newMode)
{
    const auto oldMode = getMode();

    if (newMode == oldMode)
        return;

    // Without the library a client has nothing to follow: tuning stays off, and says so.
    // A master still retunes Kalvo's own instruments; only the publishing is lost.
    if (newMode == client && ! library->isAvailable())
    {
        KALVO_LOG_ERROR ("MTS-ESP: %s is missing; tuning stays off", LibMTSLoader::libraryName);
        // Carries on with off rather than returning, so that a switch from master to client still
        // ends master mode.
        newMode = off;

        if (oldMode == off)
            return;
    }

    // Stored before the registrations change. A query that already sees client mode gets neutral
    // answers until clientRegistered is set.
    mode.store (newMode, std::memory_order_release);

    if (oldMode == Mode::master)
        tuningMaster.deregisterMaster();

    switch (newMode)
    {
        case off: KALVO_LOG_INFO ("MTS-ESP: Mode set to Off"); break;

        case client:
            ensureClientConnection();
            KALVO_LOG_INFO ("MTS-ESP: Mode set to Client");
            break;

        case Mode::master:
            if (! library->isAvailable())
            {
                KALVO_LOG_WARN ("MTS-ESP: %s is missing; the tuning retunes Kalvo's own instruments only, other "
                                "programs will not see it",
                                LibMTSLoader::libraryName);
                KALVO_LOG_INFO ("MTS-ESP: Mode set to Master");
            }
            else if (tuningMaster.registerMaster())
            {
                KALVO_LOG_INFO ("MTS-ESP: Mode set to Master");
            }
            else
            {
                KALVO_LOG_ERROR ("MTS-ESP: Failed to register as master, reverting to Off");
                mode.store (off, std::memory_order_release);
            }
            break;

        // Any other number stays stored, and the default cases of the queries treat it as off.
        default: break;
    }
}

bool MTSManager::ensureClientConnection()
{
    // The client registration, once made, lasts for the rest of the process.
    if (! clientConnectionMade)
    {
        // Set before the attempt, so a refused registration is not tried again and later calls
        // return the first result.
        clientConnectionMade = true;
        clientRegistered = library->registerClient();
    }

    return clientRegistered;
}

bool MTSManager::shouldFilterNote (int note) const
{
    switch (getMode())
    {
        case client: return isClientUsable() && library->shouldFilterNote (note, -1);
        case Mode::master: return tuningMaster.isNoteUnmapped (note);
        default: return false;
    }
}

double MTSManager::getRetuningSemitones (int note) const
{
    switch (getMode())
    {
        case client: return isClientUsable() ? library->getRetuningSemitones (note, -1) : 0.0;
        case Mode::master: return tuningMaster.getRetuningSemitones (note);
        default: return 0.0;
    }
}

juce::String MTSManager::getScaleName() const
{
    juce::String name;

    if (getMode() == client && isClientUsable())
        name = library->getScaleName();
    else if (getMode() == Mode::master)
        name = tuningMaster.getScaleName();

    // Covers off mode, an unregistered client and a tuning without a name alike.
    return name.isNotEmpty() ? name : juce::String (equalTemperamentName);
}

bool MTSManager::isConnected() const
{
    switch (getMode())
    {
        case client: return isClientUsable() && library->hasMaster();
        // False in master mode without the library, although the tuning still applies to the note
        // queries here.
        case Mode::master: return tuningMaster.isRegistered();
        default: return false;
    }
}

int MTSManager::getNumClients() const { return getMode() == Mode::master ? tuningMaster.getNumClients() : 0; }

bool MTSManager::loadSclFile (const juce::File& file)
{
    // Outside master mode the file is not even opened, and false comes back without a log line.
    return getMode() == Mode::master && tuningMaster.loadSclFile (file);
}
bool MTSManager::loadKbmFile (const juce::File& file)
{
    return getMode() == Mode::master && tuningMaster.loadKbmFile (file);
}

void MTSManager::resetTuning()
{
    if (getMode() == Mode::master)
        tuningMaster.resetTo12Tet();
}

juce::String MTSManager::getSclFilePath() const
{
    return getMode() == Mode::master ? tuningMaster.getSclPath() : juce::String();
}
juce::String MTSManager::getKbmFilePath() const
{
    return getMode() == Mode::master ? tuningMaster.getKbmPath() : juce::String();
}

void MTSManager::setLibraryForTesting (std::unique_ptr<MTSLibrary> newLibrary)
{
    // The old library must still exist here, since the registrations are given back through it.
    releaseRegistrations();
    mode.store (off, std::memory_order_release);
    library = newLibrary != nullptr ? std::move (newLibrary) : MTSLibrary::createMissing();
    // tuningMaster keeps a plain pointer, which dangles after the replacement above until this
    // call.
    tuningMaster.setLibrary (*library);
    tuningMaster.forgetTuning();
}

} // namespace kalvo
