// The X11 declarations JUCE keeps for hosts: the editor hands the plug-in a window
// that must exist on the X server first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/CLAPPluginEditor.h"

namespace juce
{

namespace
{
/** JUCE's embedding component queues callbacks holding a raw pointer to itself
    whenever its client window is resized, so it goes only after the callbacks
    queued before it, and those their events queue in turn, have run. */
void releaseAfterQueuedCallbacks (std::shared_ptr<XEmbedComponent> component, int hops)
{
    MessageManager::callAsync (
        [component = std::move (component), hops]() mutable
        {
            if (hops > 1)
                releaseAfterQueuedCallbacks (std::move (component), hops - 1);
        });
}

// Shown for plug-ins without an embeddable window: every parameter, as JUCE lists them.
class FallbackEditor : public GenericAudioProcessorEditor
{
public:
    using GenericAudioProcessorEditor::GenericAudioProcessorEditor;
    ~FallbackEditor() override { processor.editorBeingDeleted (this); }
};
} // namespace

AudioProcessorEditor* CLAPPluginInstance::createEditor()
{
    if (clapPlugin != nullptr && gui != nullptr && gui->is_api_supported != nullptr && gui->create != nullptr
        && gui->destroy != nullptr && gui->is_api_supported (clapPlugin, CLAP_WINDOW_API_X11, false))
        return new CLAPPluginEditor (*this);

    return new FallbackEditor (*this);
}

bool CLAPPluginInstance::clapGui_requestResize (uint32_t width, uint32_t height)
{
    if (numOpenEditors.load() == 0)
        return false;

    MessageManager::callAsync (
        [alive = std::weak_ptr<CLAPPluginInstance*> (lifetime), width, height]
        {
            if (auto self = alive.lock())
                if (auto* editor = (*self)->getActiveClapEditor())
                    editor->setSize ((int) width, (int) height);
        });
    return true;
}

//==============================================================================
CLAPPluginEditor::CLAPPluginEditor (CLAPPluginInstance& o)
    : AudioProcessorEditor (o), owner (&o), clapPlugin (o.getClapPlugin()), gui (o.getGuiExtension())
{
    owner->editorCreated (*this);

    if (gui->create (clapPlugin, CLAP_WINDOW_API_X11, false))
    {
        guiCreated = true;
        createHostWindow();

        uint32_t width = 0, height = 0;

        if (gui->get_size != nullptr && gui->get_size (clapPlugin, &width, &height) && width != 0 && height != 0)
            setSize ((int) width, (int) height);
        else
            setSize (defaultWidth, defaultHeight);

        setOpaque (true);
    }
    else
    {
        setSize (failedWidth, failedHeight);
    }
}

CLAPPluginEditor::~CLAPPluginEditor()
{
    if (owner != nullptr)
        owner->editorDeleted (*this);

    releaseGui();

    if (hostComponent != nullptr)
    {
        hostComponent->removeClient();
        removeChildComponent (hostComponent.get());
        releaseAfterQueuedCallbacks (std::move (hostComponent), 3);
    }

    if (owner != nullptr)
        owner->editorBeingDeleted (this);
}

void CLAPPluginEditor::releasePluginGui()
{
    releaseGui();
    owner = nullptr; // the instance is going: nothing reaches it from here on
}

void CLAPPluginEditor::releaseGui()
{
    if (! guiCreated)
        return;

    guiCreated = false;
    attached = false;

    if (gui->hide != nullptr)
        gui->hide (clapPlugin);

    if (gui->destroy != nullptr)
        gui->destroy (clapPlugin);
}

void CLAPPluginEditor::createHostWindow()
{
    hostComponent = std::make_unique<XEmbedComponent> (true, false);
    hostComponent->setOpaque (true);
    addAndMakeVisible (*hostComponent);
    hostComponent->toFront (false);
}

void CLAPPluginEditor::attachPluginGui()
{
    if (attached || ! guiCreated || hostComponent == nullptr)
        return;

    const auto hostWindow = hostComponent->getHostWindowID();

    if (hostWindow == 0 || gui->set_parent == nullptr || gui->show == nullptr)
        return;

    // The plug-in talks to the X server on a connection of its own: send what this
    // connection has queued (the host window's creation) before the plug-in refers to it.
    if (auto* display = XWindowSystem::getInstance()->getDisplay())
        X11Symbols::getInstance()->xSync (display, False);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = hostWindow;

    if (! gui->set_parent (clapPlugin, &window))
        return; // a later trigger tries again

    gui->show (clapPlugin);
    hostComponent->updateEmbeddedBounds();
    attached = true;
}

void CLAPPluginEditor::visibilityChanged()
{
    if (guiCreated && isShowing())
        attachPluginGui();
}

void CLAPPluginEditor::parentHierarchyChanged()
{
    if (guiCreated && ! attached)
        attachPluginGui();
}

void CLAPPluginEditor::paint (Graphics& g)
{
    if (! guiCreated)
        g.fillAll (Colours::black);
}

void CLAPPluginEditor::resized()
{
    if (hostComponent != nullptr)
        hostComponent->setBounds (getLocalBounds());

    if (guiCreated && attached && gui->set_size != nullptr)
        gui->set_size (clapPlugin, (uint32_t) getWidth(), (uint32_t) getHeight());
}

} // namespace juce
