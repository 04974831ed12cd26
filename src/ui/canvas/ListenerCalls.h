#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Calls f on every listener of the list, skipping those removed meanwhile.
    (juce::ListenerList::call trips GCC 12's dangling-pointer warning.) */
template <typename ListenerType, typename Callback>
void callListeners (juce::ListenerList<ListenerType>& list, Callback&& f)
{
    const auto snapshot = list.getListeners();

    for (auto* l : snapshot)
        if (list.contains (l))
            f (*l);
}

} // namespace kalvo
