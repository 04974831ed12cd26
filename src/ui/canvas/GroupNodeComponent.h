#pragma once

#include "ui/canvas/NodeComponent.h"

#include <vector>

namespace kalvo
{

class KalvoProject;

/** A collapsed group on the canvas: a box whose ports stand for the connections
    that cross the group's border.

    The group's members are the nodes whose group id is the group node's id.
    In a group with terminals, outside connections end at the group input
    terminal and start at the group output terminal; box port k stands for
    terminal port k, the port the connection records use. Older groups without
    terminals show one port per crossing connection. */
class GroupNodeComponent : public NodeComponent
{
public:
    struct PortLink
    {
        CompositionNode* outsideNode = nullptr;
        CompositionNode* insideNode = nullptr; // the terminal, or the member of an older group
        int outsidePort = 0;
        int portType = 0;
        int boxPort = 0; // the terminal port the records use
    };

    static constexpr int width = 160, minimumHeight = 70;

    explicit GroupNodeComponent (CompositionNode* groupNode);

    /** Rebuilds the port lists, counts and types from the project's graph and resizes the box. */
    void refreshExternalPorts (KalvoProject* project);
    const std::vector<PortLink>& getExternalInputs() const noexcept { return externalInputs; }
    const std::vector<PortLink>& getExternalOutputs() const noexcept { return externalOutputs; }
    /** The port's type code, 0 outside the list. */
    int getInputPortType (int port) const;
    int getOutputPortType (int port) const;
    int getNumMembers() const noexcept { return numMembers; }

    int getNumInputs() const override { return numInputs; }
    int getNumOutputs() const override { return numOutputs; }
    bool isOutputPortAvailable (int) const override { return true; }
    juce::Colour getNodeColour() const override;
    juce::Colour getInputPortColour (int port) const override;
    juce::Colour getOutputPortColour (int port) const override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    std::vector<PortLink> externalInputs, externalOutputs;
    int numInputs = 0, numOutputs = 0;
    std::vector<int> inputPortTypes, outputPortTypes;
    int numMembers = 0;
};

} // namespace kalvo
