/*
 * Turns wheel and RPN controller messages into a bend in semitones per channel. The RPN number
 * arrives in controllers 101 and 100 and is kept per channel until controller 6 brings its value.
 * A change to a bend, range or zone recomputes the totals that readers see.
 */
#include "engine/dsp/PitchBendTracker.h"

namespace kalvo::engine
{

void PitchBendTracker::reset() noexcept
{
    bend.fill (0.0f);
    range.fill (defaultRangeSemitones);
    // 127 / 127 is the null RPN, so data entry is ignored until a parameter is selected.
    rpnMsb.fill (127);
    rpnLsb.fill (127);
    mpeLowerZone = false;
    updateTotals();
}

void PitchBendTracker::centreBends() noexcept
{
    bend.fill (0.0f);
    updateTotals();
}

bool PitchBendTracker::processMessage (const juce::MidiMessage& m) noexcept
{
    const int ch = m.getChannel();

    if (ch < 1 || ch > 16)
        return false;

    if (m.isPitchWheel())
    {
        // The 14-bit wheel rests at 8192: 0 gives -1, and 16383 gives just under 1.
        bend[(size_t) ch] = juce::jlimit (-1.0f, 1.0f, (float) (m.getPitchWheelValue() - 8192) / 8192.0f);
        updateTotals();
        return true;
    }

    if (! m.isController())
        return false;

    const int cc = m.getControllerNumber();
    const int value = m.getControllerValue();

    if (cc == 101)
    {
        rpnMsb[(size_t) ch] = value;
        return true;
    }
    if (cc == 100)
    {
        rpnLsb[(size_t) ch] = value;
        return true;
    }

    if (cc == 6 && rpnMsb[(size_t) ch] == 0)
    {
        if (rpnLsb[(size_t) ch] == 0)
            range[(size_t) ch] = (float) value;
        else if (rpnLsb[(size_t) ch] == 6 && ch == 1)
            mpeLowerZone = value > 0;
        else
            return false;

        updateTotals();
        return true;
    }

    return false;
}

void PitchBendTracker::updateTotals() noexcept
{
    const float master = mpeLowerZone ? bend[1] * range[1] : 0.0f;

    // Channel 1 already has the master bend as its own. With 0.5 * 2 there and 0.25 * 48 on
    // channel 3, channel 3 totals 13 semitones.
    for (size_t ch = 1; ch < totals.size(); ++ch)
        totals[ch] = bend[ch] * range[ch] + (ch > 1 ? master : 0.0f);
}

} // namespace kalvo::engine
