/*
 * Converts between the host's 0..1 values and the plug-in's plain units, and decides for each call
 * whether the plug-in may be asked directly. On the message thread, reads go to the plug-in's
 * params extension; elsewhere they use cachedPlain. Writes go through the owner's hostToPlugin
 * queue on any thread, and update cachedPlain on the way.
 */
#include "hosting/CLAPParameter.h"

namespace juce
{

CLAPPluginInstance::CLAPParameter::CLAPParameter (CLAPPluginInstance& o, const clap_param_info_t& newInfo)
    : owner (o), clapId (newInfo.id), info (newInfo)
{
    updateInfo (newInfo);
    // The default stands in as the cached value when the refresh below cannot ask the plug-in.
    cachedPlain = info.default_value;
    refreshCachedValue();
}

void CLAPPluginInstance::CLAPParameter::updateInfo (const clap_param_info_t& newInfo)
{
    jassert (newInfo.id == clapId);
    info = newInfo;
    // The cookie and range are copied into atomics because setValue and the conversions read them
    // off the message thread.
    cookie = info.cookie;
    minPlain = info.min_value;
    maxPlain = info.max_value;
}

bool CLAPPluginInstance::CLAPParameter::canCallPlugin() const noexcept
{
    // The params extension's value calls are main-thread calls.
    return owner.clapPlugin != nullptr && owner.params != nullptr && MessageManager::existsAndIsCurrentThread();
}

double CLAPPluginInstance::CLAPParameter::toPlain (float normalised) const noexcept
{
    const double lo = minPlain, hi = maxPlain;
    // For a range of -24..24, 0.75 gives 12. An empty or inverted range gives its minimum, and
    // toNormalised then returns 0 rather than dividing by zero.
    return hi > lo ? lo + jlimit (0.0, 1.0, (double) normalised) * (hi - lo) : lo;
}

float CLAPPluginInstance::CLAPParameter::toNormalised (double plain) const noexcept
{
    const double lo = minPlain, hi = maxPlain;
    return hi > lo ? (float) jlimit (0.0, 1.0, (plain - lo) / (hi - lo)) : 0.0f;
}

void CLAPPluginInstance::CLAPParameter::refreshCachedValue()
{
    if (! canCallPlugin() || owner.params->get_value == nullptr)
        return;

    double plain = 0.0;
    owner.params->get_value (owner.clapPlugin, clapId, &plain);
    cachedPlain = plain;
}

float CLAPPluginInstance::CLAPParameter::getValue() const
{
    if (canCallPlugin() && owner.params->get_value != nullptr)
    {
        double plain = 0.0;
        owner.params->get_value (owner.clapPlugin, clapId, &plain);
        return toNormalised (plain);
    }

    return toNormalised (cachedPlain);
}

void CLAPPluginInstance::CLAPParameter::setValue (float newValue)
{
    const auto plain = toPlain (newValue);
    // Caching before queueing lets reads on other threads see the new value at once.
    cachedPlain = plain;
    const auto currentCookie = cookie.load();
    owner.hostToPlugin.write (clapId, { currentCookie, plain }, currentCookie);
}

float CLAPPluginInstance::CLAPParameter::getDefaultValue() const { return toNormalised (info.default_value); }

String CLAPPluginInstance::CLAPParameter::getName (int) const { return String::fromUTF8 (info.name); }

String CLAPPluginInstance::CLAPParameter::getText (float normalisedValue, int maximumStringLength) const
{
    if (owner.params == nullptr || owner.params->value_to_text == nullptr || maximumStringLength <= 0)
        return {};

    const auto plain = toPlain (normalisedValue);

    // Off the message thread the text is the plain number with two decimals, without the plug-in's
    // own formatting.
    if (! canCallPlugin())
        return String (plain, 2);

    // The buffer is zeroed and one byte longer than the size passed on, so the text stays
    // terminated and is empty if nothing is written.
    HeapBlock<char> buffer ((size_t) maximumStringLength + 1, true);
    owner.params->value_to_text (owner.clapPlugin, clapId, plain, buffer.get(), (uint32_t) maximumStringLength);
    return String::fromUTF8 (buffer.get(), (int) strnlen (buffer.get(), (size_t) maximumStringLength));
}

float CLAPPluginInstance::CLAPParameter::getValueForText (const String& text) const
{
    if (! canCallPlugin())
    {
        const auto trimmed = text.trim();
        // Typed numbers are plain units: "6" in a range of 0..24 gives 0.25. Other text, or none,
        // keeps the cached value.
        return trimmed.containsOnly ("0123456789.-+eE") && trimmed.isNotEmpty()
                   ? toNormalised (trimmed.getDoubleValue())
                   : toNormalised (cachedPlain);
    }

    if (owner.params->text_to_value != nullptr)
    {
        double plain = 0.0;
        owner.params->text_to_value (owner.clapPlugin, clapId, text.toRawUTF8(), &plain);
        return toNormalised (plain);
    }

    // Without a text parser the current value is kept, and the default is used only when that
    // cannot be read either.
    if (owner.params->get_value != nullptr)
        return getValue();

    return getDefaultValue();
}

} // namespace juce
