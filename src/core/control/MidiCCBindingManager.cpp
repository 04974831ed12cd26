/*
 * Routes each controller message one of two ways, depending on a single learning flag: it either
 * completes the pending binding or drives the bindings that match. startLearn stores the prepared
 * binding and sets the flag, and handleControllerMessage fills in the number and channel, clears
 * the flag and applies the value at once. Changes to learn mode and to the list are announced
 * separately, through notifyLearnState and notifyBindingsChanged. Saving writes everything but the
 * callbacks, so a loaded binding matches messages but moves nothing until its apply is set.
 */
#include "core/control/MidiCCBindingManager.h"

#include "base/Logger.h"

#include <algorithm>

namespace kalvo
{

namespace
{
namespace ids
{
// These names are the saved format: renaming one makes bindings in existing projects unreadable.
static const juce::Identifier bindings ("MidiCCBindings");
static const juce::Identifier binding ("Binding");
static const juce::Identifier ccNumber ("ccNumber");
static const juce::Identifier channel ("channel");
static const juce::Identifier targetType ("targetType");
static const juce::Identifier targetId ("targetId");
static const juce::Identifier displayName ("displayName");
}

constexpr float maxControllerValue = 127.0f;
}

void MidiCCBindingManager::addListener (Listener* listener)
{
    // The notify loops call through every entry unchecked, so null must not get in. A listener
    // added twice is told twice, and removeListener drops both entries.
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.add (listener);
}

void MidiCCBindingManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void MidiCCBindingManager::notifyLearnState (bool isLearningNow)
{
    // Held for the whole round, so a removal from another thread returns only once no callback of
    // this round is running.
    const juce::ScopedLock sl (listenerLock);

    for (auto* l : listeners)
        l->learnStateChanged (isLearningNow);
}

void MidiCCBindingManager::notifyBindingsChanged()
{
    const juce::ScopedLock sl (listenerLock);

    for (auto* l : listeners)
        l->bindingsChanged();
}

//==============================================================================
void MidiCCBindingManager::startLearn (const Binding& binding)
{
    pending = binding;
    learning = true;
    notifyLearnState (true);
    KALVO_LOG_INFO ("MIDI Learn started for: %s", pending.displayName.toRawUTF8());
}

void MidiCCBindingManager::cancelLearn()
{
    // The pending binding stays stored but is not used until startLearn overwrites it. Listeners
    // are told even if nothing was armed.
    learning = false;
    notifyLearnState (false);
    KALVO_LOG_INFO ("MIDI Learn cancelled");
}

bool MidiCCBindingManager::handleControllerMessage (int ccNumber, int value, int channel)
{
    // Clamped first, so targets get 0..1 whatever arrives: 64 gives about 0.504, 200 gives 1.
    const auto normalised = (float) juce::jlimit (0, 127, value) / maxControllerValue;

    if (! learning)
    {
        auto matched = false;

        for (auto& b : bindings)
        {
            // Channel 0 accepts every channel: a binding for CC 7 on channel 0 matches CC 7 from
            // channel 5, one on channel 2 does not.
            if (b.ccNumber != ccNumber || (b.channel != 0 && b.channel != channel))
                continue;

            // Set before apply is checked, so a binding still without its callback also consumes
            // the message.
            matched = true;

            if (b.apply)
                b.apply (normalised);
        }

        return matched;
    }

    // A learned binding listens to the one channel it was learnt from.
    pending.ccNumber = ccNumber;
    pending.channel = channel;

    // Removes what would also answer this control. Learning CC 7 on channel 2 drops CC 7 on
    // channels 2 and 0 but keeps CC 7 on channel 3. Targets are not compared, so one target may be
    // driven by several controllers.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&] (const Binding& b)
                                    { return b.ccNumber == ccNumber && (b.channel == channel || b.channel == 0); }),
                    bindings.end());

    bindings.push_back (pending);
    // Cleared before the listeners are told, so isLearning() already returns false inside their
    // callbacks.
    learning = false;
    KALVO_LOG_INFO ("MIDI Learn: CC%d -> %s", ccNumber, pending.displayName.toRawUTF8());

    notifyLearnState (false);
    notifyBindingsChanged();

    // The target jumps to where the control stands now.
    if (bindings.back().apply)
        bindings.back().apply (normalised);

    return true;
}

//==============================================================================
void MidiCCBindingManager::removeBinding (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) bindings.size()))
        return;

    // Later bindings move down by one, so indices read before this call no longer fit.
    bindings.erase (bindings.begin() + index);
    notifyBindingsChanged();
}

void MidiCCBindingManager::removeBindingsForTarget (const juce::String& targetType, const juce::String& targetId)
{
    // Both type and id must match, since the same id may occur under another type. Listeners are
    // told even when nothing matched.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&] (const Binding& b)
                                    { return b.targetType == targetType && b.targetId == targetId; }),
                    bindings.end());
    notifyBindingsChanged();
}

void MidiCCBindingManager::clearBindings()
{
    bindings.clear();
    notifyBindingsChanged();
}

//==============================================================================
juce::ValueTree MidiCCBindingManager::toValueTree() const
{
    juce::ValueTree tree (ids::bindings);

    for (const auto& b : bindings)
        tree.appendChild (juce::ValueTree (ids::binding, { { ids::ccNumber, b.ccNumber },
                                                           { ids::channel, b.channel },
                                                           { ids::targetType, b.targetType },
                                                           { ids::targetId, b.targetId },
                                                           { ids::displayName, b.displayName } }),
                          nullptr);

    return tree;
}

void MidiCCBindingManager::fromValueTree (const juce::ValueTree& tree)
{
    bindings.clear();

    if (! tree.hasType (ids::bindings))
        return;

    for (const auto& child : tree)
    {
        Binding b;
        // A missing number becomes -1, which no controller message in 0..127 matches; a missing
        // channel becomes 0, any channel.
        b.ccNumber = (int) child.getProperty (ids::ccNumber, -1);
        b.channel = (int) child.getProperty (ids::channel, 0);
        b.targetType = child.getProperty (ids::targetType).toString();
        b.targetId = child.getProperty (ids::targetId).toString();
        b.displayName = child.getProperty (ids::displayName).toString();
        bindings.push_back (std::move (b));
    }

    // Sent once, after the whole list is in place, so a listener can go through getBindings() and
    // set each apply.
    notifyBindingsChanged();
}

} // namespace kalvo
