#pragma once

#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "support/PortTestPlugin.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kalvo::test
{

/** A node of any type code, for kinds whose own classes are not needed (or not built yet). */
class GenericNode : public CompositionNode
{
public:
    explicit GenericNode (int typeCode) : CompositionNode (typeCode) { name = NodeType::getName (typeCode); }
    void advance (double) override {}
    void reset() override {}
    // As the Waveform and Slicer classes answer.
    bool capturesAudioInput() const override { return type == NodeType::waveform || type == NodeType::slicer; }
};

/** Whether two pictures match pixel for pixel. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Records one connection in both nodes, as a load or an owner's action leaves it. */
inline void record (CompositionNode& source, int sourcePort, CompositionNode& target, int targetPort)
{
    const Connection c { source.getId(), target.getId(), sourcePort, targetPort };
    source.addOutputConnection (c);
    target.addInputConnection (c);
}

/** What the canvas told its owner, in order. */
struct RecordingListener : public NodeCanvas::Listener
{
    void selectionChanged (CompositionNode* n) override { events.add ("selected " + label (n)); }
    void nodeDoubleClicked (CompositionNode* n) override { events.add ("double " + label (n)); }
    void deleteNodes (CompositionNode* n) override
    {
        events.add ("delete " + label (n));

        if (onDelete)
            onDelete (n);
    }
    void nodesDisconnected (CompositionNode* s, CompositionNode* t, int sp, int tp) override
    {
        events.add ("disconnected " + label (s) + ":" + juce::String (sp) + " " + label (t) + ":" + juce::String (tp));

        if (onDisconnect)
            onDisconnect (s, t, sp, tp);
    }
    void nodesConnected (CompositionNode* s, CompositionNode* t) override
    {
        events.add ("connected " + label (s) + " " + label (t));
    }
    void canvasEdited (CompositionNode* n) override { events.add ("edited " + label (n)); }
    void nodePickerRequested (juce::Point<float> p) override { events.add ("picker " + p.toString()); }
    void selectionCleared() override { events.add ("cleared"); }
    void nodeContextMenuRequested (CompositionNode* n) override { events.add ("menu " + label (n)); }
    void beginGesture() override { events.add ("begin"); }
    void endGesture() override { events.add ("end"); }

    static juce::String label (CompositionNode* n)
    {
        return n == nullptr ? juce::String ("null") : (n->displayName.isNotEmpty() ? n->displayName : n->name);
    }

    int count (const juce::String& prefix) const
    {
        int n = 0;

        for (const auto& e : events)
            n += e.startsWith (prefix) ? 1 : 0;

        return n;
    }

    juce::StringArray events;
    std::function<void (CompositionNode*)> onDelete;
    std::function<void (CompositionNode*, CompositionNode*, int, int)> onDisconnect;
};

/** A project with a canvas over it, drawn with the application's look and feel. */
struct CanvasRig
{
    explicit CanvasRig (NodeCanvas::CommandForKey keys = {})
        : edit (engine::Edit::createEmpty (*projectRig.engine)), canvas (projectRig.project.get(), std::move (keys))
    {
        canvas.setLookAndFeel (&lookAndFeel);
        canvas.addListener (&listener);
        // The owner's side of a user's disconnection: the project forgets the connection.
        listener.onDisconnect = [this] (CompositionNode* s, CompositionNode* t, int sp, int tp)
        { project().unwireConnection (s, t, sp, tp); };
    }

    ~CanvasRig()
    {
        canvas.removeListener (&listener);
        canvas.clear();
        canvas.setLookAndFeel (nullptr);
        project().removeAllNodes(); // plug-in nodes hold plug-ins of the test edit
    }

    KalvoProject& project() { return *projectRig.project; }

    /** Adds the node to the project at the world position, named, with its card on the canvas. */
    template <typename NodeClass>
    NodeClass& add (std::unique_ptr<NodeClass> node, float x, float y, const juce::String& label = {})
    {
        node->posX = x;
        node->posY = y;

        if (label.isNotEmpty())
            node->displayName = label;

        auto* raw = node.get();
        project().addNode (std::move (node));
        canvas.addNodeComponent (raw);
        return *raw;
    }

    NodeComponent& card (CompositionNode& node) { return *canvas.findNodeComponent (&node); }

    /** An effect plug-in node hosting a test plug-in. */
    PluginNode& addEffect (float x, float y, const juce::String& label, bool sidechain, bool midiInput,
                           int channels = 2)
    {
        auto node = std::make_unique<PluginNode>();
        node->effect = true;
        node->setPlugin (new PortTestPlugin (*edit, channels, sidechain, midiInput));
        return add (std::move (node), x, y, label);
    }

    PluginNode& addInstrument (float x, float y, const juce::String& label, int channels = 2)
    {
        auto node = std::make_unique<PluginNode>();
        node->setPlugin (new PortTestPlugin (*edit, channels, false, true));
        return add (std::move (node), x, y, label);
    }

    ManualClockProject projectRig;
    std::unique_ptr<engine::Edit> edit;
    KalvoLookAndFeel lookAndFeel;
    RecordingListener listener;
    NodeCanvas canvas;
};

} // namespace kalvo::test
