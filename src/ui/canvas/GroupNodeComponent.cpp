/*
 * Walks the project's graph to work out which connections cross a group's border, then stores them
 * as ports with a type and sizes the box to fit. refreshExternalPorts() fills the lists, counts
 * and types, and the getters and paintBody() just read what it last stored, so a change in the
 * graph shows after the next refresh. It takes one of two routes: by terminal port when the group
 * has a terminal, or by one port per crossing connection when it has none.
 */
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"

#include <algorithm>

namespace kalvo
{

namespace
{
int typeAt (const std::vector<int>& types, int port)
{
    // The range is tested before the index, so a port number left from before a refresh that
    // shrank the list gives 0 and not a read past the end.
    return port >= 0 && port < (int) types.size() ? types[(size_t) port] : 0;
}

bool hasLinkAt (const std::vector<GroupNodeComponent::PortLink>& links, int port)
{
    return std::any_of (links.begin(), links.end(), [port] (const auto& l) { return l.boxPort == port; });
}
} // namespace

GroupNodeComponent::GroupNodeComponent (CompositionNode* n) : NodeComponent (n) { setSize (width, minimumHeight); }

void GroupNodeComponent::refreshExternalPorts (KalvoProject* project)
{
    // The links hold raw node pointers, so they are dropped before the early return below; a call
    // without a project leaves no pointers behind in the lists.
    externalInputs.clear();
    externalOutputs.clear();

    if (node == nullptr || project == nullptr)
    {
        numInputs = numOutputs = 0;
        inputPortTypes.clear();
        outputPortTypes.clear();
        return;
    }

    std::vector<CompositionNode*> members;
    CompositionNode* input = nullptr;
    CompositionNode* output = nullptr;

    for (const auto& n : project->getNodes())
    {
        // Membership is decided by the group id alone; the group node itself is passed over even
        // if that id matches.
        if (n.get() == node || n->groupId != node->idString)
            continue;

        members.push_back (n.get());

        if (n->getType() == NodeType::groupInput)
            input = n.get();
        else if (n->getType() == NodeType::groupOutput)
            output = n.get();
    }

    // Terminals are counted too: two terminals and three other nodes make 5.
    numMembers = (int) members.size();
    int terminalInputs = 0, terminalOutputs = 0;

    if (input != nullptr || output != nullptr)
    {
        if (input != nullptr)
        {
            // A connection into the terminal comes from outside and keeps its target port as the
            // box port, so two connections into port 2 share box port 2. Records whose source
            // can't be found add no link.
            for (const auto& c : input->inputConnections)
                if (auto* source = project->findNode (c.sourceId))
                    externalInputs.push_back (
                        { source, input, c.sourcePort, source->getOutputPortType (c.sourcePort), c.targetPort });

            // The larger of the terminal's two counts is taken, so the box has room for a port
            // that just one of them covers.
            terminalInputs = juce::jmax (countPortsInUse (*input, false), countPortsInUse (*input, true));
        }

        if (output != nullptr)
        {
            for (const auto& c : output->outputConnections)
            {
                auto* target = project->findNode (c.targetId);

                if (target == nullptr)
                    continue;

                // An outgoing port takes the type of what feeds the same port of the terminal from
                // inside. If the outside connection leaves terminal port 1 and a member's port 0
                // is wired into terminal port 1, the type is that of the member's port 0. The
                // first matching record decides; with no match or no source the type stays 0.
                auto type = 0;

                for (const auto& in : output->inputConnections)
                {
                    if (in.targetPort == c.sourcePort)
                    {
                        if (auto* source = project->findNode (in.sourceId))
                            type = source->getOutputPortType (in.sourcePort);
                        break;
                    }
                }

                externalOutputs.push_back ({ target, output, c.targetPort, type, c.sourcePort });
            }

            terminalOutputs = juce::jmax (countPortsInUse (*output, false), countPortsInUse (*output, true));
        }
    }
    else
    {
        // Without terminals, a connection crosses the border when its other end is not a member.
        // The list's size before the push serves as the box port, which numbers the links 0, 1, 2
        // in the order the members are walked; two connections from one outside node get separate
        // ports.
        const auto isMember = [&members] (const juce::Uuid& id)
        { return std::any_of (members.begin(), members.end(), [&id] (auto* m) { return m->getId() == id; }); };

        for (auto* member : members)
        {
            for (const auto& c : member->inputConnections)
                if (! isMember (c.sourceId))
                    if (auto* source = project->findNode (c.sourceId))
                        externalInputs.push_back ({ source, member, c.sourcePort,
                                                    source->getOutputPortType (c.sourcePort),
                                                    (int) externalInputs.size() });

            for (const auto& c : member->outputConnections)
                if (! isMember (c.targetId))
                    if (auto* target = project->findNode (c.targetId))
                        externalOutputs.push_back ({ target, member, c.targetPort,
                                                     member->getOutputPortType (c.sourcePort),
                                                     (int) externalOutputs.size() });
        }
    }

    // Without terminals both terminal counts are 0, so the number of links decides.
    numInputs = juce::jmax ((int) externalInputs.size(), terminalInputs);
    numOutputs = juce::jmax ((int) externalOutputs.size(), terminalOutputs);

    inputPortTypes.assign ((size_t) numInputs, 0);
    outputPortTypes.assign ((size_t) numOutputs, 0);

    // Box ports come from connection records and may lie outside the list, hence the range test.
    // When links share a port, the last one sets its type.
    for (const auto& link : externalInputs)
        if (link.boxPort >= 0 && link.boxPort < numInputs)
            inputPortTypes[(size_t) link.boxPort] = link.portType;

    for (const auto& link : externalOutputs)
        if (link.boxPort >= 0 && link.boxPort < numOutputs)
            outputPortTypes[(size_t) link.boxPort] = link.portType;

    // Ports used inside the group without an outside connection yet still get their type.
    if (output != nullptr)
        for (const auto& c : output->inputConnections)
            if (c.targetPort >= 0 && c.targetPort < numOutputs && ! hasLinkAt (externalOutputs, c.targetPort))
                if (auto* source = project->findNode (c.sourceId))
                    outputPortTypes[(size_t) c.targetPort] = source->getOutputPortType (c.sourcePort);

    // An input with no outside source takes its type from the inside node it feeds, and from the
    // last one found if it feeds several. The hasLinkAt() test lets the type of an outside source
    // win.
    if (input != nullptr)
        for (const auto& c : input->outputConnections)
            if (c.sourcePort >= 0 && c.sourcePort < numInputs && ! hasLinkAt (externalInputs, c.sourcePort))
                if (auto* target = project->findNode (c.targetId))
                    inputPortTypes[(size_t) c.sourcePort] = target->getInputPortType (c.targetPort);

    // Two ports need 18 * 2 + 30 = 66 pixels and get the minimum of 70; three need 84 and make the
    // box grow.
    setSize (width, juce::jmax (minimumHeight, 18 * juce::jmax (numInputs, numOutputs) + 30));
}

int GroupNodeComponent::getInputPortType (int port) const { return typeAt (inputPortTypes, port); }
int GroupNodeComponent::getOutputPortType (int port) const { return typeAt (outputPortTypes, port); }

juce::Colour GroupNodeComponent::getNodeColour() const { return KalvoTheme::groupNode(); }
juce::Colour GroupNodeComponent::getInputPortColour (int port) const
{
    return portTypeColour (getInputPortType (port));
}
juce::Colour GroupNodeComponent::getOutputPortColour (int port) const
{
    return portTypeColour (getOutputPortType (port));
}

void GroupNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (node == nullptr)
        return;

    // The first row takes up to 15 pixels and the second what is left, so neither height goes
    // below zero. A body 30 high gives rows of 15 and 13; one 10 high gives 8 and 0.
    const auto t = juce::jmin (15.0f, juce::jmax (0.0f, body.getHeight() - 2.0f));
    const auto x = body.getX() + 4.0f, w = juce::jmax (0.0f, body.getWidth() - 8.0f);

    g.setColour (KalvoTheme::text());
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    g.drawText (juce::String (numMembers) + (numMembers == 1 ? " module" : " modules"),
                juce::Rectangle<float> (x, body.getY() + 1.0f, w, t), juce::Justification::centredLeft, true);

    g.setColour (KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
    g.drawText ("Double-click to explore",
                juce::Rectangle<float> (x, body.getY() + 1.0f + t, w, juce::jmax (0.0f, body.getHeight() - 2.0f) - t),
                juce::Justification::centredLeft, true);
}

} // namespace kalvo
