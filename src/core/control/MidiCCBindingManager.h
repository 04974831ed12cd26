#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace kalvo
{

/** Maps incoming MIDI control changes onto controls of the application (macro
    knobs, mixer faders), made by MIDI learn: a control arms learn mode with a
    prepared binding and the next controller message completes it. Bindings
    are saved with the project; their apply callbacks are not, and the owners
    of the targets attach them again after a load.

    Message thread only; the lock guards the listener list and is held while
    listeners are told of changes.
*/
class MidiCCBindingManager
{
public:
    struct Binding
    {
        int ccNumber = -1; // -1 while prepared, and for a saved binding without one
        int channel = 0; // 1..16, or 0 for any channel
        juce::String targetType; // "macro_knob", or a mixer strip's kind
        juce::String targetId;
        juce::String displayName;
        std::function<void (float)> apply; // takes value / 127; may be empty
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Learn mode was armed, cancelled or completed. */
        virtual void learnStateChanged (bool learning) { juce::ignoreUnused (learning); }
        virtual void bindingsChanged() {}
    };

    MidiCCBindingManager() = default;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Arms learn mode with the binding to complete (replacing one already armed). */
    void startLearn (const Binding& binding);
    void cancelLearn();
    bool isLearning() const noexcept { return learning; }

    /** A controller message (value 0..127, channel 1..16). While learning it
        completes the binding; otherwise it drives every matching binding. True
        when it was consumed (learnt, or at least one binding matched). */
    bool handleControllerMessage (int ccNumber, int value, int channel);

    /** Out-of-range indices change nothing and notify nothing. */
    void removeBinding (int index);
    void removeBindingsForTarget (const juce::String& targetType, const juce::String& targetId);
    void clearBindings();

    /** Mutable, so that target owners can give loaded bindings their callbacks again. */
    std::vector<Binding>& getBindings() noexcept { return bindings; }
    const std::vector<Binding>& getBindings() const noexcept { return bindings; }

    /** "MidiCCBindings" with one "Binding" per binding; callbacks are not saved. */
    juce::ValueTree toValueTree() const;
    /** Replaces the bindings; a tree of another type leaves none. */
    void fromValueTree (const juce::ValueTree& tree);

private:
    void notifyLearnState (bool isLearningNow);
    void notifyBindingsChanged();

    std::vector<Binding> bindings;
    bool learning = false;
    Binding pending;
    juce::Array<Listener*> listeners;
    juce::CriticalSection listenerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCBindingManager)
};

} // namespace kalvo
