#pragma once

#include <memory>
#include <vector>

namespace kalvo::song
{

class SongDocument;

/** One point of the song's tempo: from beat on, bpm, held until the next point
    (step) or ramping to it. */
struct SongTempoPoint
{
    double beat = 0.0;
    double bpm = 120.0;
    bool step = true;
};

using SongTempoPoints = std::vector<SongTempoPoint>;

/** The song's tempo over time, sorted by beat. Immutable once made: the clock
    thread keeps reading a map it holds while the message thread installs
    another. */
class SongTempoMap
{
public:
    explicit SongTempoMap (SongTempoPoints sortedPoints) : points (std::move (sortedPoints)) {}

    /** The tempo at a song beat: before the first point its tempo, from a step
        point its tempo, else linear towards the next point. 120 without points. */
    double getTempoAt (double beat) const noexcept;

    const SongTempoPoints& getPoints() const noexcept { return points; }

    /** True when there are no points or all have the first one's tempo. */
    static bool isConstant (const SongTempoPoints&) noexcept;

private:
    const SongTempoPoints points;
};

using SongTempoMapPtr = std::shared_ptr<const SongTempoMap>;

/** The slowest and fastest song tempo. */
inline constexpr double minSongTempo = 20.0, maxSongTempo = 300.0;

/** The tempo of a normalised lane value. */
double songTempoOfValue (double value) noexcept;

/** The tempo points of the document: its base tempo from beat 0, then what the
    enabled envelopes of its tempo lane give, back to the base tempo after
    each stretch of envelopes. Never empty. */
SongTempoPoints buildSongTempoPoints (const SongDocument&);

} // namespace kalvo::song
