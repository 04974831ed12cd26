/*
 * Works out a plug-in card's ports, colours, height and texts from the plug-in's current state, so
 * the card follows outputs that change while cables are attached. Output ports form two runs: the
 * main ones below firstExtraPort, then the extra pairs, counted as the larger of what the plug-in
 * offers and what cables still use. countOutputs and isOutputPortAvailable share that split, and
 * the tooltip uses it to explain a port that is kept but not offered. refreshFromNode fits the
 * height to the ports and turns a changed activity count into a flash.
 */
#include "ui/canvas/PluginNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"

namespace kalvo
{

PluginNodeComponent::PluginNodeComponent (CompositionNode* n) : NodeComponent (n) { setSize (160, minimumHeight); }

bool PluginNodeComponent::canSidechain (const PluginNode& p)
{
    // The null test must stay ahead of the last term, which dereferences the plug-in.
    return p.effect && ! p.midiEffect && p.getPlugin() != nullptr && p.getExtraOutputPairCount() == 0
           && p.getPlugin()->canSidechain();
}

int PluginNodeComponent::firstExtraPort() const
{
    // Port 0 is always a main output; a plug-in that produces MIDI without being a MIDI effect has
    // port 1 as well, which moves the extra pairs up to start at 2.
    return pluginNode != nullptr && ! pluginNode->midiEffect && pluginNode->producesMidi() ? 2 : 1;
}

int PluginNodeComponent::countOutputs() const
{
    if (pluginNode == nullptr)
        return 1;

    const auto first = firstExtraPort();
    int connected = 0;

    // Cables keep their ports alive when the plug-in offers fewer pairs. With first at 1, a cable
    // on port 3 makes connected 3, so one offered pair still gives 1 + 3 = 4 ports.
    for (const auto& c : pluginNode->outputConnections)
        if (c.sourcePort >= first)
            connected = juce::jmax (connected, c.sourcePort - first + 1);

    return first + juce::jmax (connected, pluginNode->getExtraOutputPairCount());
}

bool PluginNodeComponent::isOutputPortAvailable (int port) const
{
    if (pluginNode == nullptr)
        return true;

    const auto first = firstExtraPort();
    // In that example port 3 would need 3 - 1 + 1 = 3 offered pairs, so with one offered it is
    // unavailable, while port 1 is available.
    return port < first || pluginNode->getExtraOutputPairCount() >= port - first + 1;
}

bool PluginNodeComponent::hasSidechainAndMidiShape() const
{
    // Callers must have ruled out a null pluginNode. A true result also guarantees a loaded
    // plug-in, which lets getNumInputs dereference it straight after this test.
    return pluginNode->effect && ! pluginNode->midiEffect && pluginNode->getPlugin() != nullptr
           && pluginNode->getExtraOutputPairCount() == 0;
}

int PluginNodeComponent::getNumInputs() const
{
    if (pluginNode == nullptr || pluginNode->midiEffect)
        return 1;

    // A sequencer input fixes the count at two and skips the tests below, so it never adds to the
    // sidechain or MIDI input.
    if (pluginNode->acceptsSequencer())
        return 2;

    auto inputs = 1;

    if (hasSidechainAndMidiShape() && pluginNode->getPlugin()->canSidechain())
        ++inputs;

    // Counted separately from the sidechain, so an effect can reach three inputs, or have two with
    // either one alone.
    if (hasSidechainAndMidiShape() && pluginNode->acceptsMidiInput())
        ++inputs;

    return inputs;
}

juce::Colour PluginNodeComponent::getInputPortColour (int port) const
{
    if (pluginNode == nullptr)
        return KalvoTheme::midiPort();

    // Must precede the general lookup, so that the sequencer port gets the control colour whatever
    // type the node reports for it.
    if (pluginNode->acceptsSequencer() && port == 1)
        return KalvoTheme::controlPort();

    return portTypeColour (pluginNode->getInputPortType (port));
}

juce::Colour PluginNodeComponent::getOutputPortColour (int port) const
{
    if (pluginNode != nullptr && pluginNode->midiEffect)
        return KalvoTheme::midiPort();

    return NodeComponent::getOutputPortColour (port);
}

juce::Colour PluginNodeComponent::getNodeColour() const
{
    // Tested before effect, because a node with both flags set counts as a MIDI effect; paintBody
    // picks its label in the same order.
    if (pluginNode != nullptr && pluginNode->midiEffect)
        return KalvoTheme::midiPort();

    if (pluginNode != nullptr && pluginNode->effect)
        return KalvoTheme::audioEffectNode();

    return KalvoTheme::nodeTypeColour (NodeType::plugin);
}

void PluginNodeComponent::refreshFromNode()
{
    if (pluginNode == nullptr)
        return;

    // Six outputs ask for 18 * 6 + 18 = 126 units of height, used if that exceeds minimumHeight.
    // Comparing with the current height avoids a resize on every frame.
    if (const auto n = countOutputs(); n > 1)
        if (const auto h = juce::jmax (minimumHeight, 18 * n + 18); h != getHeight())
            setSize (getWidth(), h);

    // Any difference counts as activity, so several events between two frames make one flash.
    if (const auto count = pluginNode->getActivityCount(); count != activityCount)
    {
        activityCount = count;

        // Nodes with an internalType still have their count stored, but do not flash from here.
        if (pluginNode->internalType.isEmpty())
        {
            activityPulse = 1.0f;
            repaint();
        }
    }
}

void PluginNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (pluginNode == nullptr)
        return;

