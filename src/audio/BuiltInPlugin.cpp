/*
 * Ties automatable parameters to plain atomic float settings through a list of links. Adding a
 * parameter binds it to the plug-in state and copies its current value into the setting; the
 * per-block update then refreshes each link, and detaching empties the list.
 */
#include "audio/BuiltInPlugin.h"

namespace kalvo
{

BuiltInPlugin::BuiltInPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

// After a subclass has detached in its own destructor the list is empty and this call does
// nothing.
BuiltInPlugin::~BuiltInPlugin() { detachLinkedParameters(); }

std::atomic<float>* BuiltInPlugin::findFloatSetting (const juce::String&) { return nullptr; }

engine::AutomatableParameter* BuiltInPlugin::addPluginParameter (const juce::String& paramID, const juce::String& name,
                                                                 juce::NormalisableRange<float> range,
                                                                 std::atomic<float>& setting, bool smoothed)
{
    auto link = std::make_unique<PluginParameterLink>();
    // Read before the setting is overwritten below, so the parameter's default stays the built-in
    // value even when the state holds another.
    const float defaultValue = setting.load();
    link->value.referTo (state, paramID, nullptr, defaultValue);
    link->parameter = addParam (paramID, name, range, defaultValue);
    link->parameter->attachToCurrentValue (link->value);
    link->setting = &setting;
    link->smoothed = smoothed;
    link->smoothedValue = link->parameter->getCurrentValue();

    // A restored state holds the parameter's value: the setting starts from it.
    setting.store (link->smoothedValue);

    auto* parameter = link->parameter.get();
    links.push_back (std::move (link));
    return parameter;
}

void BuiltInPlugin::updateLinkedParameters() noexcept
{
    for (auto& link : links)
        link->update();
}

void BuiltInPlugin::detachLinkedParameters()
{
    for (auto& link : links)
        link->parameter->detachFromCurrentValue();

    links.clear();
}

} // namespace kalvo
