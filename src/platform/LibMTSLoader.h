#pragma once

#include "platform/MTSLibrary.h"

namespace kalvo
{

/** MTSLibrary over the MTS-ESP shared library, opened at run time.

    Every function is looked up by name; a missing library or function makes
    the whole library count as missing, so no call reaches a half-loaded one.
*/
class LibMTSLoader final : public MTSLibrary
{
public:
    static constexpr const char* libraryName = "libMTS.so";

    /** Opens the named library; isAvailable() tells whether it succeeded. */
    explicit LibMTSLoader (const juce::String& libraryPath);
    ~LibMTSLoader() override;

    bool isAvailable() const override { return available; }

    bool registerClient() override;
    void deregisterClient() override;
    bool hasMaster() const override;
    bool shouldFilterNote (int note, int channel) const override;
    double getRetuningSemitones (int note, int channel) const override;
    juce::String getScaleName() const override;

    void registerMaster() override;
    void deregisterMaster() override;
    int getNumClients() const override;
    void setNoteTunings (const double* frequenciesHz) override;
    void setScaleName (const juce::String& name) override;
    void clearNoteFilter() override;
    void filterNote (bool shouldFilter, int note, int channel) override;

private:
    using VoidFn = void (*)();
    using BoolFn = bool (*)();
    using IntFn = int (*)();
    using FilterFn = bool (*) (char note, char channel);
    using SetFilterFn = void (*) (bool doFilter, char note, char channel);
    using TableFn = const double* (*) ();
    using NameFn = const char* (*) ();
    using SetTuningsFn = void (*) (const double*);
    using SetNameFn = void (*) (const char*);

    template <typename Fn>
    Fn resolve (const char* name);

    juce::DynamicLibrary library;
    bool available = false;

    VoidFn registerClientFn = nullptr, deregisterClientFn = nullptr;
    BoolFn hasMasterFn = nullptr;
    FilterFn shouldFilterNoteFn = nullptr;
    TableFn getTuningTableFn = nullptr;
    NameFn getScaleNameFn = nullptr;
    VoidFn registerMasterFn = nullptr, deregisterMasterFn = nullptr, clearNoteFilterFn = nullptr;
    IntFn getNumClientsFn = nullptr;
    SetTuningsFn setNoteTuningsFn = nullptr;
    SetNameFn setScaleNameFn = nullptr;
    SetFilterFn filterNoteFn = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibMTSLoader)
};

} // namespace kalvo