    static const std::pair<const char*, const char*> builtInKinds[] = { { "tabora", "WAVETABLE" },
                                                                        { "quadrel", "4 OSCILLATORS" },
                                                                        { "marzel", "DRUM SAMPLER" },
                                                                        { "dromko", "DRUM SYNTH" },
                                                                        { "lirune", "VOCAL SYNTH" } };

    juce::String kind = pluginNode->midiEffect ? "MIDI EFFECT" : (pluginNode->effect ? "AUDIO EFFECT" : "INSTRUMENT");
    auto builtInInstrument = false;

    for (const auto& [id, label] : builtInKinds)
    {
        // A match replaces the general label whatever the flags say. An internalType outside the
        // table keeps the general label and its format name.
        if (pluginNode->internalType.equalsIgnoreCase (id))
        {
            kind = label;
            builtInInstrument = true;
        }
    }

    // Each text line is cut from the top of this area, so the order of the calls is the order on
    // the card, and leaving out the name moves the last line up. The limits at zero keep a tiny
    // body from giving a negative size.
    juce::Rectangle<float> area (body.getX() + 4.0f, body.getY() + 3.0f, juce::jmax (body.getWidth() - 8.0f, 0.0f),
                                 juce::jmax (body.getHeight() - 6.0f, 0.0f));

    g.setColour (getNodeColour());
    g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 2));
    g.drawText (kind, area.removeFromTop (juce::jmin (area.getHeight(), 15.0f)), juce::Justification::centredLeft,
                true);

    const auto dim = findColourOr (*this, KalvoLookAndFeel::dimTextColourId,
                                   findColour (juce::Label::textColourId).withAlpha (0.65f));
    g.setColour (dim);
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));

    if (pluginNode->internalType.isEmpty())
        g.drawText (pluginNode->getPluginName(), area.removeFromTop (juce::jmin (area.getHeight(), 16.0f)),
                    juce::Justification::centredLeft, true);

    auto line = builtInInstrument ? juce::String ("Kalvo") : pluginNode->getPluginFormatName();

    if (getNumOutputs() > 1)
        line << " / " << getNumOutputs() << " outputs";

    g.drawText (line, area.removeFromTop (juce::jmin (area.getHeight(), 14.0f)), juce::Justification::centredLeft,
                true);
}

juce::String PluginNodeComponent::getTooltip()
{
    if (pluginNode == nullptr)
        return NodeComponent::getTooltip();

    const auto title = getTitle();

    if (getHoveredOutput() >= 0)
    {
        const auto port = getHoveredOutput();

        // A port without a name falls through to the plug-in's own description below.
        if (const auto name = pluginNode->getOutputPortName (port); name.isNotEmpty())
            return title + " - " + name
                   + (isOutputPortAvailable (port)
                          ? juce::String()
                          : juce::String ("  (not offered right now - the plugin's outputs changed. "
                                          "The patch is kept and reconnects if the pair returns.)"));
    }
    else if (getHoveredInput() >= 0)
    {
        if (const auto name = pluginNode->getInputPortName (getHoveredInput()); name.isNotEmpty())
            return title + " - " + name;
    }

    if (const auto format = pluginNode->getPluginFormatName(); format.isNotEmpty())
        return title + "  (" + pluginNode->getPluginName() + ", " + format + ")";

    return NodeComponent::getTooltip();
}

} // namespace kalvo
