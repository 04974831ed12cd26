/*
 * Turns Scala scale text into a list of pitches in cents and looks up the pitch of any degree,
 * including negative ones and those beyond one period. Parsing fills a local scale and hands it
 * over only when every line was valid, so a failure sets error and leaves the caller's result
 * untouched.
 */
#include "platform/ScalaScale.h"

#include "platform/ScalaTextLines.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr int maxNotes = 4096;
/** Far beyond any musical interval; keeps every table frequency finite. */
constexpr double maxAbsoluteCents = 120000.0;

// Accepts plain digits only, which rules out signs, spaces and exponents. Refusing zero keeps the
// later division and logarithm finite, and the finite check catches digit strings too long for a
// double.
bool parseRatioPart (const juce::String& digits, double& value)
{
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return false;

    value = digits.getDoubleValue();
    return std::isfinite (value) && value > 0.0;
}

/** A pitch word: cents when it holds a ".", else a ratio n/d or n. */
bool parsePitch (const juce::String& word, double& cents)
{
    // The point alone decides the form: "701.955" is cents, while "3/2" is a ratio giving 1200 *
    // log2(1.5), about 701.955, and "2" gives 1200.
    if (word.containsChar ('.'))
    {
        // The sign is removed only for the check; the value is read from the whole word. Ratios
        // take no sign, so "-5.0" passes and "-3/2" fails.
        auto number = word.startsWithChar ('-') || word.startsWithChar ('+') ? word.substring (1) : word;

        if (number.isEmpty() || ! number.containsOnly ("0123456789.") || number == "."
            || number.indexOfChar ('.') != number.lastIndexOfChar ('.'))
            return false;

        cents = word.getDoubleValue();
        return std::isfinite (cents);
    }

    double numerator = 0.0, denominator = 1.0;

    if (word.containsChar ('/'))
    {
        if (! parseRatioPart (word.upToFirstOccurrenceOf ("/", false, false), numerator)
            || ! parseRatioPart (word.fromFirstOccurrenceOf ("/", false, false), denominator))
            return false;
    }
    else if (! parseRatioPart (word, numerator))
    {
        return false;
    }

    cents = 1200.0 * std::log2 (numerator / denominator);
    return std::isfinite (cents);
}
}

ScalaScale ScalaScale::twelveToneEqual()
{
    ScalaScale scale;
    scale.description = "12-TET";

    // The starting note at 0 cents is implied, not stored; the list runs from 100 to 1200.
    for (int i = 1; i <= 12; ++i)
        scale.cents.push_back (100.0 * i);

    return scale;
}

double ScalaScale::getDegreeCents (long long degree) const noexcept
{
    const auto n = (long long) cents.size();

    if (n == 0)
        return 0.0;

    auto octave = degree / n;
    auto step = degree % n;

    // Division truncates toward zero, so negative degrees need this correction. With 12 equal
    // steps and a period of 1200, degree -1 becomes step 11 of octave -1: -1200 + 1100 = -100
    // cents.
    if (step < 0)
    {
        step += n;
        --octave;
    }

    return (double) octave * getPeriodCents() + (step == 0 ? 0.0 : cents[(size_t) (step - 1)]);
}

bool ScalaScale::parse (const juce::String& text, ScalaScale& result, juce::String& error)
{
    const auto lines = readScalaTextLines (text);
    ScalaScale scale;

    if (lines.empty())
    {
        error = "The scale file has no description line";
        return false;
    }

    // The first line is the description even when blank, and callers may then substitute a name.
    scale.description = lines.front().text.trim();

    // Blank lines after the description are skipped.
    std::vector<ScalaTextLine> values;

    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].text.trim().isNotEmpty())
            values.push_back (lines[i]);

    if (values.empty())
    {
        error = "The scale file gives no number of notes";
        return false;
    }

    int count = 0;

    // Only the first word counts, so a remark after the number is ignored.
    if (! parseScalaInteger (values.front().firstWord(), count) || count < 1 || count > maxNotes)
    {
        error = "Line " + juce::String (values.front().number) + ": the number of notes must be 1 to "
                + juce::String (maxNotes) + ", not '" + values.front().firstWord() + "'";
        return false;
    }

    // The first entry is the count itself, hence the minus one. Surplus lines are accepted and
    // ignored.
    if ((int) values.size() - 1 < count)
    {
        error =
            "The scale lists " + juce::String (count) + " notes but gives " + juce::String ((int) values.size() - 1);
        return false;
    }

    for (int i = 1; i <= count; ++i)
    {
        const auto& line = values[(size_t) i];
        double cents = 0.0;

        if (! parsePitch (line.firstWord(), cents))
        {
            error = "Line " + juce::String (line.number) + ": '" + line.firstWord()
                    + "' is neither a ratio nor a value in cents";
            return false;
        }

        // Applies to ratios as well, after their conversion to cents.
        if (std::abs (cents) > maxAbsoluteCents)
        {
            error = "Line " + juce::String (line.number) + ": the pitch '" + line.firstWord() + "' is out of range";
            return false;
        }

        scale.cents.push_back (cents);
    }

    result = std::move (scale);
    return true;
}

bool ScalaScale::load (const juce::File& file, ScalaScale& result, juce::String& error)
{
    juce::String text;
    // A file that cannot be read is not parsed, so error keeps the reason from the step that
    // failed.
    return loadScalaText (file, text, error) && parse (text, result, error);
}

} // namespace kalvo
