// The "ModulationMatrix" tree comes from project files and undo snapshots. The
// input is read as its XML text into a matrix with a few targets registered,
// which then runs clock ticks through a tempo change, notes, MIDI, OSC, a
// transport jump and an automation recording, and is written and read again:
// nothing may crash or hang, and every target keeps a finite value in its range.
#include "composition/modulation/ModTarget.h"
#include "composition/modulation/ModulationMatrix.h"

#include <cmath>
#include <cstdlib>

using namespace kalvo;

namespace
{
// Target ids that saved routes may name, the first one as a node parameter would.
const char* const targetIds[] = { "00000000000000000000000000000001:param", "global:tempo",
                                  "00000000000000000000000000000002:plugin:cutoff" };

void registerTargets (ModulationMatrix& matrix)
{
    matrix.registerTarget (std::make_shared<ModTarget> (targetIds[0], "Node:Param", 0.0f, 1.0f, 0.5f));
    matrix.registerTarget (std::make_shared<ModTarget> (targetIds[1], "Global:Tempo (BPM)", 20.0f, 300.0f, 120.0f));
    matrix.registerTarget (std::make_shared<ModTarget> (targetIds[2], "Synth:Cutoff", 20.0f, 20000.0f, 1000.0f));
}

void checkTargets (const ModulationMatrix& matrix)
{
    for (const auto& id : matrix.getTargetIds())
    {
        const auto* target = matrix.getTarget (id);
        const auto value = target->getModulatedValue();

        if (! std::isfinite (value) || value < target->getMinimum() || value > target->getMaximum())
            std::abort();
    }
}

void run (ModulationMatrix& matrix)
{
    matrix.setRandomSeed (1234);
    matrix.beginAutomationRecording();
    double beat = 0.0;

    for (int tick = 0; tick < 200; ++tick)
    {
        const double bpm = tick < 100 ? 120.0 : 174.0;
        beat += bpm / 60.0 * 0.001;

        if (tick == 10)
            matrix.triggerEnvelopes ("00000000000000000000000000000001", true);
        if (tick == 60)
            matrix.triggerEnvelopes ("00000000000000000000000000000001", false);
        if (tick == 20)
            matrix.handleController (1, 100, 1);
        if (tick == 30)
            matrix.handleOscMessage ("/kalvo/mod", 0.75f);
        if (tick == 150)
            matrix.syncToTransport (1.0, bpm);

        const juce::ScopedLock sl (matrix.getLock());
        matrix.captureBaseValues();
        matrix.recordAutomationSources (beat, bpm);
        matrix.advance (0.001, beat, bpm);
    }

    matrix.endAutomationRecording();
    checkTargets (matrix);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! juce::CharPointer_UTF8::isValidString ((const char*) data, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 ((const char*) data, (int) size);

    // JUCE 7's XML reader never returns from an element whose content holds a
    // processing instruction before text ("<a><?p?>x</a>"); that is the reader's
    // fault, not the matrix's, so such inputs are left out here.
    if (text.indexOf (1, "<?") >= 0)
        return 0;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml (*xml);

    ModulationMatrix matrix;
    registerTargets (matrix);
    matrix.fromValueTree (tree);
    run (matrix);

    // What was written reads back into a matrix that plays as well.
    ModulationMatrix again;
    registerTargets (again);
    again.fromValueTree (matrix.toValueTree());
    run (again);
    return 0;
}
