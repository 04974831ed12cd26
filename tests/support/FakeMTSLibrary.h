/*
 * Plays the tuning library for code that acts as its client or its master. Queries are answered
 * from a shared Calls record, and registrations, published tunings, names and filters are written
 * into the same record. Whoever made the record can keep a pointer to it, set answers before or
 * between calls, and read the results even after the library object is gone. Channel arguments are
 * ignored throughout.
 */
#pragma once

#include "platform/MTSLibrary.h"

#include <map>
#include <set>
#include <vector>
#include <memory>

namespace kalvo::test
{

/** Records what the manager asks of the library and answers from a table. */
class FakeMTSLibrary final : public MTSLibrary
{
public:
    struct Calls
    {
        int clientRegistrations = 0, masterRegistrations = 0, masterDeregistrations = 0;
        bool otherMasterPresent = false, clientRegistrationFails = false;
        std::map<int, double> retuning;
        std::map<int, bool> filtered;
        juce::String scaleName, publishedName;
        double publishedA4 = 0.0;
        std::vector<double> publishedHz; // the last tuning published, notes 0..127
        std::set<int> masterFilteredNotes; // what the master filters since its last clear
    };

    explicit FakeMTSLibrary (std::shared_ptr<Calls> c) : calls (std::move (c)) {}

    bool isAvailable() const override { return true; }
    bool registerClient() override
    {
        // Counted before the outcome is decided, so refused registrations are included.
        ++calls->clientRegistrations;
        return ! calls->clientRegistrationFails;
    }
    void deregisterClient() override {}
    bool hasMaster() const override { return calls->otherMasterPresent; }

    bool shouldFilterNote (int note, int) const override
    {
        // A note without an entry passes unfiltered, and find() leaves the table as the test
        // filled it.
        auto it = calls->filtered.find (note);
        return it != calls->filtered.end() && it->second;
    }

    double getRetuningSemitones (int note, int) const override
    {
        // Notes missing from the table get 0.0 semitones, that is, no retuning.
        auto it = calls->retuning.find (note);
        return it != calls->retuning.end() ? it->second : 0.0;
    }

    juce::String getScaleName() const override { return calls->scaleName; }
    void registerMaster() override { ++calls->masterRegistrations; }
    void deregisterMaster() override { ++calls->masterDeregistrations; }
    int getNumClients() const override { return 3; }
    void setNoteTunings (const double* hz) override
    {
        calls->publishedA4 = hz[69];
        // Copies the values, so the caller's array need not outlive the call; it must hold 128
        // entries.
        calls->publishedHz.assign (hz, hz + 128);
    }
    void setScaleName (const juce::String& name) override { calls->publishedName = name; }
    void clearNoteFilter() override { calls->masterFilteredNotes.clear(); }
    void filterNote (bool shouldFilter, int note, int) override
    {
        if (shouldFilter)
            calls->masterFilteredNotes.insert (note);
        else
            calls->masterFilteredNotes.erase (note);
    }

private:
    std::shared_ptr<Calls> calls;
};

} // namespace kalvo::test
