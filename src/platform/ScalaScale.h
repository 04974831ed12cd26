#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** A scale read from a Scala scale file (".scl"): its description and the
    pitch of every degree above 1/1 in cents, the last being the period
    (usually the octave, 1200 cents).

    The text format: lines beginning with "!" are comments; the first other line
    is the description (it may be empty), the next the number of notes, then one
    pitch per line: a value with a "." is cents, any other a ratio "n/d" or a
    whole number "n" (n/1). Text after the value on its line is ignored.
*/
struct ScalaScale
{
    juce::String description;
    std::vector<double> cents; // degree 1..N; cents.back() is the period

    /** Twelve-tone equal temperament: 100, 200, ..., 1200 cents. */
    static ScalaScale twelveToneEqual();

    /** False, with a message that names the line, when the text is no valid scale. */
    static bool parse (const juce::String& text, ScalaScale& result, juce::String& error);

    /** Reads a file; a file that cannot be read is an error too. */
    static bool load (const juce::File& file, ScalaScale& result, juce::String& error);

    int getNumNotes() const noexcept { return (int) cents.size(); }
    double getPeriodCents() const noexcept { return cents.empty() ? 0.0 : cents.back(); }

    /** The pitch of any degree (0 is 1/1; degrees beyond the period repeat it). */
    double getDegreeCents (long long degree) const noexcept;
};

} // namespace kalvo
