#include "core/KalvoProject.h"

namespace kalvo
{

// Plug-in nodes are not part of the node model yet: no node is one.
PluginNode* KalvoProject::asPluginNode (const CompositionNode*)                  { return nullptr; }
bool KalvoProject::pluginNodeSendsMidiOut (const PluginNode*)                     { return false; }
bool KalvoProject::deliverNoteToPluginNode (PluginNode&, const NoteEvent&)        { return false; }
bool KalvoProject::wirePluginSource (PluginNode&, CompositionNode&)               { return true; }
bool KalvoProject::isAudioEffectInput (const PluginNode&, int) const              { return false; }
void KalvoProject::reparkInstrumentTrack (CompositionNode&)                       {}
void KalvoProject::prepareTracksForRebuild()                                      {}
void KalvoProject::releasePluginNodeBindings()                                    {}
void KalvoProject::removePluginNodeTracks (CompositionNode*)                      {}
engine::AudioTrack* KalvoProject::findOwnTrackOfNode (const CompositionNode&) const  { return nullptr; }
engine::AudioTrack* KalvoProject::getFirstAudioTrack() const
{
    return edit != nullptr && edit->getNumAudioTracks() > 0 ? edit->getAudioTracks().getFirst() : nullptr;
}
CompositionNode* KalvoProject::loadPluginAsNode (const juce::String&, const juce::String&)      { return nullptr; }
CompositionNode* KalvoProject::loadEffectAsNode (const juce::String&, const juce::String&)      { return nullptr; }
CompositionNode* KalvoProject::loadMidiEffectAsNode (const juce::String&, const juce::String&)  { return nullptr; }
CompositionNode* KalvoProject::loadInternalPluginAsNode (const juce::String&)                   { return nullptr; }
CompositionNode* KalvoProject::loadInternalEffectAsNode (const juce::String&)                   { return nullptr; }

} // namespace kalvo
