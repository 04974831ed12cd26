#pragma once

#include "engine/plugins/ExternalPlugin.h"

namespace kalvo
{

/** Window content with JUCE's generic editor of a hosted plug-in's parameters,
    shown when the plug-in's own editor could not be made. The generic editor is
    made again when the instance replaces its parameter objects. Message thread. */
class AudioProcessorEditorContentComp : public engine::Plugin::EditorComponent,
                                        private engine::ExternalPlugin::InstanceParametersListener
{
public:
    explicit AudioProcessorEditorContentComp (engine::ExternalPlugin&);
    ~AudioProcessorEditorContentComp() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    bool allowWindowResizing() override { return false; }
    juce::ComponentBoundsConstrainer* getBoundsConstrainer() override;

    juce::Component* getEditor() const noexcept { return editor.get(); }

private:
    engine::ExternalPlugin& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool inResize = false;

    void createEditor();
    void instanceParametersReplaced() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditorContentComp)
};

} // namespace kalvo
