#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

/** A component that owns the dialogs launched around it: it keeps weak references
    to them, in launch order, so that it can close every one still open when it
    goes. It never closes anything itself. Message thread. */
class DialogOwner
{
public:
    virtual ~DialogOwner() = default;

    /** Forgets the dialogs that are gone, then remembers this one (null is ignored). */
    void adoptDialog (juce::Component* dialogWindow);

    /** Deletes every dialog still open (the owner's destructor calls this first). */
    void deleteOwnedDialogs();

    /** The dialogs remembered, in launch order (some may be gone). */
    const std::vector<juce::Component::SafePointer<juce::Component>>& getOwnedDialogs() const noexcept
    {
        return ownedDialogs;
    }

    /** The first DialogOwner from the anchor up through its parents, or null. */
    static DialogOwner* findOwnerFor (juce::Component* anchor);

private:
    std::vector<juce::Component::SafePointer<juce::Component>> ownedDialogs;
};

} // namespace kalvo
