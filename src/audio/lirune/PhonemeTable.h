#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** One sound of the vocal synth: whether a glottal pulse sounds, three formant
    frequencies and bandwidths (Hz), the share of noise, the amplitude and the
    weight by which a syllable's duration is shared out. */
struct Phoneme
{
    const char* name;
    bool voiced;
    float f1, f2, f3, b1, b2, b3;
    float noise, amplitude, weight;
};

/** The 34 phonemes the lyric compiler and the voice know, by row number. Row 0
    is "aa", which a name that is not in the table also resolves to; row 33,
    "_", is silence. Constant; any thread. */
namespace PhonemeTable
{
inline constexpr int numPhonemes = 34;

/** The row of a name (exact, lower case), or 0 when the table has no such name. */
int findRow (const juce::String& name);

/** The whole table, by row. */
extern const Phoneme rows[numPhonemes];

/** The phoneme of a row clamped to 0..33. */
inline const Phoneme& get (int row) noexcept
{
    return rows[row < 0 ? 0 : (row >= numPhonemes ? numPhonemes - 1 : row)];
}
}

} // namespace kalvo
