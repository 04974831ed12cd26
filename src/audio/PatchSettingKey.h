#pragma once

#include "base/SavedValues.h"
#include "engine/Plugin.h"

#include <atomic>
#include <span>

namespace kalvo
{

/** One key of a built-in instrument's saved patch: the property name, the atomic
    setting it stands for (one of the three member pointers is set), the value a
    missing or damaged property reads as, and the range a stored value is kept in.
*/
template <typename Owner>
struct PatchSettingKey
{
    const char* id;
    std::atomic<int> Owner::*intSetting = nullptr;
    std::atomic<float> Owner::*floatSetting = nullptr;
    std::atomic<bool> Owner::*boolSetting = nullptr;
    double fallback = 0.0, minimum = 0.0, maximum = 1.0;

    /** Writes the setting (ints as int, floats as double, bools as bool); a key
        with a parameter of the same id writes the parameter's own value. */
    void write (const Owner& owner, const engine::Plugin& plugin, juce::ValueTree& tree) const
    {
        const juce::Identifier key (id);

        if (intSetting != nullptr)
            tree.setProperty (key, (owner.*intSetting).load(), nullptr);
        else if (boolSetting != nullptr)
            tree.setProperty (key, (owner.*boolSetting).load(), nullptr);
        else if (auto p = plugin.getAutomatableParameterByID (id))
            tree.setProperty (key, (double) p->getCurrentExplicitValue(), nullptr);
        else
            tree.setProperty (key, (double) (owner.*floatSetting).load(), nullptr);
    }

    /** Stores the tree's value, or the fallback when it is missing or damaged. */
    void read (Owner& owner, const juce::ValueTree& tree) const
    {
        const juce::Identifier key (id);

        if (intSetting != nullptr)
            (owner.*intSetting).store (SavedValues::readInt (tree, key, (int) fallback, (int) minimum, (int) maximum));
        else if (boolSetting != nullptr)
            (owner.*boolSetting).store ((bool) tree.getProperty (key, fallback != 0.0));
        else
            (owner.*floatSetting)
                .store (SavedValues::readFloat (tree, key, (float) fallback, (float) minimum, (float) maximum));
    }

    /** The value read(), for a key the tree holds. */
    float readFloat (const juce::ValueTree& tree) const
    {
        return SavedValues::readFloat (tree, juce::Identifier (id), (float) fallback, (float) minimum, (float) maximum);
    }
};

/** The float setting of the key with this id, or null. */
template <typename Owner>
std::atomic<float>* findFloatSetting (std::span<const PatchSettingKey<Owner>> keys, Owner& owner,
                                      const juce::String& id)
{
    for (const auto& key : keys)
        if (key.floatSetting != nullptr && id == key.id)
            return &(owner.*(key.floatSetting));

    return nullptr;
}

/** Sets the parameter of every key the tree holds and the plug-in has, to the
    value read() stores, with notification; message thread. */
template <typename Owner>
void setParametersFromPatch (std::span<const PatchSettingKey<Owner>> keys, engine::Plugin& plugin,
                             const juce::ValueTree& tree, std::span<const char* const> parameterOrder)
{
    for (const auto* id : parameterOrder)
    {
        if (! tree.hasProperty (id))
            continue;

        for (const auto& key : keys)
            if (juce::String (key.id) == id && key.floatSetting != nullptr)
                if (auto p = plugin.getAutomatableParameterByID (id))
                    p->setParameter (key.readFloat (tree), juce::sendNotification);
    }
}

} // namespace kalvo
