/*
 * Holds a parameter's value twice: explicitValue is what was set or loaded from state,
 * currentValue is what automation may move away from it. setParameter and changes of an attached
 * state property write both, while setAutomatedValue writes only the second. A real change of the
 * current value reaches the plug-in's parameterValueChanged through storeCurrentValue. An attached
 * CachedValue links the explicit value and the state tree in both directions, and a curve with
 * points lives as a child of the plug-in's state.
 */
#include "engine/AutomatableParameter.h"

#include "engine/Edit.h"
#include "engine/Plugin.h"

namespace kalvo::engine
{

AutomatableParameter::AutomatableParameter (Plugin* owner, const juce::String& id, const juce::String& name,
                                            juce::NormalisableRange<float> range, float defValue,
                                            const juce::String& unitLabel)
    : paramID (id), paramName (name), currentValue (range.snapToLegalValue (defValue)), valueRange (range),
      plugin (owner), defaultValue (range.snapToLegalValue (defValue)), label (unitLabel), explicitValue (defaultValue)
{
    if (plugin != nullptr)
    {
        // A stored curve of this parameter comes back with the plug-in.
        for (const auto& child : plugin->state)
        {
            if (child.hasType (AutomationCurve::stateType) && child[paramIdProperty].toString() == paramID)
            {
                curve.setState (child);
                break;
            }
        }
    }

    // Marks a new curve's state with the id too, so the loop above finds it when the plug-in is
    // built again from its state.
    curve.getState().setProperty (paramIdProperty, paramID, nullptr);
}

const juce::Identifier AutomatableParameter::paramIdProperty ("paramID");

void AutomatableParameter::curveHasChanged()
{
    curve.reloadFromState();

    if (plugin == nullptr)
        return;

    auto& curveState = curve.getState();

    // A curve without points is not added, so a parameter that was never automated leaves no child
    // in the plug-in's state.
    if (curve.getNumPoints() > 0 && ! curveState.getParent().isValid())
        plugin->state.appendChild (curveState, nullptr);

    plugin->edit.invalidatePlaybackGraph();
}

AutomatableParameter::~AutomatableParameter() { detachFromCurrentValue(); }

void AutomatableParameter::setDiscreteStates (const juce::StringArray& labels)
{
    stateLabels = labels;

    // Three labels give the range 0 to 2 in steps of 1, so the value is the index of its label. An
    // empty list leaves the range alone.
    if (! labels.isEmpty())
        valueRange = juce::NormalisableRange<float> (0.0f, (float) (labels.size() - 1), 1.0f);

    if (plugin != nullptr)
        plugin->parameterValueChanged();
}

void AutomatableParameter::setConversions (std::function<juce::String (float)> toText,
                                           std::function<float (const juce::String&)> fromText)
{
    valueToText = std::move (toText);
    textToValue = std::move (fromText);
}

juce::String AutomatableParameter::valueToString (float value) const
{
    if (valueToText)
        return valueToText (value);

    if (isDiscrete())
        return stateLabels[juce::jlimit (0, stateLabels.size() - 1, juce::roundToInt (value))];

    auto text = juce::String (value, 2);
    return label.isEmpty() ? text : text + " " + label;
}

float AutomatableParameter::stringToValue (const juce::String& text) const
{
    if (textToValue)
        return textToValue (text);

    if (isDiscrete())
    {
        auto index = stateLabels.indexOf (text.trim(), true);
        if (index >= 0)
            return (float) index;
    }

    return text.getFloatValue();
}

float AutomatableParameter::snapToLegalValue (float v) const noexcept
{
    if (! std::isfinite (v))
        return explicitValue.load (std::memory_order_relaxed);

    return valueRange.snapToLegalValue (juce::jlimit (valueRange.start, valueRange.end, v));
}

void AutomatableParameter::setParameter (float value, juce::NotificationType notification)
{
    auto v = snapToLegalValue (value);
    // Must precede the write to attachedValue: that write calls valueTreePropertyChanged, which
    // then finds the value already known and does not notify. Otherwise listeners would be told
    // twice, or once despite dontSendNotification.
    explicitValue = v;
    storeCurrentValue (v);

    if (attachedValue != nullptr && ! juce::approximatelyEqual (attachedValue->get(), v))
        *attachedValue = v;

    if (notification != juce::dontSendNotification)
        notifyListeners();
}

void AutomatableParameter::setNormalisedParameter (float normalised, juce::NotificationType notification)
{
    setParameter (valueRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)), notification);
}

void AutomatableParameter::setAutomatedValue (float value) noexcept
{
    // Limited but not snapped to the interval. explicitValue, the attached state and the listeners
    // are left alone, so playback does not alter what was set.
    if (std::isfinite (value))
        storeCurrentValue (juce::jlimit (valueRange.start, valueRange.end, value));
}

void AutomatableParameter::setModulationOffset (float offset) noexcept
{
    if (modulationOffset.exchange (offset, std::memory_order_relaxed) != offset && plugin != nullptr)
        plugin->parameterValueChanged();
}

void AutomatableParameter::storeCurrentValue (float v) noexcept
{
    // Automation writes the same value block after block: only a change moves the generation on.
    if (currentValue.exchange (v, std::memory_order_relaxed) != v && plugin != nullptr)
        plugin->parameterValueChanged();
}

void AutomatableParameter::attachToCurrentValue (juce::CachedValue<float>& value)
{
    detachFromCurrentValue();
    attachedValue = &value;
    // Kept as a member because JUCE ties a listener to the ValueTree object it was added to; on a
    // temporary it would vanish at once.
    attachedTree = value.getValueTree();
    attachedTree.addListener (this);

    // The stored value wins over the parameter's own. value must outlive the attachment, as only
    // its address is kept.
    auto v = snapToLegalValue (value.get());
    explicitValue = v;
    storeCurrentValue (v);
}

void AutomatableParameter::detachFromCurrentValue()
{
    if (attachedValue != nullptr)
    {
        attachedTree.removeListener (this);
        attachedTree = {};
        attachedValue = nullptr;
    }
}

void AutomatableParameter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (attachedValue == nullptr || tree != attachedTree || property != attachedValue->getPropertyID())
        return;

    // The CachedValue listens to the same tree and may not have been called yet, so it is
    // refreshed before it is read.
    attachedValue->forceUpdateOfCachedValue();
    auto v = snapToLegalValue (attachedValue->get());

    if (! juce::approximatelyEqual (v, explicitValue.load (std::memory_order_relaxed)))
    {
        explicitValue = v;
        storeCurrentValue (v);
        notifyListeners();
    }
}

void AutomatableParameter::notifyListeners()
{
    // Counting down lets a listener remove itself during the call without another being skipped.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->currentValueChanged (*this);
}

} // namespace kalvo::engine
