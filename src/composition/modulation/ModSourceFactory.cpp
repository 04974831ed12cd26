/*
 * Maps kind codes to saved type names and to functions that construct the sources, all from one
 * table. Naming and creation look a row up by code; loading goes the other way, from name to code.
 * Unknown input gives an empty name, -1 or null, which callers have to check.
 */
#include "composition/modulation/ModSourceFactory.h"

#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"

#include <array>

namespace kalvo::ModSourceFactory
{

namespace
{
// One row of the table: the code is the search key, and make points to a function returning a new
// source owned by the caller.
struct Kind
{
    int code;
    const char* typeName;
    std::unique_ptr<ModSource> (*make)();
};

// Each instance has the same signature whatever the source class, so a plain function pointer can
// hold it.
template <typename Source>
std::unique_ptr<ModSource> makeSource()
{
    return std::make_unique<Source>();
}

// Each code must equal the one the class passes to its base constructor, because a source finds
// its saved name through that code. The array size must grow with the rows: too many rows do not
// compile, and too few leave zeroed entries.
const std::array<Kind, 11> kinds { {
    { ModSource::lfo, "LFO", makeSource<LFOSource> },
    { ModSource::envelope, "Envelope", makeSource<EnvelopeSource> },
    { ModSource::stepSequencer, "StepSequencer", makeSource<StepSequencerSource> },
    { ModSource::random, "Random", makeSource<RandomSource> },
    { ModSource::envelopeFollower, "EnvelopeFollower", makeSource<EnvelopeFollowerSource> },
    { ModSource::audioSidechain, "AudioSidechain", makeSource<AudioSidechainSource> },
    { ModSource::macroKnob, "MacroKnob", makeSource<MacroKnobSource> },
    { ModSource::midi, "Midi", makeSource<MidiSource> },
    { ModSource::miniNotation, MiniNotationSource::typeName, makeSource<MiniNotationSource> },
    { ModSource::osc, "Osc", makeSource<OscSource> },
    { ModSource::automation, "Automation", makeSource<AutomationSource> },
} };

const Kind* findKind (int code)
{
    for (const auto& kind : kinds)
        if (kind.code == code)
            return &kind;

    return nullptr;
}
}

juce::String getTypeName (int kindCode)
{
    const auto* kind = findKind (kindCode);
    return kind != nullptr ? juce::String (kind->typeName) : juce::String();
}

int getKindForTypeName (const juce::String& sourceType)
{
    // The legacy name has no row of its own, so it is matched before the search. Such a source is
    // saved again under the current name.
    if (sourceType == MiniNotationSource::legacyTypeName)
        return ModSource::miniNotation;

    for (const auto& kind : kinds)
        if (sourceType == kind.typeName)
            return kind.code;

    return -1;
}

std::unique_ptr<ModSource> create (int kindCode)
{
    const auto* kind = findKind (kindCode);
    return kind != nullptr && kind->make != nullptr ? kind->make() : nullptr;
}

} // namespace kalvo::ModSourceFactory
