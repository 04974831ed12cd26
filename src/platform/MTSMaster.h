#pragma once

#include "platform/MTSLibrary.h"
#include "platform/TuningTable.h"

#include <atomic>
#include <memory>

namespace kalvo
{

/** Kalvo as the MTS-ESP tuning master: the tuning it publishes to every client
    on the machine (twelve-tone equal temperament until a Scala scale or
    keyboard mapping is loaded), the files it came from, and the registration.

    Loading and publishing run on the message thread. The note queries run on
    the clock thread while notes are delivered: a new tuning is swapped in with
    one atomic pointer, and the old one is freed only once no query can still
    be reading it.
*/
class MTSMaster
{
public:
    explicit MTSMaster (MTSLibrary& library);
    ~MTSMaster();

    /** The library the calls go to; only while not registered. */
    void setLibrary (MTSLibrary& newLibrary);

    /** True when registered (now or already); false when another master is active. */
    bool registerMaster();
    void deregisterMaster();
    bool isRegistered() const noexcept { return registered.load(); }

    /** While registered: the 128 note frequencies, the scale name and the filter of unmapped notes. */
    void sendTunings();

    /** Replaces the scale (the mapping loaded before is read again); false, with an
        ERROR line, when the file is missing or invalid, and nothing changes then. */
    bool loadSclFile (const juce::File& file);
    /** Replaces the mapping (the scale loaded before is read again); as loadSclFile. */
    bool loadKbmFile (const juce::File& file);
    /** Back to twelve-tone equal temperament; both files are forgotten. */
    void resetTo12Tet();
    /** As resetTo12Tet, without logging or publishing. */
    void forgetTuning();

    /** Clock thread: the note's deviation from equal temperament, in semitones. */
    double getRetuningSemitones (int note) const noexcept;
    /** Clock thread: whether the mapping leaves the note unmapped. */
    bool isNoteUnmapped (int note) const noexcept;
    /** Frequency in Hz of a MIDI note under the current tuning. */
    double getFrequencyHz (int note) const noexcept;

    /** Empty for the initial tuning. */
    juce::String getScaleName() const;
    int getNumClients() const;
    juce::String getSclPath() const { return sclPath; }
    juce::String getKbmPath() const { return kbmPath; }

private:
    bool buildAndInstall (const ScalaScale& scale, const KeyboardMapping& mapping, juce::String& error);
    void install (std::unique_ptr<TuningTable> table);

    template <typename Reader>
    auto readTuning (Reader&& reader) const noexcept
    {
        readers.fetch_add (1);
        const auto result = reader (*published.load());
        readers.fetch_sub (1);
        return result;
    }

    MTSLibrary* library;
    std::unique_ptr<TuningTable> tuning; // message thread; published points at it
    std::atomic<const TuningTable*> published { nullptr };
    mutable std::atomic<int> readers { 0 };
    juce::String sclPath, kbmPath;
    std::atomic<bool> registered { false };

    JUCE_DECLARE_NON_COPYABLE (MTSMaster)
};

} // namespace kalvo
