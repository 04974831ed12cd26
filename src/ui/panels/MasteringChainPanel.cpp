/*
 * Joins the mastering controller and its editor to one chain plug-in at a time. Binding gives the
 * controller a host made for that plug-in and starts the frame clock, whose ticks update first the
 * controller and then the editor; unbinding takes both away. Edits come back through the host's
 * callback and leave by onChanged. Slider gestures go separately to the song's parameter registry,
 * addressed by the owner id held at that moment.
 */
#include "ui/panels/MasteringChainPanel.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "base/AppDataDirectory.h"
#include "mastering/ChainPluginHost.h"
#include "mastering/LameMasteringCodec.h"
#include "mastering/MasteringController.h"
#include "song/parameters/SongParameterIds.h"
#include "song/parameters/SongParameterRegistry.h"
#include "ui/editors/SongAutomationHost.h"
#include "ui/look/KalvoTheme.h"
#include "ui/mastering/MasteringEditor.h"

namespace kalvo
{

MasteringChainPanel::MasteringChainPanel()
    : controller (std::make_unique<mastering::MasteringController>()),
      editor (std::make_unique<mastering::MasteringEditor> (*controller)),
      sessionFolder (getAppDataDirectory().getChildFile ("Mastering"))
{
    editor->setAutomationGestureCallback ([this] (juce::Slider& s, const juce::String& id) { registerSlider (s, id); });
    editor->onAutomationGesture =
        [this] (const juce::String& id, mastering::MasteringEditor::AutomationGesturePhase phase, float value)
    { forwardGesture (id, (int) phase, value); };
    editor->onBackToMixer = [this]
    {
        if (onCloseRequested)
            onCloseRequested();
    };
    addAndMakeVisible (*editor);
}

// Taken down in order of dependence: no more frames, then the host lets go of the plug-in, then
// the bindings to the editor's sliders go. The editor goes before the controller, because it was
// built on a reference to it.
MasteringChainPanel::~MasteringChainPanel()
{
    UiFrameClock::Pump::instance().removeListener (this);
    controller->setHost ({});
    songBindings.clear();
    editor.reset();
    controller.reset();
}

void MasteringChainPanel::setPlugin (MasteringChainPlugin* p)
{
    if (p == plugin)
        return;

    controller->setHost ({});
    plugin = p;

    if (p != nullptr)
    {
        // The host's callback may run when the panel is already gone, so it holds a safe pointer
        // that turns null then, not a bare this.
        const juce::Component::SafePointer<MasteringChainPanel> safe (this);
        controller->setHost (mastering::makeChainPluginHost (*p, sessionFolder, mastering::LameMasteringCodec::create(),
                                                             [safe] (bool complete)
                                                             {
                                                                 if (safe != nullptr && safe->onChanged)
                                                                     safe->onChanged (complete);
                                                             }));
        UiFrameClock::Pump::instance().addListener (this, UiFrameClock::frameHz);
    }
    else
    {
        UiFrameClock::Pump::instance().removeListener (this);
    }
    repaint();
}

void MasteringChainPanel::frameTick()
{
    if (plugin == nullptr)
        return;

    controller->update();
    editor->updateFrame();
}

bool MasteringChainPanel::wantsFrameTick()
{
    const auto& m = controller->getModel();
    // Out of sight the panel still asks for frames while a job or a capture runs, since
    // controller->update() is called only from the tick.
    return UiFrameClock::isSeen (*this) || m.jobRunning || m.capturing;
}

void MasteringChainPanel::registerSlider (juce::Slider& s, const juce::String& id)
{
    // Bindings no longer alive go first, so the pointer comparison below looks only at live ones
    // and a slider offered twice keeps its single binding.
    songBindings.erase (
        std::remove_if (songBindings.begin(), songBindings.end(), [] (const auto& b) { return ! b->isAlive(); }),
        songBindings.end());
    for (const auto& b : songBindings)
        if (b->getSlider() == &s)
            return;

    songBindings.push_back (std::make_unique<SongSliderAutomationBinding> (
        *this, s,
        [this]() -> song::SongParameterRegistry*
        { return project != nullptr && songAutomation != nullptr ? songAutomation->getParameterRegistry() : nullptr; },
        [this, id] {
            // The address is built when asked for, so a later setOwnerId also reaches sliders
            // registered before it.
            return song::ParameterAddress { ownerId, song::SongParameterIds::mastering (id) };
        }));
}

void MasteringChainPanel::forwardGesture (const juce::String& id, int phase, float value)
{
    if (project == nullptr || songAutomation == nullptr)
        return;

    if (auto* registry = songAutomation->getParameterRegistry())
        registry->notifyGesture ({ ownerId, song::SongParameterIds::mastering (id) }, phase, value, 0);
}

void MasteringChainPanel::paint (juce::Graphics& g)
{
    g.setColour (KalvoTheme::inputBackground());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void MasteringChainPanel::resized() { editor->setBounds (getLocalBounds()); }

} // namespace kalvo
