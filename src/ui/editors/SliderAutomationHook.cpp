/*
 * Ties one slider to song automation by turning its drags into begin, change and end gestures on
 * the parameter registry. The panel supplies the registry and the node id, and resolve() turns
 * them, with the hook's id or label, into a parameter address. This is worked out anew for each
 * gesture message and menu, so a hook follows its panel to another node. Without a registry the
 * slider works on with nothing reported.
 */
#include "ui/editors/SliderAutomationHook.h"

#include "song/parameters/SongParameterRegistry.h"
#include "ui/editors/SongAutomationHost.h"
#include "ui/panels/SongSliderAutomationBinding.h"

namespace kalvo
{

namespace
{
// Expects a key that normaliseKey has already reduced: the label "Cycle" arrives as "cycle" and is
// looked up as "cyclelength".
juce::String aliasedKey (const juce::String& key)
{
    if (key == "cycle")
        return "cyclelength";
    if (key == "variation")
        return "variationamount";
    if (key == "devprobability")
        return "developmentprob";
    return key;
}

song::SongParameterRegistry* registryOf (const NodeEditorPanel& panel)
{
    return panel.songAutomation != nullptr ? panel.songAutomation->getParameterRegistry() : nullptr;
}
} // namespace

NodeEditorPanel::SliderAutomationHook::SliderAutomationHook (NodeEditorPanel& owner, juce::Slider& s)
    : panel (owner), slider (&s)
{
    s.addListener (this);
    // False limits the listening to the slider itself, leaving out presses on its child
    // components.
    s.addMouseListener (this, false);
}

NodeEditorPanel::SliderAutomationHook::~SliderAutomationHook()
{
    // The slider may have been destroyed first; there is then nothing to detach from.
    if (auto* s = getSlider())
    {
        s->removeListener (this);
        s->removeMouseListener (this);
    }
}

// "Cycle Length" becomes "cyclelength". Characters outside a-z and 0-9 are dropped, so a label
// without any gives an empty key, which resolve() treats as no match.
juce::String NodeEditorPanel::SliderAutomationHook::normaliseKey (const juce::String& text)
{
    return text.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

song::ParameterAddress NodeEditorPanel::SliderAutomationHook::resolve (const song::SongParameterRegistry& registry,
                                                                       const juce::Uuid& owner, const juce::String& id,
                                                                       const juce::String& labelText)
{
    if (owner.isNull())
        return {};

    // An explicit id is final: if the registry does not know it, the label is not tried instead.
    if (id.isNotEmpty())
    {
        const song::ParameterAddress address { owner, id };
        return registry.findSpec (address) != nullptr ? address : song::ParameterAddress {};
    }

    const auto key = aliasedKey (normaliseKey (labelText));
    if (key.isEmpty())
        return {};

    const song::SongParameterSpec* match = nullptr;
    for (const auto& spec : registry.getSpecs())
    {
        if (spec.address.ownerId != owner)
            continue;

        // The prefix is dropped for the comparison only, so the label "Gain" matches
        // "plugin:gain"; the returned address keeps the full id.
        auto specId = spec.address.parameterId;
        if (specId.startsWith ("plugin:"))
            specId = specId.substring (7);

        if (normaliseKey (specId) != key && normaliseKey (spec.name) != key)
            continue;
        if (match != nullptr)
            return {}; // two parameters answer to the label: neither is meant
        match = &spec;
    }

    return match != nullptr ? song::ParameterAddress { owner, match->address.parameterId } : song::ParameterAddress {};
}

song::ParameterAddress NodeEditorPanel::SliderAutomationHook::resolveAddress() const
{
    auto* registry = registryOf (panel);
    if (registry == nullptr || panel.getNodeId().isNull())
        return {};
    return resolve (*registry, panel.getNodeId(), parameterId, label);
}

void NodeEditorPanel::SliderAutomationHook::sendGesture (int phase)
{
    auto* s = getSlider();
    auto* registry = registryOf (panel);
    if (s == nullptr || registry == nullptr)
        return;

    const auto address = resolveAddress();
    if (! address.ownerId.isNull() && address.parameterId.isNotEmpty())
        registry->notifyGesture (address, phase, (float) s->getValue(), song::ParameterChangeOrigin::userInterface);
}

void NodeEditorPanel::SliderAutomationHook::sliderDragStarted (juce::Slider*)
{
    // Set before sending and cleared before the end message. The readout from setupSliderReadout
    // tests this flag, as does sliderValueChanged, so values set outside a drag are not reported
    // as gestures.
    gestureActive = true;
    sendGesture (song::ParameterGesturePhase::begin);
}

void NodeEditorPanel::SliderAutomationHook::sliderValueChanged (juce::Slider*)
{
    if (gestureActive)
        sendGesture (song::ParameterGesturePhase::change);
}

void NodeEditorPanel::SliderAutomationHook::sliderDragEnded (juce::Slider*)
{
    if (! gestureActive)
        return;
    gestureActive = false;
    sendGesture (song::ParameterGesturePhase::end);
}

void NodeEditorPanel::SliderAutomationHook::mouseDown (const juce::MouseEvent& e)
{
    auto* s = getSlider();
    // Sliders inside a ParamKnob are left to the knob's onRightClick, which opens this same menu;
    // handling them here too would open it twice.
    if (s == nullptr || ! e.mods.isPopupMenu() || dynamic_cast<ParamKnob*> (s->getParentComponent()) != nullptr)
        return;
    menu();
}

void NodeEditorPanel::SliderAutomationHook::menu()
{
    auto* s = getSlider();
    auto* registry = registryOf (panel);
    if (s == nullptr || registry == nullptr)
        return;

    const auto address = resolveAddress();
    const auto* spec = address.ownerId.isNull() ? nullptr : registry->findSpec (address);

    // The menu item may be chosen after the panel or this hook is gone, so the action holds a safe
    // panel pointer and copies of the address and scope. The host is read again at that moment.
    SongSliderAutomationBinding::showAutomationMenu (
        *s, spec != nullptr && spec->automatable,
        [safePanel = juce::Component::SafePointer<NodeEditorPanel> (&panel), address, scope = panel.songScopeId]
        {
            auto* host = safePanel != nullptr ? safePanel->songAutomation : nullptr;
            if (host == nullptr)
                return;
            // With a song scope the lane is asked for directly; without one the registry is told
            // of a value change for the address instead.
            if (! scope.isNull())
                host->showAutomationLane (address, scope);
            else if (auto* r = host->getParameterRegistry())
                r->notifyValueChanged (address);
        });
}

} // namespace kalvo
