/*
 * Turns incoming MIDI events into a smoothed modulation value. Each handler first checks that its
 * own mode is selected, then scales the event into the target, and advance() moves the value
 * towards that target. Until the next advance() an event therefore does not show in getValue().
 * Changing the mode clears value and target, so nothing carries over between event types.
 */
#include "composition/modulation/MidiSource.h"

#include "base/FiniteRange.h"
#include "base/SavedValues.h"
#include "composition/modulation/ControlSmoothing.h"

namespace kalvo
{

namespace
{
const juce::Identifier modeKey ("mode"), ccNumberKey ("ccNumber"), channelKey ("channel"), smoothingKey ("smoothing"),
    centredKey ("centred");
constexpr float pitchWheelCentre = 8192.0f;
}

MidiSource::MidiSource() : ModSource (midi, "MIDI") {}

MidiSource::~MidiSource() = default;

float MidiSource::getValue() const
{
    // An untouched value of 0 would become -1 when centred, so the output rests at 0 until an
    // event arrives. The pitch wheel is left out because its value already spans both signs.
    if (centred.get() && mode.get() != pitchWheel)
        return hasValue ? 2.0f * value - 1.0f : 0.0f;

    return value;
}

void MidiSource::advance (double elapsedSeconds)
{
    // The smoothing offset comes from modulation routes; the sum is clamped here, and the stored
    // setting stays as it is.
    value = smoothTowards (value, target, limitFinite (0.0f, 1.0f, smoothing.get() + smoothingOffset.get(), 0.0f),
                           elapsedSeconds);
}

void MidiSource::reset()
{
    value = target = 0.0f;
    hasValue = false;
    learning = false;
}

bool MidiSource::passesChannel (int midiChannel) const noexcept
{
    const auto listened = channel.get();
    // A stored 0 matches MIDI channel 1, and 15 matches channel 16.
    return listened == -1 || listened == midiChannel - 1;
}

void MidiSource::receive (float newTarget) noexcept
{
    target = newTarget;
    hasValue = true;
}

void MidiSource::handleController (int number, int controllerValue, int midiChannel)
{
    if (mode.get() != controller)
        return;

    // Learning takes a controller from any channel, and that event's value is dropped. In another
    // mode the check above returns first, so learning stays armed.
    if (learning.load())
    {
        ccNumber = number;
        learning = false;
        return;
    }

    if (number == ccNumber.load() && passesChannel (midiChannel))
        receive ((float) juce::jlimit (0, 127, controllerValue) / 127.0f);
}

void MidiSource::handleNoteOn (int, float velocity, bool isNoteOn)
{
    // This handler is given no channel, so notes count only while the source listens to all of
    // them. Note-offs are ignored, and the last velocity holds.
    if (mode.get() == noteVelocity && isNoteOn && channel.get() == -1)
        receive (limitFinite (0.0f, 1.0f, velocity, 0.0f));
}

void MidiSource::handleChannelPressure (int pressure, int midiChannel)
{
    if (mode.get() == channelPressure && passesChannel (midiChannel))
        receive ((float) juce::jlimit (0, 127, pressure) / 127.0f);
}

void MidiSource::handlePitchWheel (int wheel, int midiChannel)
{
    // Wheel 0 gives -1, 8192 gives 0 and 16383 gives about 0.9999.
    if (mode.get() == pitchWheel && passesChannel (midiChannel))
        target = ((float) juce::jlimit (0, 16383, wheel) - pitchWheelCentre) / pitchWheelCentre;
}

void MidiSource::setMode (int newMode)
{
    // The lock keeps a tick or event from mixing the new mode with the old value.
    const ScopedMatrixLock sl (*this);
    mode = newMode;
    value = target = 0.0f;
    hasValue = false;
}

void MidiSource::setSmoothing (float newSmoothing) { smoothing = limitFinite (0.0f, 1.0f, newSmoothing, 0.0f); }

std::vector<ModSource::SourceParamDescriptor> MidiSource::getModulatableSourceParams() const
{
    return { { "smoothing", "Smooth", 0.0f, 1.0f, 0.0f, [this] { return smoothing.get(); } } };
}

void MidiSource::addParamOffset (const juce::String& parameterId, float amount)
{
    if (parameterId == "smoothing")
        smoothingOffset = smoothingOffset + amount;
}

juce::ValueTree MidiSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (modeKey, mode.get(), nullptr);
    tree.setProperty (ccNumberKey, ccNumber.load(), nullptr);
    tree.setProperty (channelKey, channel.get(), nullptr);
    tree.setProperty (smoothingKey, smoothing.get(), nullptr);

    if (centred.get())
        tree.setProperty (centredKey, true, nullptr);

    return tree;
}

void MidiSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    mode = SavedValues::readInt (tree, modeKey, 0);
    ccNumber = SavedValues::readInt (tree, ccNumberKey, -1);
    channel = SavedValues::readInt (tree, channelKey, -1);
    smoothing = readFinite (tree, smoothingKey, 0.0f);
    centred = (bool) tree.getProperty (centredKey, false);
}

} // namespace kalvo
