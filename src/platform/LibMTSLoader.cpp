/*
 * Binds the MTS-ESP functions by name when constructed and forwards each call through the stored
 * pointers. A single flag, available, guards them all: without the library, queries answer false,
 * 0 or an empty string and commands do nothing. Notes outside 0 to 127 are stopped here before
 * they reach the library.
 */
#include "platform/LibMTSLoader.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Note 69 gives 440 Hz and note 81, twelve steps up, gives 880 Hz.
double equalTemperedFrequencyHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
}

//==============================================================================
template <typename Fn>
Fn LibMTSLoader::resolve (const char* name)
{
    // A failed lookup only ever clears the flag, so one missing function outweighs any number
    // found after it.
    auto* symbol = library.getFunction (name);

    if (symbol == nullptr)
        available = false;

    return reinterpret_cast<Fn> (symbol);
}

LibMTSLoader::LibMTSLoader (const juce::String& libraryPath)
{
    if (! library.open (libraryPath))
        return;

    // Must be set before the lookups, which can only clear it.
    available = true;
    registerClientFn = resolve<VoidFn> ("MTS_RegisterClient");
    deregisterClientFn = resolve<VoidFn> ("MTS_DeregisterClient");
    hasMasterFn = resolve<BoolFn> ("MTS_HasMaster");
    shouldFilterNoteFn = resolve<FilterFn> ("MTS_ShouldFilterNote");
    getTuningTableFn = resolve<TableFn> ("MTS_GetTuningTable");
    getScaleNameFn = resolve<NameFn> ("MTS_GetScaleName");
    registerMasterFn = resolve<VoidFn> ("MTS_RegisterMaster");
    deregisterMasterFn = resolve<VoidFn> ("MTS_DeregisterMaster");
    getNumClientsFn = resolve<IntFn> ("MTS_GetNumClients");
    setNoteTuningsFn = resolve<SetTuningsFn> ("MTS_SetNoteTunings");
    setScaleNameFn = resolve<SetNameFn> ("MTS_SetScaleName");
    clearNoteFilterFn = resolve<VoidFn> ("MTS_ClearNoteFilter");
    filterNoteFn = resolve<SetFilterFn> ("MTS_FilterNote");

    // Pointers that were found dangle once the library is closed; the cleared flag is what keeps
    // them from being called.
    if (! available)
        library.close();
}

LibMTSLoader::~LibMTSLoader() = default;

bool LibMTSLoader::registerClient()
{
    if (! available)
        return false;

    // True means the call was made, not that a master is present; hasMaster() answers that.
    registerClientFn();
    return true;
}

void LibMTSLoader::deregisterClient()
{
    if (available)
        deregisterClientFn();
}

bool LibMTSLoader::hasMaster() const { return available && hasMasterFn(); }

bool LibMTSLoader::shouldFilterNote (int note, int channel) const
{
    if (! available || note < 0 || note > 127)
        return false;

    return shouldFilterNoteFn ((char) note, (char) channel);
}

// The channel is ignored, since one table serves all channels. If the table holds 880 Hz for note
// 69, the result is 12 * log2 (880 / 440) = 12 semitones.
double LibMTSLoader::getRetuningSemitones (int note, int) const
{
    if (! available || note < 0 || note > 127)
        return 0.0;

    const auto* table = getTuningTableFn();

    // Written as a negated comparison so that NaN is caught along with zero and negative values,
    // for which the logarithm has no finite result.
    if (table == nullptr || ! (table[note] > 0.0))
        return 0.0;

    return 12.0 * std::log2 (table[note] / equalTemperedFrequencyHz (note));
}

juce::String LibMTSLoader::getScaleName() const
{
    if (! available)
        return {};

    // The text is copied into a juce::String, so the result doesn't depend on the library's
    // buffer.
    const auto* name = getScaleNameFn();
    return name != nullptr ? juce::String::fromUTF8 (name) : juce::String();
}

void LibMTSLoader::registerMaster()
{
    if (available)
        registerMasterFn();
}

void LibMTSLoader::deregisterMaster()
{
    if (available)
        deregisterMasterFn();
}

int LibMTSLoader::getNumClients() const { return available ? getNumClientsFn() : 0; }

void LibMTSLoader::setNoteTunings (const double* frequenciesHz)
{
    // Only null can be checked here; the caller must supply 128 frequencies, one for each MIDI
    // note.
    if (available && frequenciesHz != nullptr)
        setNoteTuningsFn (frequenciesHz);
}

void LibMTSLoader::setScaleName (const juce::String& name)
{
    if (available)
        setScaleNameFn (name.toRawUTF8());
}

void LibMTSLoader::clearNoteFilter()
{
    if (available)
        clearNoteFilterFn();
}

void LibMTSLoader::filterNote (bool shouldFilter, int note, int channel)
{
    if (available && note >= 0 && note <= 127)
        filterNoteFn (shouldFilter, (char) note, (char) channel);
}

} // namespace kalvo
