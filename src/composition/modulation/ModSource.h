#pragma once

#include "base/ClassTag.h"
#include "composition/modulation/SourceSetting.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kalvo
{

/** The base of every modulation source: LFO, envelope, step sequencer, random,
    envelope follower, audio sidechain, macro knob, MIDI, mini-notation, OSC and
    automation. The matrix owns its sources, advances them on every clock tick,
    reads their values through routes and turns each of their modulatable
    parameters into a "mod:" target.

    Threads: the matrix calls advance(), getValue() and the event and gate
    operations under its lock, on the clock thread during ticks or on the
    message thread. Settings are SourceSettings (relaxed atomics) that cards
    write directly on the message thread; text and list members change only
    through setters that take the matrix lock (matrixLock, set when the matrix
    adopts the source), so the clock never reads them half-written.
*/
class ModSource
{
    KALVO_CLASS_TAG_ROOT (ModSource)
public:
    /** Kind codes, saved as "type". */
    enum Kind : int
    {
        lfo = 0,
        envelope = 1,
        stepSequencer = 2,
        random = 3,
        envelopeFollower = 4,
        audioSidechain = 5,
        macroKnob = 6,
        midi = 7,
        miniNotation = 8,
        osc = 9,
        automation = 10
    };

    /** One modulatable parameter of a source; the matrix makes it the target
        "mod:" + source id + ":" + id. */
    struct SourceParamDescriptor
    {
        juce::String id; // equal to its saved attribute name
        juce::String displayName;
        float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
        std::function<float()> getter; // the unmodulated value
    };

    /** Number of colours of the source palette; colourPaletteIndex wraps into it. */
    static constexpr int numColours = 12;

    virtual ~ModSource();

    //==============================================================================
    /** Current output, usually -1..1 or 0..1. */
    virtual float getValue() const = 0;
    /** The output as if the source ran at that multiple of its own rate. */
    virtual float getValueAtRate (float rateMultiplier) const;
    /** Moves the state on; beatPosition and bpm are stored before. */
    virtual void advance (double elapsedSeconds) = 0;
    virtual void reset() = 0;
    virtual void gateOn() {}
    virtual void gateOff() {}
    virtual void setRandomSeed (std::uint64_t) {}
    /** The transport jumped to beatPosition: sources that follow the beat re-phase. */
    virtual void syncToTransport() {}

    virtual std::vector<SourceParamDescriptor> getModulatableSourceParams() const { return {}; }
    virtual void clearParamOffsets() {}
    /** Adds to the offset of the parameter with that id; an unknown id changes nothing. */
    virtual void addParamOffset (const juce::String& parameterId, float amount);

    /** The "ModSource" element: base attributes, then the kind's. */
    virtual juce::ValueTree toValueTree() const;
    /** Reads the base attributes ("type" is left to the matrix); kinds read theirs after. */
    virtual void fromValueTree (const juce::ValueTree& tree);

    //==============================================================================
    int getType() const noexcept { return type; }
    /** The saved "sourceType" of this kind. */
    juce::String getSourceTypeName() const;
    /** colourPaletteIndex wrapped into 0..numColours-1 (13 gives 1, -1 gives 11). */
    int getCycleColourIndex() const noexcept;

    const int type;
    juce::Uuid id;
    juce::String name;
    int colourPaletteIndex = -1; // -1: none yet, the matrix assigns one
    juce::CriticalSection* matrixLock = nullptr; // the matrix's, set on adoption
    SourceSetting<double> beatPosition { 0.0 };
    SourceSetting<double> bpm { 120.0 };

    //==============================================================================
    /** 32 hexadecimal digits (dashes allowed) as a Uuid; false for anything else. */
    static bool parseUuid (const juce::String& text, juce::Uuid& result);
    /** A saved number that is finite, or the fallback. */
    static float readFinite (const juce::ValueTree& tree, const juce::Identifier& key, float fallback);

protected:
    ModSource (int kindCode, juce::String defaultName);

    /** Holds the matrix lock (re-entrantly) when the source has one. */
    class ScopedMatrixLock
    {
    public:
        explicit ScopedMatrixLock (const ModSource& source) noexcept;
        ~ScopedMatrixLock();

    private:
        juce::CriticalSection* lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedMatrixLock)
    };

    /** Copies a text member under the matrix lock. */
    juce::String readLocked (const juce::String& text) const;
    /** Replaces a text member under the matrix lock. */
    void writeLocked (juce::String& text, const juce::String& value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModSource)
};

} // namespace kalvo
