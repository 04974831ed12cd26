/*
 * Wraps a hosted plug-in's own editor, or a generic one when there is none, and carries size
 * changes between the two in both directions. Registered as a listener on the plug-in, it rebuilds
 * a generic editor when the parameter objects are replaced, since that editor refers to the old
 * ones.
 */
#include "engine/plugins/ExternalPluginEditor.h"

#include "engine/plugins/ExternalPlugin.h"

namespace kalvo::engine
{

static constexpr int minimumSide = 8;

ExternalPluginEditor::ExternalPluginEditor (ExternalPlugin& p, juce::AudioPluginInstance& i) : plugin (p), instance (i)
{
    createEditor();
    setSize (juce::jmax (minimumSide, editor->getWidth()), juce::jmax (minimumSide, editor->getHeight()));
    plugin.addInstanceParametersListener (this);
}

void ExternalPluginEditor::createEditor()
{
    // An editor that is already active belongs to someone else, and createEditorIfNeeded() would
    // return that same object, so this one falls back to a generic editor.
    if (instance.getActiveEditor() == nullptr)
        editor.reset (instance.createEditorIfNeeded());

    generic = editor == nullptr;

    if (generic)
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (instance);

    addAndMakeVisible (*editor);
}

ExternalPluginEditor::~ExternalPluginEditor()
{
    plugin.removeInstanceParametersListener (this);
    instance.editorBeingDeleted (editor.get());
    editor.reset();
}

bool ExternalPluginEditor::allowWindowResizing() { return editor->isResizable(); }

juce::ComponentBoundsConstrainer* ExternalPluginEditor::getBoundsConstrainer() { return editor->getConstrainer(); }

void ExternalPluginEditor::resized()
{
    const juce::ScopedValueSetter<bool> setter (inResize, true);
    editor->setBounds (getLocalBounds());
}

void ExternalPluginEditor::instanceParametersReplaced()
{
    // A generic editor, this one's own or the one the instance made for want of its own.
    if (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()) == nullptr)
        return;

    instance.editorBeingDeleted (editor.get());
    editor.reset();
    createEditor();
    // Called directly, as this component's own size has not changed and so would not prompt a
    // layout of the new editor.
    resized();
}

void ExternalPluginEditor::childBoundsChanged (juce::Component* child)
{
    if (inResize || child != editor.get())
        return;

    plugin.changed(); // the window's size is part of what the edit keeps
    setSize (juce::jmax (minimumSide, editor->getWidth()), juce::jmax (minimumSide, editor->getHeight()));
}

} // namespace kalvo::engine
