/*
 * Supplies chord progressions by index and weighted next-chord candidates by scale degree. Both
 * come from function-local static tables that are built on first use and only read afterwards. The
 * progression functions return references into the shared list, while chordTransitions picks a
 * major or minor row and returns a copy that the caller owns.
 */
#include "composition/theory/MusicTheory.h"

namespace kalvo::MusicTheory
{

namespace
{
using TransitionRow = std::vector<ChordTransition>;

// Rows for degrees 1..7, in the order callers draw from; each row sums to 1.
const TransitionRow& majorRow (int degree)
{
    static const TransitionRow rows[] = {
        { { 4, 0.25f }, { 5, 0.25f }, { 6, 0.2f }, { 2, 0.15f }, { 3, 0.15f } },
        { { 5, 0.4f }, { 7, 0.25f }, { 4, 0.2f }, { 1, 0.15f } },
        { { 6, 0.35f }, { 4, 0.25f }, { 2, 0.2f }, { 1, 0.2f } },
        { { 5, 0.35f }, { 1, 0.25f }, { 2, 0.2f }, { 7, 0.2f } },
        { { 1, 0.5f }, { 6, 0.2f }, { 4, 0.15f }, { 3, 0.15f } },
        { { 2, 0.3f }, { 4, 0.25f }, { 5, 0.25f }, { 1, 0.2f } },
        { { 1, 0.5f }, { 3, 0.25f }, { 6, 0.15f }, { 5, 0.1f } },
    };
    // Degrees count from 1 and rows from 0. Nothing is checked here, so degree must already lie in
    // 1..7.
    return rows[degree - 1];
}

const TransitionRow& minorRow (int degree)
{
    // Row 0 is degree 1, as in majorRow. The tonic row here can move to 7 but not to 2, the
    // reverse of major.
    static const TransitionRow rows[] = {
        { { 4, 0.3f }, { 5, 0.25f }, { 6, 0.2f }, { 3, 0.15f }, { 7, 0.1f } },
        { { 5, 0.4f }, { 7, 0.3f }, { 1, 0.2f }, { 4, 0.1f } },
        { { 4, 0.3f }, { 6, 0.3f }, { 1, 0.2f }, { 7, 0.2f } },
        { { 5, 0.35f }, { 1, 0.25f }, { 7, 0.2f }, { 2, 0.2f } },
        { { 1, 0.5f }, { 6, 0.2f }, { 4, 0.2f }, { 7, 0.1f } },
        { { 4, 0.3f }, { 5, 0.25f }, { 2, 0.25f }, { 7, 0.2f } },
        { { 1, 0.4f }, { 3, 0.3f }, { 6, 0.2f }, { 4, 0.1f } },
    };
    return rows[degree - 1];
}
}

const std::vector<ChordProgression>& getChordProgressions()
{
    // The index is stored by callers as a template index, so the order is fixed.
    static const std::vector<ChordProgression> progressions {
        { "I-IV-V-I", { 1, 4, 5, 1 } },   { "I-V-vi-IV", { 1, 5, 6, 4 } },
        { "ii-V-I", { 2, 5, 1, 1 } },     { "12-bar Blues", { 1, 1, 1, 1, 4, 4, 1, 1, 5, 4, 1, 5 } },
        { "Andalusian", { 6, 5, 4, 3 } }, { "I-vi-IV-V", { 1, 6, 4, 5 } },
        { "vi-IV-I-V", { 6, 4, 1, 5 } },  { "I-IV-vi-V", { 1, 4, 6, 5 } },
    };
    return progressions;
}

const ChordProgression& getChordProgression (int index)
{
    const auto& progressions = getChordProgressions();
    // The range test runs on the signed index, before the cast: -1 and 8 both give entry 0, 7
    // gives the last entry.
    return progressions[index >= 0 && index < (int) progressions.size() ? (size_t) index : 0];
}

std::vector<ChordTransition> chordTransitions (int degree, bool minorMode)
{
    // Must come before the row helpers, which would index outside their arrays for 0 or 8. This
    // fallback ignores minorMode.
    if (degree < 1 || degree > 7)
        return { { 1, 0.5f }, { 4, 0.25f }, { 5, 0.25f } };

    return minorMode ? minorRow (degree) : majorRow (degree);
}

} // namespace kalvo::MusicTheory
