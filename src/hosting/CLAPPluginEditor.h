#pragma once

#include "hosting/CLAPPluginInstance.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce
{

/** The editor of a CLAP plug-in that embeds its own window: the plug-in's X11
    window lives inside a host window that an XEmbedComponent holds. Keeps the
    plug-in's size and the component's size in step and takes the plug-in's window
    down again. Message thread only.

    The instance tracks every open editor: when the instance goes first it calls
    releasePluginGui, after which this editor never calls the plug-in again.
*/
class CLAPPluginEditor : public AudioProcessorEditor
{
public:
    explicit CLAPPluginEditor (CLAPPluginInstance& owner);
    ~CLAPPluginEditor() override;

    /** Hides and destroys the plug-in's window (once) and detaches from the instance. */
    void releasePluginGui();

    bool isGuiCreated() const noexcept { return guiCreated; }
    bool isAttached() const noexcept { return attached; }

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 800, defaultHeight = 600;
    static constexpr int failedWidth = 400, failedHeight = 300;

private:
    void releaseGui();
    void createHostWindow();
    void attachPluginGui();

    CLAPPluginInstance* owner;
    const clap_plugin* clapPlugin;
    const clap_plugin_gui* gui;
    bool guiCreated = false, attached = false;
    std::unique_ptr<XEmbedComponent> hostComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CLAPPluginEditor)
};

} // namespace juce
