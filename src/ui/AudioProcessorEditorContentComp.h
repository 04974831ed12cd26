#pragma once

#include "engine/plugins/ExternalPlugin.h"

namespace kalvo
{

/** Window content with JUCE's generic editor of a hosted plug-in's parameters,
    shown when the plug-in's own editor could not be made. Message thread. */
class AudioProcessorEditorContentComp : public engine::Plugin::EditorComponent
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditorContentComp)
};

} // namespace kalvo
