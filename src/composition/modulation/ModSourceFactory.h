#pragma once

#include "composition/modulation/ModSource.h"

#include <memory>

namespace kalvo
{

/** Makes sources by their saved "sourceType" and names each kind's type. */
namespace ModSourceFactory
{
/** "LFO", "Envelope", "StepSequencer", "Random", "EnvelopeFollower", "AudioSidechain",
    "MacroKnob", "Midi", "MiniNotation", "Osc", "Automation"; empty for another code. */
juce::String getTypeName (int kindCode);

/** The kind a saved type names ("Pattern" is an older name of "MiniNotation"), or -1. */
int getKindForTypeName (const juce::String& sourceType);

/** A new source of that kind with its defaults (a step sequencer has 8 steps),
    or null for an unknown kind. */
std::unique_ptr<ModSource> create (int kindCode);
}

} // namespace kalvo
