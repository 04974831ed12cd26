#pragma once

#include <cmath>

namespace kalvo::song
{

/** Limits of song time and of stored song documents, and the number helpers
    that keep values inside them. Beats are doubles, normalised values floats. */
inline constexpr double maxSongBeat = 1000000.0;
/** The shortest span a section, clip or recipe may have: one 960th of a beat. */
inline constexpr double minSongLengthBeats = 1.0 / 960.0;
/** Positions and lengths of automation envelopes stay below this. */
inline constexpr double maxAutomationBeat = 1.0e9;
/** Children of each list element of a stored song document. */
inline constexpr int maxStoredListItems = 10000;

/** 0 for NaN and infinities, otherwise clamped to 0..1. */
inline float clampUnit (float value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;

    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

/** 0 for NaN, infinities and negative values, otherwise at most maxAutomationBeat. */
inline double clampBeat (double beat) noexcept
{
    if (! std::isfinite (beat) || beat < 0.0)
        return 0.0;

    return beat < maxAutomationBeat ? beat : maxAutomationBeat;
}

/** Both finite, start at least 0, length above 0, end within maxAutomationBeat. */
inline bool isValidBeatRange (double start, double length) noexcept
{
    return std::isfinite (start) && std::isfinite (length) && start >= 0.0 && length > 0.0
           && start + length <= maxAutomationBeat;
}

/** A span a section or clip may occupy: start at least 0, length at least
    minSongLengthBeats, end within maxSongBeat. */
inline bool isValidSongRange (double start, double length) noexcept
{
    return std::isfinite (start) && std::isfinite (length) && start >= 0.0 && length >= minSongLengthBeats
           && start + length <= maxSongBeat;
}

/** Spans [s1, s1 + l1) and [s2, s2 + l2) overlap by more than 1e-9 beat. */
inline bool spansOverlap (double s1, double l1, double s2, double l2) noexcept
{
    constexpr double toleranceBeats = 1.0e-9;
    return s1 < s2 + l2 - toleranceBeats && s1 + l1 - toleranceBeats > s2;
}

} // namespace kalvo::song
