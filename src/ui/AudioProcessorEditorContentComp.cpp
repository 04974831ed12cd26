/*
 * Shows JUCE's generic parameter editor for a hosted plug-in and keeps itself and that editor the
 * same size. Size travels both ways: a resize of this component is passed down to the editor, and
 * a size the editor takes by itself is passed up. The inResize flag tells the two apart.
 */
#include "ui/AudioProcessorEditorContentComp.h"

#include "base/Logger.h"
#include "ui/look/KalvoTheme.h"
#include "engine/Edit.h"

namespace kalvo
{

static constexpr int minimumSide = 8;

AudioProcessorEditorContentComp::AudioProcessorEditorContentComp (engine::ExternalPlugin& p) : plugin (p)
{
    setOpaque (true);

    if (auto* instance = plugin.getAudioPluginInstance())
        KALVO_LOG_INFO ("Using generic editor for \"%s\" because its native editor is disabled for stability",
                        instance->getPluginDescription().name.toRawUTF8());

    createEditor();
    // Without a plug-in instance there is no editor, and the component still gets a small
    // non-empty size.
    setSize (editor != nullptr ? juce::jmax (minimumSide, editor->getWidth()) : minimumSide,
             editor != nullptr ? juce::jmax (minimumSide, editor->getHeight()) : minimumSide);
    plugin.addInstanceParametersListener (this);
}

AudioProcessorEditorContentComp::~AudioProcessorEditorContentComp()
{
    // Leaving the listener list first means no parameter replacement can build a new editor during
    // destruction.
    plugin.removeInstanceParametersListener (this);
    editor.reset();
}

void AudioProcessorEditorContentComp::createEditor()
{
    if (auto* instance = plugin.getAudioPluginInstance())
    {
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (*instance);
        addAndMakeVisible (*editor);
    }
}

void AudioProcessorEditorContentComp::instanceParametersReplaced()
{
    // The editor holds the parameter objects it shows, which are about to go.
    editor.reset();
    // The new editor arrives with a size of its own, so it is fitted to the present bounds
    // afterwards.
    createEditor();
    resized();
}

void AudioProcessorEditorContentComp::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::background()); }

void AudioProcessorEditorContentComp::resized()
{
    // setBounds calls childBoundsChanged before it returns. Without the flag, that call would take
    // this layout for the editor's own wish and resize again.
    const juce::ScopedValueSetter<bool> setter (inResize, true);

    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void AudioProcessorEditorContentComp::childBoundsChanged (juce::Component* child)
{
    if (inResize || child != editor.get() || editor == nullptr)
        return;

    plugin.changed();
    setSize (juce::jmax (minimumSide, editor->getWidth()), juce::jmax (minimumSide, editor->getHeight()));
}

juce::ComponentBoundsConstrainer* AudioProcessorEditorContentComp::getBoundsConstrainer()
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

} // namespace kalvo
