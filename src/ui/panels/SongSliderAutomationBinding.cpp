/*
 * Listens to one slider and passes its drags to the registry as begin, change and end, while a
 * popup-menu press opens a menu. The drag callbacks share gestureActive, which keeps changes and
 * the end inside a started drag. The menu runs asynchronously, so its callback works from captured
 * copies instead of this object.
 */
#include "ui/panels/SongSliderAutomationBinding.h"

#include "song/parameters/SongParameterRegistry.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
// Must not be 0, which JUCE returns when a menu is dismissed without a choice.
constexpr int showAutomationItem = 1;
}

SongSliderAutomationBinding::SongSliderAutomationBinding (juce::Component& o, juce::Slider& s, RegistryGetter registry,
                                                          AddressGetter address, std::function<void()> menu)
    : owner (&o), slider (&s), registryGetter (std::move (registry)), addressGetter (std::move (address)),
      customMenu (std::move (menu))
{
    s.addListener (this);
    // With false, presses on the slider's child components are not delivered here.
    s.addMouseListener (this, false);
}

SongSliderAutomationBinding::~SongSliderAutomationBinding()
{
    // The slider may be destroyed first; the weak pointer is then null and there is nothing to
    // unregister from.
    if (auto* s = getSlider())
    {
        s->removeListener (this);
        s->removeMouseListener (this);
    }
}

void SongSliderAutomationBinding::sendGesture (int phase)
{
    if (! isAlive() || ! registryGetter || ! addressGetter)
        return;

    if (auto* registry = registryGetter())
        registry->notifyGesture (addressGetter(), phase, (float) slider->getValue(),
                                 song::ParameterChangeOrigin::userInterface);
}

void SongSliderAutomationBinding::sliderDragStarted (juce::Slider*)
{
    gestureActive = true;
    sendGesture (song::ParameterGesturePhase::begin);
}

void SongSliderAutomationBinding::sliderValueChanged (juce::Slider*)
{
    // A value set from code outside a drag sends nothing.
    if (gestureActive)
        sendGesture (song::ParameterGesturePhase::change);
}

void SongSliderAutomationBinding::sliderDragEnded (juce::Slider*)
{
    if (! gestureActive)
        return;
    // Cleared before the end goes out, so a value change set off by that notification cannot
    // follow it as a change.
    gestureActive = false;
    sendGesture (song::ParameterGesturePhase::end);
}

void SongSliderAutomationBinding::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showMenu();
}

void SongSliderAutomationBinding::showMenu()
{
    if (! isAlive())
        return;

    // Comes before the registry checks, so the owner's menu opens even when there is no registry.
    if (customMenu)
    {
        customMenu();
        return;
    }

    auto* registry = registryGetter ? registryGetter() : nullptr;
    if (registry == nullptr || ! addressGetter)
        return;

    const auto address = addressGetter();
    const auto* spec = registry->findSpec (address);
    // An address without a spec still gets the menu, with its item greyed out. The address is
    // fixed as the menu opens, but the registry is fetched again on picking.
    showAutomationMenu (*slider, spec != nullptr && spec->automatable,
                        [safeOwner = owner, getter = registryGetter, address]
                        {
                            if (safeOwner == nullptr)
                                return;
                            if (auto* r = getter())
                                r->notifyValueChanged (address);
                        });
}

void SongSliderAutomationBinding::showAutomationMenu (juce::Slider& s, bool enabled, std::function<void()> onShow)
{
    juce::PopupMenu m;
    m.addItem (showAutomationItem, "Show Automation", enabled, false);
    m.showMenuAsync (popupOptionsWithTarget (&s),
                     [onShow = std::move (onShow)] (int result)
                     {
                         if (result == showAutomationItem && onShow)
                             onShow();
                     });
}

} // namespace kalvo
