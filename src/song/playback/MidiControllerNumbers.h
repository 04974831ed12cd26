#pragma once

namespace kalvo::song::MidiControllerNumbers
{
/** The controllers song playback keeps track of. */
inline constexpr int sustainPedal = 64;
inline constexpr int allSoundOff = 120;
inline constexpr int resetAllControllers = 121;
inline constexpr int allNotesOff = 123;
/** Sustain values from here on hold the pedal down. */
inline constexpr int pedalDown = 64;
} // namespace kalvo::song::MidiControllerNumbers
