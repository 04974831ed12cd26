#pragma once

#include "hosting/CLAPPluginInstance.h"

namespace juce
{

/** One parameter of a hosted CLAP plug-in, owned by the processor's parameter tree.

    JUCE sees the value normalised to 0..1 over the plug-in's range; the plug-in
    gets its own (plain) units. setValue only writes into the instance's lock-free
    queue, so any thread may call it. Reads call the plug-in on the message thread
    only; other threads get the value last known there (or last set).

    The info record is written on the message thread (a rescan); what other threads
    read of it (the id, the cookie and the range) is published in atomics of its own.
*/
class CLAPPluginInstance::CLAPParameter : public AudioPluginInstance::Parameter
{
public:
    CLAPParameter (CLAPPluginInstance& owner, const clap_param_info_t& info);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    String getName (int maximumStringLength) const override;
    String getLabel() const override { return {}; }
    int getNumSteps() const override { return 100; }
    bool isDiscrete() const override { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }
    bool isBoolean() const override { return false; }
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;
    bool isOrientationInverted() const override { return false; }
    bool isAutomatable() const override { return (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0; }
    bool isMetaParameter() const override { return false; }
    Category getCategory() const override { return genericParameter; }
    String getParameterID() const override { return String (clapId); }

    clap_id getClapId() const noexcept { return clapId; }
    /** Message thread. */
    const clap_param_info_t& getInfo() const noexcept { return info; }
    /** Message thread: a rescan's new info for this id (name, range, cookie). */
    void updateInfo (const clap_param_info_t& newInfo);

    /** Plain value <-> JUCE's 0..1. */
    double toPlain (float normalised) const noexcept;
    float toNormalised (double plain) const noexcept;

    /** Remembers the plug-in's current plain value for reads off the message thread. */
    void setCachedPlainValue (double plain) noexcept { cachedPlain.store (plain); }
    /** Message thread: asks the plug-in for its current value and caches it. */
    void refreshCachedValue();

private:
    CLAPPluginInstance& owner;
    const clap_id clapId; // a rescan finds a parameter by its id, so it never changes
    clap_param_info_t info;
    std::atomic<void*> cookie { nullptr };
    std::atomic<double> cachedPlain { 0.0 }, minPlain { 0.0 }, maxPlain { 1.0 };

    bool canCallPlugin() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CLAPParameter)
};

} // namespace juce
