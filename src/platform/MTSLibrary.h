#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kalvo
{

/** The calls Kalvo makes of the MTS-ESP tuning service library.

    The service is a shared library outside the application; load() tries to
    open it and returns a library whose calls do nothing and report no master
    when it (or one of its functions) is missing. Tests hand MTSManager a fake.
    The client queries run on the clock thread: implementations must not block.
*/
class MTSLibrary
{
public:
    virtual ~MTSLibrary() = default;

    /** Opens "libMTS.so" from the usual library path, or gives the missing library. */
    static std::unique_ptr<MTSLibrary> load();

    /** A library that reports itself missing. */
    static std::unique_ptr<MTSLibrary> createMissing();

    virtual bool isAvailable() const = 0;

    //==============================================================================
    // Client side
    /** Registers this process as a client; false when the library cannot. */
    virtual bool registerClient() = 0;
    virtual void deregisterClient() = 0;
    virtual bool hasMaster() const = 0;
    /** channel -1 asks for all channels. */
    virtual bool shouldFilterNote (int note, int channel) const = 0;
    /** The note's deviation from twelve-tone equal temperament, in semitones. */
    virtual double getRetuningSemitones (int note, int channel) const = 0;
    /** Empty when the master gives no name. */
    virtual juce::String getScaleName() const = 0;

    //==============================================================================
    // Master side
    virtual void registerMaster() = 0;
    virtual void deregisterMaster() = 0;
    virtual int getNumClients() const = 0;
    /** Frequencies in Hz of MIDI notes 0..127. */
    virtual void setNoteTunings (const double* frequenciesHz) = 0;
    virtual void setScaleName (const juce::String& name) = 0;
    virtual void clearNoteFilter() = 0;
    /** channel -1 filters the note on all channels. */
    virtual void filterNote (bool shouldFilter, int note, int channel) = 0;
};

} // namespace kalvo
