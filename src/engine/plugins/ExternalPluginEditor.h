#pragma once

#include "engine/Plugin.h"
#include "engine/plugins/ExternalPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo::engine
{

/** A hosted plug-in's window content: the plug-in's own editor, or JUCE's generic
    editor of its parameters when the plug-in has none (or one is already open).
    It takes the editor's size and follows it. Message thread. */
class ExternalPluginEditor : public Plugin::EditorComponent, private ExternalPlugin::InstanceParametersListener
{
public:
    ExternalPluginEditor (ExternalPlugin&, juce::AudioPluginInstance&);
    ~ExternalPluginEditor() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    bool isGenericEditor() const noexcept { return generic; }

    bool allowWindowResizing() override;
    juce::ComponentBoundsConstrainer* getBoundsConstrainer() override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    ExternalPlugin& plugin;
    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool generic = false, inResize = false;

    /** The plug-in's own editor when it has one and none is open, else a generic one. */
    void createEditor();
    /** A generic editor holds the parameter objects it shows: it is made again on the new ones. */
    void instanceParametersReplaced() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalPluginEditor)
};

} // namespace kalvo::engine
