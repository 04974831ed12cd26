#pragma once

#include "platform/MTSLibrary.h"
#include "platform/MTSMaster.h"

#include <atomic>
#include <memory>

namespace kalvo
{

/** The process-wide MTS-ESP role: off, client (follows another master's
    tuning) or master (publishes Kalvo's own tuning, twelve-tone equal
    temperament until a scale is loaded, see MTSMaster).

    The mode is changed on the message thread; the note queries are read on the
    clock thread while notes are delivered. Without the MTS-ESP library a client
    has nothing to follow, so client mode is refused (the mode stays off and the
    log says why); master mode is entered unregistered: the tuning retunes Kalvo's
    own instruments and is published to no other program.
*/
class MTSManager
{
public:
    enum Mode : int
    {
        off = 0,
        client = 1,
        master = 2
    };

    /** The manager, created on first use with the library found on this machine. */
    static MTSManager& instance();

    ~MTSManager();

    /** 0 off, 1 client, 2 master; any other stored value acts as off. Any thread. */
    int getMode() const noexcept { return mode.load (std::memory_order_acquire); }

    /** Leaves the current role and enters the new one; client needs the library
        (isLibraryAvailable), without it the mode stays off. Message thread. */
    void setMode (int newMode);

    /** Whether the MTS-ESP library was found on this machine. */
    bool isLibraryAvailable() const { return library->isAvailable(); }

    static juce::String modeToString (int mode);
    static int modeFromString (const juce::String& text);

    /** Whether the active tuning asks for the note not to be played. Clock thread. */
    bool shouldFilterNote (int note) const;

    /** The note's deviation from twelve-tone equal temperament in semitones. Clock thread. */
    double getRetuningSemitones (int note) const;

    juce::String getScaleName() const;
    bool isConnected() const;
    int getNumClients() const;

    //==============================================================================
    // The master's tuning (message thread). Loading and resetting act in master
    // mode only; the tuning and its files survive mode changes.
    bool loadSclFile (const juce::File& file);
    bool loadKbmFile (const juce::File& file);
    void resetTuning();
    /** Empty outside master mode. */
    juce::String getSclFilePath() const;
    juce::String getKbmFilePath() const;
    const MTSMaster& getMaster() const noexcept { return tuningMaster; }

    /** Replaces the library and forgets any registration made with the old one;
        the mode becomes off. Only while nothing delivers notes. */
    void setLibraryForTesting (std::unique_ptr<MTSLibrary> newLibrary);

private:
    MTSManager();

    bool isClientUsable() const noexcept { return clientRegistered.load (std::memory_order_acquire); }
    bool ensureClientConnection();
    void releaseRegistrations();

    std::atomic<int> mode { off };
    std::unique_ptr<MTSLibrary> library;
    bool clientConnectionMade = false;
    std::atomic<bool> clientRegistered { false };
    MTSMaster tuningMaster;

    JUCE_DECLARE_NON_COPYABLE (MTSManager)
};

} // namespace kalvo
