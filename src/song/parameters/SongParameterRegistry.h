#pragma once

#include "song/parameters/ParameterBinding.h"

#include <map>
#include <vector>

namespace kalvo::song
{

/** The phase of a gesture on a control (stored as an int). */
struct ParameterGesturePhase
{
    enum : int
    {
        begin = 0,
        change = 1,
        end = 2
    };
};

/** Where a change came from: 0 is the user interface (every editor and panel
    sends 0); recorders accept values up to maxRecorded and ignore the rest. */
struct ParameterChangeOrigin
{
    enum : int
    {
        userInterface = 0,
        maxRecorded = 2
    };
};

/** One plain value of a registered address (snapshotValues). */
struct ParameterValue
{
    ParameterAddress address;
    float value = 0.0f;
};

/** Every value song automation can drive or record, each registered once
    under its ParameterAddress (with a null occurrence) as a ParameterBinding.

    The user interface asks it what an address is (findSpec, findBinding:
    texts, ranges, conversions), reports gestures and value changes to it
    (notifyGesture, notifyValueChanged), and it hands them to the song
    controller through onGesture and onValueChanged. Aliases let one address
    stand for another (a node parameter for the plug-in parameter it mirrors);
    lookups resolve them one step, keeping the occurrence.

    The song controller owns the registry; the parameter bridge clears and
    refills it on every refresh, so specs and bindings found here are valid
    until the next refresh: hold an address, not a pointer, across one.

    Threads: message thread only. Bindings are shared with the audio thread
    (see ParameterBinding).
*/
class SongParameterRegistry
{
public:
    SongParameterRegistry() = default;

    /** The song controller's: an address whose value an editor changed. */
    std::function<void (const ParameterAddress&)> onValueChanged;
    /** The song controller's: (resolved address, phase, value, origin). */
    std::function<void (const ParameterAddress&, int phase, float value, int origin)> onGesture;

    /** A new binding for the spec (alive, cached and last applied values at
        its default). A binding of an equal address is replaced in its place and
        marked not alive. Empty for a null owner or an empty parameter id. */
    ParameterBindingPtr registerBinding (const SongParameterSpec& spec);

    /** from stands for to (occurrences ignored); a later alias of the same from replaces the target. */
    void addAlias (const ParameterAddress& from, const ParameterAddress& to);
    /** The alias target's owner and parameter for an aliased address, keeping
        its occurrence; the address itself otherwise. One step, never chained. */
    ParameterAddress resolve (const ParameterAddress&) const;

    /** The spec of an address (resolved, occurrence ignored), or null. Valid
        until the next registration or clear. */
    const SongParameterSpec* findSpec (const ParameterAddress&) const;
    /** The binding of an address (resolved, occurrence ignored), or empty. */
    ParameterBindingPtr findBinding (const ParameterAddress&) const;

    /** Reports a gesture of a registered address to onGesture (resolved,
        occurrence kept); nothing for a value that is not finite. */
    void notifyGesture (const ParameterAddress&, int phase, float value,
                        int origin = ParameterChangeOrigin::userInterface);
    /** Reports a changed registered address to onValueChanged, resolved. */
    void notifyValueChanged (const ParameterAddress&);

    /** The plain values of the live mix controls (category mixControl), only
        the primary ones when asked: live value, else model value, else the last
        applied one; values that are not finite are left out. */
    std::vector<ParameterValue> snapshotValues (bool onlyPrimary) const;

    /** cachedValue := getValue() for every live binding that has one. */
    void refreshCachedValues();

    /** Every binding marked not alive; bindings, specs and aliases emptied. */
    void clear();

    /** In registration order. */
    const std::vector<ParameterBindingPtr>& getBindings() const noexcept { return bindings; }
    const std::vector<SongParameterSpec>& getSpecs() const noexcept { return specs; }
    bool isEmpty() const noexcept { return bindings.empty(); }

private:
    /** The index of an address (occurrence ignored, no alias), or -1. */
    int indexOf (const ParameterAddress&) const;

    std::vector<ParameterBindingPtr> bindings;
    std::vector<SongParameterSpec> specs; // specs[i] is bindings[i]'s
    std::vector<std::pair<ParameterAddress, ParameterAddress>> aliases;
    std::map<juce::String, size_t> indexByKey, aliasIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongParameterRegistry)
};

} // namespace kalvo::song
