#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/notes/NoteEvent.h"
#include "composition/notes/SoundingNoteMap.h"

#include <atomic>
#include <vector>

namespace kalvo
{

/** The base of the note transformer kinds (node type 3): note events come in,
    are changed, dropped, multiplied, delayed or replaced, and leave through one
    output callback.

    Threads: event entry, advance and reset run on the clock thread with the
    project's graph lock held; events a transformer emits are routed on inside
    the same call. The kinds' setters run on the message thread and take the
    graph lock themselves, so they never overlap event processing.
*/
class Transformer : public CompositionNode
{
    KALVO_CLASS_TAG (Transformer, CompositionNode)
public:
    /** An event waiting for release, with its remaining time in beats. */
    struct PendingEvent
    {
        NoteEvent event;
        double remainingBeats = 0.0;
    };

    ~Transformer() override;

    //==============================================================================
    /** Replaces the output callback; while it is empty emitted events are dropped. */
    void setNoteEventCallback (NoteEventCallback newCallback) override;

    /** Entry for events on input port 0. */
    virtual void receiveNoteEvent (const NoteEvent& event);
    /** Entry for events on input port 1; the base ignores them. */
    virtual void receiveSecondaryEvent (const NoteEvent& event);
    /** A short text for the node's body on the canvas. */
    virtual juce::String getStatusText() const;
    /** True for kinds that change pitches; turns on note-off tracking. */
    virtual bool remapsPitch() const;

    //==============================================================================
    int getActivityCount() const override;
    bool producesNotes() const override { return true; }
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::transformer; }
    void advance (double beats) override;
    /** Sends the note-offs of every sounding remapped note and of the pending
        note-offs, drops pending note-ons. */
    void reset() override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    const juce::String& getTransformerType() const noexcept { return transformerType; }
    const std::vector<PendingEvent>& getPendingEvents() const noexcept { return pendingEvents; }

    /** Note-ons of a pitch-changing kind whose note-offs are still to come. */
    size_t getNumSoundingPairs() const noexcept { return notePairs.size(); }

    //==============================================================================
    std::atomic<bool> enabled { true }; // false passes every event through unchanged
    int numInputs = 1; // input ports the canvas draws
    double freezeBeatAccumulator = 0.0; // frozen beats since the last reseed
    double freezeLoopBeats = 4.0; // a frozen node reseeds after this many beats

    /** The transformer kind names, as saved in "transformerType". */
    static const juce::StringArray& getTransformerTypeNames();

protected:
    explicit Transformer (const juce::String& typeName);

    /** Changes the event in place; false drops it. */
    virtual bool transform (NoteEvent& event) = 0;

    /** Sends an event out; a note-on emitted while a note-on is being transformed
        is recorded as one of its output pitches. */
    void emitEvent (const NoteEvent& event);
    /** Emits now for a delay of 0 or less, else holds the event that many beats. */
    void scheduleEvent (const NoteEvent& event, double delayBeats);
    void countNoteOn() noexcept { activityCount.fetch_add (1, std::memory_order_relaxed); }

    /** Whether the node handles this event or lets it pass unchanged. A note-on
        follows the enabled switch and is remembered; its note-off goes the same
        way, so bypassing a node while a key is down never leaves a note sounding
        (or held by the node) on the other path. */
    bool handlesEvent (const NoteEvent& event);

    //==============================================================================
    // Values that exist as a member and as a node parameter, which the kinds add
    // in their constructors and keep the handles of.
    /** The parameter's value plus modulation, clamped; the member for a handle that names none. */
    template <typename Value>
    Value effectiveValue (ParameterHandle parameter, Value member) const noexcept
    {
        const auto* p = getParameter (parameter);
        return p != nullptr ? (Value) p->getEffectiveValue() : member;
    }

    /** The parameter's stored value (no modulation); the member for a handle that names none. */
    template <typename Value>
    Value storedValue (ParameterHandle parameter, Value member) const noexcept
    {
        const auto* p = getParameter (parameter);
        return p != nullptr ? (Value) p->getValue() : member;
    }

    /** Stores an already clamped value in the member and the parameter. */
    template <typename Value>
    void storeValue (ParameterHandle parameter, Value& member, Value value) noexcept
    {
        member = value;

        if (auto* p = getParameter (parameter))
            p->setValue ((float) value);
    }

    //==============================================================================
    // Random forms over the node's own generator.
    /** Swaps each element from the second on with one at a uniform index in 0..i. */
    template <typename Item>
    void shuffle (std::vector<Item>& items)
    {
        for (size_t i = 1; i < items.size(); ++i)
            std::swap (items[i], items[(size_t) nextRandomIndex (i + 1)]);
    }

    /** One draw picks an index by weight: the first whose running sum reaches
        u = (r >> 40) · 2^-24 · total, else the last. 0 for no weights. */
    size_t chooseWeighted (const std::vector<float>& weights);

    /** Three decimals without trailing zeros or point: 0.25, 0.125, 2. */
    static juce::String formatTrimmed (double value);

    static NoteEvent makeNoteOff (const NoteEvent& noteOn);

private:
    void emitPairedNoteOffs (const NoteEvent& noteOff, const std::vector<int>& pitches);

    const juce::String transformerType;
    NoteEventCallback noteCallback;
    std::atomic<int> activityCount { 0 };

    SoundingNoteMap<std::vector<int>> notePairs; // output pitches of each sounding note-on
    std::vector<int>* captureTarget = nullptr;
    SoundingNoteMap<bool> noteHandled; // for each sounding note-on: handled, or passed by

    std::vector<PendingEvent> pendingEvents;
    std::vector<NoteEvent> dueList;
    bool releasing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Transformer)
};

} // namespace kalvo
