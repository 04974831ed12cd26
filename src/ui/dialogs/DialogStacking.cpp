// The X11 declarations JUCE keeps for hosts: its display connection, to set a property JUCE never sets.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/dialogs/DialogStacking.h"

#include "ui/dialogs/DialogOwner.h"

namespace kalvo
{

namespace
{
bool isWindowOnDesktop (const juce::Component* c) { return c != nullptr && c->getPeer() != nullptr; }

// Recognises the main window by its content being a DialogOwner; the first such window in the
// desktop's order wins.
juce::Component* findMainWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (desktop.getComponent (i)))
            if (dynamic_cast<DialogOwner*> (window->getContentComponent()) != nullptr)
                return window;

    return nullptr;
}
} // namespace

juce::Component* findOwnerWindowFor (const juce::Component* anchor, const juce::Component& window)
{
    auto* owner = anchor != nullptr ? anchor->getTopLevelComponent() : nullptr;
    // An anchor that is null, not on the desktop or inside the window itself gives no usable
    // owner, so the main window is tried instead. The result is tested again because the main
    // window can be absent or be this very window.
    if (! isWindowOnDesktop (owner) || owner == &window)
        owner = findMainWindow();

    return isWindowOnDesktop (owner) && owner != &window ? owner : nullptr;
}

void keepInFrontOfOwner (juce::Component& window, const juce::Component* anchor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    // Without an existing window system there is no display, and none is opened just for this.
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    auto* owner = findOwnerWindowFor (anchor, window);
    auto* peer = window.getPeer();

    if (display == nullptr || owner == nullptr || peer == nullptr)
        return;

    // The owner's peer needs no check, as findOwnerWindowFor returns only a window that has one.
    const auto ownerHandle = (::Window) (juce::pointer_sized_uint) owner->getPeer()->getNativeHandle();
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Format 32 makes Xlib read the data as an array of longs, which is the size of a Window, so
    // one element at ownerHandle's address is the whole value.
    juce::X11Symbols::getInstance()->xChangeProperty (display, handle, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                      PropModeReplace,
                                                      reinterpret_cast<const unsigned char*> (&ownerHandle), 1);
}

juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, juce::Component* anchor)
{
    auto& lookAndFeel = anchor != nullptr ? anchor->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    return lookAndFeel.createAlertWindow (title, message, {}, {}, {}, juce::MessageBoxIconType::NoIcon, 0, anchor);
}

} // namespace kalvo
