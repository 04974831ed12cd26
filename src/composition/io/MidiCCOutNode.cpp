/*
 * Sends the node's value as MIDI controller messages through an installed callback. Clock steps
 * drive it: advance rounds the value to a whole number and, unless continuous sending is on, sends
 * only when that number differs from the last one. Without a callback the node asks for no clock
 * steps and sends nothing.
 */
#include "composition/io/MidiCCOutNode.h"

#include "base/SavedValues.h"
#include "composition/nodes/ClockDemand.h"

#include <cmath>

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier ccNumber ("ccNumber");
static const juce::Identifier channel ("channel");
static const juce::Identifier value ("value");
static const juce::Identifier sendContinuously ("sendContinuously");
}

constexpr float maxValue = 127.0f;
}

MidiCCOutNode::MidiCCOutNode() : CompositionNode (NodeType::midiCCOut)
{
    setName ("CC Out");
    valueParameter = addParameter ("value", "Value", 0.0f, maxValue, 0.0f);
}

MidiCCOutNode::~MidiCCOutNode()
{
    // Keeps the callback from being cleared while another thread uses it under the graph lock.
    const ScopedGraphLock sl (*this);
    midiCallback = nullptr;
}

void MidiCCOutNode::setMidiCallback (MidiCallback callback)
{
    const ScopedGraphLock sl (*this);
    midiCallback = std::move (callback);

    // Signalled after the callback is stored, because wantsClockSteps reads it to give its answer.
    if (midiCallback != nullptr)
        ClockDemand::changed();
}

bool MidiCCOutNode::wantsClockSteps() const noexcept { return midiCallback != nullptr; }

void MidiCCOutNode::setCCNumber (int number)
{
    const ScopedGraphLock sl (*this);
    ccNumber = juce::jlimit (0, 127, number);
}

void MidiCCOutNode::setChannel (int newChannel)
{
    const ScopedGraphLock sl (*this);
    channel = juce::jlimit (1, 16, newChannel);
}

void MidiCCOutNode::setValue (float newValue)
{
    const ScopedGraphLock sl (*this);
    // The field serves as the fallback for when the parameter is missing, so both get the same
    // clamped number; NaN or infinity becomes 0.
    value = std::isfinite (newValue) ? juce::jlimit (0.0f, maxValue, newValue) : 0.0f;

    if (auto* p = getParameter (valueParameter))
        p->setValue (value);
}

void MidiCCOutNode::setSendContinuously (bool shouldSendEveryAdvance)
{
    const ScopedGraphLock sl (*this);
    sendContinuously = shouldSendEveryAdvance;
}

void MidiCCOutNode::advance (double)
{
    if (midiCallback == nullptr)
        return;

    const auto effective = getParameterValue (valueParameter, value);
    // 63.6 and 64.2 both round to 64, so moving between them sends no second message.
    const auto rounded = (int) juce::jlimit (0.0, 127.0, std::round ((double) effective));

    if (! sendContinuously && rounded == lastSent)
        return;

    lastSent = rounded;
    activityCount.fetch_add (1, std::memory_order_relaxed);
    midiCallback (juce::MidiMessage::controllerEvent (channel, ccNumber, rounded));
}

// No rounded value equals -1, so the next step sends even if the value has not changed.
void MidiCCOutNode::reset() { lastSent = -1; }

juce::ValueTree MidiCCOutNode::saveState() const
{
    auto state = CompositionNode::saveState();
    state.setProperty (ids::ccNumber, ccNumber, nullptr);
    state.setProperty (ids::channel, channel, nullptr);

    // The parameter can change without setValue, so it takes precedence over the field when
    // saving.
    const auto* parameter = getParameter (valueParameter);
    state.setProperty (ids::value, (double) (parameter != nullptr ? parameter->getValue() : value), nullptr);
    state.setProperty (ids::sendContinuously, sendContinuously, nullptr);
    return state;
}

void MidiCCOutNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    const ScopedGraphLock sl (*this);

    ccNumber = SavedValues::readInt (state, ids::ccNumber, 1, 0, 127);
    channel = SavedValues::readInt (state, ids::channel, 1, 1, 16);
    value = SavedValues::readFloat (state, ids::value, 0.0f, 0.0f, maxValue);

    // Done after the base class has loaded, so the value saved here is the one that stands.
    if (auto* p = getParameter (valueParameter))
        p->setValue (value);

    sendContinuously = (bool) state.getProperty (ids::sendContinuously, false);
    // Makes the first step after loading send the loaded value.
    lastSent = -1;
}

} // namespace kalvo
