#pragma once

#include "engine/AutomationCurve.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

namespace kalvo::engine
{

class Plugin;

/** One parameter of a plug-in that the user, automation and modulation drive.

    The value lives in the plug-in's state (attachToCurrentValue) and in an
    atomic that the audio thread reads (getCurrentValue, getCurrentModulatedValue).
    Setters run on the message thread; the modulation offset and automation
    values may be written from other threads.
*/
class AutomatableParameter : public juce::ReferenceCountedObject, private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomatableParameter>;

    AutomatableParameter (Plugin* owner, const juce::String& paramID, const juce::String& name,
                          juce::NormalisableRange<float> range, float defaultValue, const juce::String& label = {});
    ~AutomatableParameter() override;

    const juce::String paramID;
    const juce::String paramName;
    juce::String getParameterName() const { return paramName; }
    juce::String getLabel() const { return label; }
    Plugin* getPlugin() const noexcept { return plugin; }

    juce::NormalisableRange<float> getValueRange() const { return valueRange; }
    float getDefaultValue() const noexcept { return defaultValue; }

    /** Discrete states: labels of the values 0, 1, 2, ... (the range then steps by 1). */
    void setDiscreteStates (const juce::StringArray& labels);
    bool isDiscrete() const noexcept { return ! stateLabels.isEmpty(); }
    const juce::StringArray& getStateLabels() const noexcept { return stateLabels; }

    /** Custom text conversions (for units the plug-in shows in its own way). */
    void setConversions (std::function<juce::String (float)> toText,
                         std::function<float (const juce::String&)> fromText);
    juce::String valueToString (float value) const;
    float stringToValue (const juce::String& text) const;
    juce::String getCurrentValueAsString() const { return valueToString (getCurrentValue()); }

    /** The value, safe on any thread. */
    float getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }
    float getCurrentNormalisedValue() const noexcept { return valueRange.convertTo0to1 (getCurrentValue()); }

    /** Value plus modulation offset, clamped to the range; safe on any thread. */
    float getCurrentModulatedValue() const noexcept
    {
        return juce::jlimit (valueRange.start, valueRange.end, getCurrentValue() + getModulationOffset());
    }

    /** The value the user set (without automation); safe on any thread (automation falls back to it). */
    float getCurrentExplicitValue() const noexcept { return explicitValue.load (std::memory_order_relaxed); }

    /** Sets the value (clamped and snapped); writes the attached state value. Message thread. */
    void setParameter (float value, juce::NotificationType);
    void setNormalisedParameter (float normalised, juce::NotificationType);
    void resetToDefault() { setParameter (defaultValue, juce::sendNotification); }

    /** Binds the value to a cached value of the plug-in's state; the state wins on attach. */
    void attachToCurrentValue (juce::CachedValue<float>& value);
    void detachFromCurrentValue();

    /** An offset added by modulation, in the parameter's units. Any thread. */
    void setModulationOffset (float offset) noexcept;
    float getModulationOffset() const noexcept { return modulationOffset.load (std::memory_order_relaxed); }

    /** Automation (message thread); the graph copies active curves when it is built. */
    AutomationCurve& getCurve() noexcept { return curve; }
    bool hasAutomation() const noexcept { return curve.isActive(); }

    /** The curve's saved form (see AutomationCurve): a child of the plug-in's
        state once the curve has points, without a parent before. */
    juce::ValueTree& getCurveState() noexcept { return curve.getState(); }

    /** After the curve or its saved form changed: the curve reads its state
        again, the state is attached to the plug-in's when the curve has points,
        and the edit's playback graph is marked for a rebuild (changes of many
        curves are rebuilt once; Edit::restartPlayback rebuilds at once). */
    void curveHasChanged();

    /** Written by the playback graph while automation plays; does not touch the state. */
    void setAutomatedValue (float value) noexcept;

    /** The curve state's property naming its parameter. */
    static const juce::Identifier paramIdProperty;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void currentValueChanged (AutomatableParameter&) {}
    };

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

private:
    // What the audio thread reads each block, in one aligned run of 16 bytes (one cache
    // line): the value, its modulation and the range's ends (the first members of a
    // NormalisableRange).
    alignas (16) std::atomic<float> currentValue;
    std::atomic<float> modulationOffset { 0.0f };
    juce::NormalisableRange<float> valueRange;

    Plugin* plugin;
    float defaultValue;
    juce::String label;
    juce::StringArray stateLabels;
    std::function<juce::String (float)> valueToText;
    std::function<float (const juce::String&)> textToValue;

    std::atomic<float> explicitValue;
    juce::CachedValue<float>* attachedValue = nullptr;
    juce::ValueTree attachedTree;
    AutomationCurve curve;
    juce::Array<Listener*> listeners;
    void notifyListeners();
    /** Every write of currentValue goes through here, so the plug-in's parameter generation follows it. */
    void storeCurrentValue (float) noexcept;

    float snapToLegalValue (float v) const noexcept;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomatableParameter)
};

} // namespace kalvo::engine
