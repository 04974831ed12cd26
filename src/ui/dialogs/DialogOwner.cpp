/*
 * Tracks open dialogs through SafePointers, which turn null when a dialog is deleted elsewhere;
 * adoptDialog drops those entries before it adds one, and deleteOwnedDialogs deletes the rest.
 */
#include "ui/dialogs/DialogOwner.h"

namespace kalvo
{

void DialogOwner::adoptDialog (juce::Component* dialogWindow)
{
    ownedDialogs.erase (
        std::remove_if (ownedDialogs.begin(), ownedDialogs.end(), [] (const auto& d) { return d == nullptr; }),
        ownedDialogs.end());

    if (dialogWindow != nullptr)
        ownedDialogs.emplace_back (dialogWindow);
}

void DialogOwner::deleteOwnedDialogs()
{
    // A dialog already gone gives null here, which delete accepts.
    for (auto& dialog : ownedDialogs)
        delete dialog.getComponent();

    ownedDialogs.clear();
}

DialogOwner* DialogOwner::findOwnerFor (juce::Component* anchor)
{
    for (auto* c = anchor; c != nullptr; c = c->getParentComponent())
        if (auto* owner = dynamic_cast<DialogOwner*> (c))
            return owner;

    return nullptr;
}

} // namespace kalvo
