/*
 * Draws a composition node as a card on the canvas and turns mouse and accessibility input into
 * selection, movement and listener calls. A press chooses between a cable drag, a card drag and
 * plain selection, and the drag and release handlers follow that choice through two flags. tick()
 * polls the node and repaints on a change, since a repaint makes NodeCardImage redraw its picture.
 * paint() fills that picture; paintPlain() replaces it when zoomed far out. Positions are in the
 * parent's coordinates, while ports and painting use unscaled card coordinates, joined by the
 * transform set in moved().
 */
#include "ui/canvas/NodeComponent.h"
#include "ui/canvas/ListenerCalls.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/NodeCardImage.h"
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/PaintDiagnosticsCollector.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/Transformer.h"
#include "core/project/KalvoProject.h"

#include <cmath>

namespace kalvo
{

juce::Colour portTypeColour (int portType)
{
    switch (portType)
    {
        case portMidi: return KalvoTheme::midiPort();
        case portAudio: return KalvoTheme::audioPort();
        case portControl: return KalvoTheme::controlPort();
        default: return KalvoTheme::unknownPort();
    }
}

// Transformers keep the opposite flag, enabled, so it is inverted here. Plug-ins report their own
// bypass, and other kinds of node count as not bypassed.
bool isNodeBypassed (const CompositionNode* node)
{
    if (auto* transformer = kindCast<Transformer> (node))
        return ! transformer->enabled.load();

    if (auto* plugin = kindCast<PluginNode> (node))
        return plugin->isBypassed();

    return false;
}

namespace
{
constexpr juce::uint32 laneColours[] = { 0xFFFFFFFF, 0xFFFF7F7F, 0xFF7FFFFF, 0xFFFFFF7F };
constexpr juce::juce_wchar frozenGlyph = 0xEB3B;

// The plural starts at 2. A count of 0 would read "0 output", but getDescription() skips empty
// lists.
juce::String pluralised (int count, const char* word)
{
    return juce::String (count) + " " + word + (count >= 2 ? "s" : "");
}

/** The accessibility face of a node card: a button that selects on press and opens on show-menu. */
class NodeAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit NodeAccessibilityHandler (NodeComponent& c)
        : juce::AccessibilityHandler (c, juce::AccessibilityRole::button, makeActions (c)), component (c)
    {
    }

    juce::String getTitle() const override
    {
        // Asked afresh on each request, so a renamed node is announced by its current name, unlike
        // the title stored once by the card's constructor.
        return component.getNode() != nullptr ? component.getTitle() : juce::String ("Node");
    }

    juce::String getDescription() const override
    {
        auto* node = component.getNode();

        if (node == nullptr)
            return {};

        // Counts connections, not ports: a node named "Echo" with two cables out and one in reads
        // "Echo, 2 outputs, 1 input".
        auto text = node->name;

        if (! node->outputConnections.empty())
            text << ", " << pluralised ((int) node->outputConnections.size(), "output");

        if (! node->inputConnections.empty())
            text << ", " << pluralised ((int) node->inputConnections.size(), "input");

        return text;
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withFocusable().withSelectable();
        return component.isSelected() ? state.withSelected() : state;
    }

private:
    static juce::AccessibilityActions makeActions (NodeComponent& c)
    {
        // This is a plain pointer. The actions live in the handler, which the component owns, so
        // they rely on the component still being there when they run.
        auto* safe = &c;
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [safe] { safe->activateFromAccessibility (false); })
            .addAction (juce::AccessibilityActionType::showMenu, [safe] { safe->activateFromAccessibility (true); });
    }

    NodeComponent& component;
};
} // namespace

//==============================================================================
juce::Colour NodeComponent::laneColour (int lane) { return juce::Colour (laneColours[juce::jlimit (0, 3, lane)]); }

// The plug-in cast is done once and kept, because refreshHeader() and getOutputPairBadge() need it
// on every tick and full paint. It stays null for other kinds of node.
NodeComponent::NodeComponent (CompositionNode* n) : node (n), pluginNode (kindCast<PluginNode> (n))
{
    setSize (defaultWidth, defaultHeight);

    // Cards draw only inside their bounds: unclipped, the canvas spares a clip region per
    // scaled card. Between repaints the canvas draws the card's picture.
    setPaintingIsUnclipped (true);
    // The component takes ownership of the image object, so the captured this lives as long as the
    // painter that uses it.
    setCachedComponentImage (new NodeCardImage (*this, [this] (juce::Graphics& g) { paintPlain (g); }));

    if (node != nullptr)
    {
        // The fraction is cut off, so 10.7 becomes 10. The card has no parent yet, so moved()
        // finds no canvas and sets no transform here.
        setTopLeftPosition ((int) node->posX, (int) node->posY);
        setTitle (getTitle());
        setDescription (node->name);
    }
}

NodeComponent::~NodeComponent() = default;

juce::String NodeComponent::getTitle() const
{
    if (node == nullptr)
        return {};

    return node->displayName.isNotEmpty() ? node->displayName : node->name;
}

void NodeComponent::addListener (Listener* l) { listeners.add (l); }
void NodeComponent::removeListener (Listener* l) { listeners.remove (l); }

//==============================================================================
float NodeComponent::portY (int port, int numPorts) const
{
    // Spreads the ports evenly with equal space above and below: three ports on a card 100 high
    // sit at 25, 50 and 75. With no ports the formula would give the bottom edge, so that case
    // takes the middle as well.
    const auto h = (float) getHeight();
    return numPorts <= 1 ? h / 2.0f : h * (float) (port + 1) / (float) (numPorts + 1);
}

juce::Point<float> NodeComponent::getInputPortPosition (int port) const
{
    // Six pixels in from the edge, a normal 12 pixel dot just fits inside the card's bounds.
    // Outputs mirror this on the right.
    return { 6.0f, portY (port, getNumInputs()) };
}

juce::Point<float> NodeComponent::getOutputPortPosition (int port) const
{
    return { (float) getWidth() - 6.0f, portY (port, getNumOutputs()) };
}

// The base card has one port on each side. Code below still has to handle zero or several, as
// other cards may report different counts.
int NodeComponent::getNumInputs() const { return 1; }
int NodeComponent::getNumOutputs() const { return 1; }
bool NodeComponent::isOutputPortAvailable (int) const { return true; }

juce::Colour NodeComponent::inputTypeColour (int port) const
{
    if (node == nullptr)
        return KalvoTheme::unknownPort();

    // On a node that takes a sequencer, the second input is a control input whatever type the node
    // reports. inputTypeForLabel() applies the same rule, so colour and label agree.
    if (node->acceptsSequencer() && port == 1 && getNumInputs() >= 2)
        return KalvoTheme::controlPort();

    return portTypeColour (node->getInputPortType (port));
}

juce::Colour NodeComponent::getInputPortColour (int port) const { return inputTypeColour (port); }

juce::Colour NodeComponent::getOutputPortColour (int port) const
{
    return node != nullptr ? portTypeColour (node->getOutputPortType (port)) : KalvoTheme::unknownPort();
}

int NodeComponent::inputTypeForLabel (int port) const
{
    // Later rules win: the node's own type, then a group card's, then the sequencer input, then
    // the slicer's second input. The node must not be null, which getPortLabel() checks first.
    auto type = node->getInputPortType (port);

    if (auto* group = dynamic_cast<const GroupNodeComponent*> (this))
        type = group->getInputPortType (port);

    if (node->acceptsSequencer() && port == 1 && getNumInputs() >= 2)
        type = portControl;

    if (node->getType() == NodeType::slicer && port == 1)
        type = portAudio;

    return type;
}

int NodeComponent::outputTypeForLabel (int port) const
{
    if (auto* group = dynamic_cast<const GroupNodeComponent*> (this))
        return group->getOutputPortType (port);

    return node->getOutputPortType (port);
}

juce::String NodeComponent::getPortLabel (bool isInput, int port) const
{
    if (node == nullptr)
        return {};

    // A mixer's inputs are its channels followed by its bus returns. With 8 channels, port 7 is
    // "Audio in / channel 8" and port 8 is "Bus 1 return". Its outputs are all labelled as bus
    // sends.
    if (auto* mixer = kindCast<MixerNode> (node))
    {
        if (! isInput)
            return "Bus " + juce::String (port + 1) + " send";

        if (port < mixer->channelCount)
            return "Audio in / channel " + juce::String (port + 1);

        return "Bus " + juce::String (port - mixer->channelCount + 1) + " return";
    }

    // A name given by the node beats the generic label built from the port type.
    const auto own = isInput ? node->getInputPortName (port) : node->getOutputPortName (port);

    if (own.isNotEmpty())
        return own;

    const auto type = isInput ? inputTypeForLabel (port) : outputTypeForLabel (port);
    // A type that is neither audio nor control reads as "MIDI", including an unknown one. The
    // number is added only when the side has several ports, so the second of two audio inputs
    // becomes "Audio in 2".
    juce::String label = type == portAudio ? "Audio" : (type == portControl ? "Control" : "MIDI");
    label << (isInput ? " in" : " out");

    if ((isInput ? getNumInputs() : getNumOutputs()) > 1)
        label << " " << (port + 1);

    return label;
}

int NodeComponent::nearestPort (juce::Point<float> local, bool inputs, float& distance) const
{
    // With no ports this returns 0 and leaves the distance at the largest float, so callers must
    // check the count or the distance before trusting the index. On a tie the lower port wins.
    const auto n = inputs ? getNumInputs() : getNumOutputs();
    int best = 0;
    distance = std::numeric_limits<float>::max();

    for (int i = 0; i < n; ++i)
    {
        const auto d = local.getDistanceFrom (inputs ? getInputPortPosition (i) : getOutputPortPosition (i));

        if (d < distance)
        {
            distance = d;
            best = i;
        }
    }

    return best;
}

int NodeComponent::findNearestInputPort (juce::Point<float> local) const
{
    float distance = 0.0f;
    // Returns 0 even when there are no inputs, which is why updateHoveredPorts() and mouseDown()
    // test the count first.
    return getNumInputs() <= 1 ? 0 : nearestPort (local, true, distance);
}

bool NodeComponent::hitTestOutputPort (juce::Point<float> local, int* port) const
{
    if (getNumOutputs() <= 0)
        return false;

    float distance = 0.0f;
    const auto best = nearestPort (local, false, distance);

    // A distance equal to the radius still counts as a hit. On a miss the caller's port value is
    // left untouched.
    if (distance > getPortHitRadius())
        return false;

    if (port != nullptr)
        *port = best;

    return true;
}

float NodeComponent::getPortHitRadius() const
{
    // Below a zoom of 1 the radius grows in card units so that it keeps its size on screen: at 0.5
    // it doubles. A third of the card's width caps that growth, leaving room between the ports to
    // grab the card, but the result never falls below the base radius.
    return juce::jmax (basePortHitRadius,
                       juce::jmin ((float) getWidth() / 3.0f, basePortHitRadius / juce::jmin (getCanvasZoom(), 1.0f)));
}

// Has no width cap, unlike getPortHitRadius(). The hover and press handling in this class uses the
// capped radius for inputs too.
float NodeComponent::getInputPortHitRadius() const { return basePortHitRadius / juce::jmin (getCanvasZoom(), 1.0f); }

//==============================================================================
void NodeComponent::setSelected (bool shouldBeSelected)
{
    // Returning early keeps a repeated call from notifying listeners again, also when a listener
    // calls back in here, since the flag is set before they are told.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();

    // Listeners hear only about selection; deselecting a card just repaints it.
    if (selected)
        callListeners (listeners, [this] (Listener& l) { l.nodeSelected (this); });
}

void NodeComponent::setConnectableInputs (std::vector<int> inputs)
{
    // An unchanged list must not repaint, as that would discard the card's picture for nothing.
    if (inputs == connectableInputs)
        return;

    connectableInputs = std::move (inputs);
    repaint();
}

void NodeComponent::setAllInputsConnectable (bool connectable)
{
    // Turning the inputs off also drops the target highlight, so neither mark outlives the other.
    // A value of -1 means no target.
    connectableInputs.clear();

    if (connectable)
        for (int i = 0; i < getNumInputs(); ++i)
            connectableInputs.push_back (i);
    else
        dropTargetInput = -1;

    repaint();
}

void NodeComponent::setDropTargetInput (int input)
{
    if (input == dropTargetInput)
        return;

    dropTargetInput = input;
    repaint();
}

//==============================================================================
void NodeComponent::tick (float dt)
{
    frameDelta = dt;
    refreshHeader();
    refreshFromNode();

    const auto before = activityPulse;
    // Exponential decay depends on elapsed time and not on the frame rate: two ticks of dt / 2
    // fade the pulse as much as one of dt.
    activityPulse *= std::exp (-activityDecayPerSecond * dt);

    if (activityPulse < 0.01f)
        activityPulse = 0.0f;

    // Tests the value from before the decay, so the tick that snaps the pulse to 0 still repaints
    // and erases the dot. After that an idle card keeps its picture.
    if (before > 0.01f)
        repaint();
}

void NodeComponent::refreshHeader()
{
    if (node == nullptr)
        return;

    // Collects what the header shows and compares it with what was last requested for painting. A
    // new header element has to join both the comparison and the stored copy, or its changes would
    // not trigger a repaint from here.
    const auto& title = node->displayName.isNotEmpty() ? node->displayName : node->name;
    const auto bypassed = isNodeBypassed (node);
    const auto hasPairs = pluginNode != nullptr && ! pluginNode->pairOutputs.empty();

    if (title == shownHeader.title && node->frozen == shownHeader.frozen && bypassed == shownHeader.bypassed
        && node->outputBus == shownHeader.outputBus && hasPairs == shownHeader.hasPairs)
        return;

    shownHeader = { title, node->frozen, bypassed, node->outputBus, hasPairs };
    repaint();
}

juce::Colour NodeComponent::getNodeColour() const
{
    return node != nullptr ? KalvoTheme::nodeTypeColour (node->getType()) : KalvoTheme::surface();
}

// The base card leaves its body empty; paint() hands over the area below the header.
void NodeComponent::paintBody (juce::Graphics&, juce::Rectangle<float>) {}

NodeCanvas* NodeComponent::findCanvas() const { return findParentComponentOfClass<NodeCanvas>(); }

float NodeComponent::getCanvasZoom() const
{
    // A card that is not on a canvas behaves as if shown at its natural size.
    auto* canvas = findCanvas();
    return canvas != nullptr ? canvas->getZoom() : 1.0f;
}

//==============================================================================
void NodeComponent::updateHoveredPorts (juce::Point<float> local)
{
    // At most one of the two ends up at 0 or above, and -1 means none. The tooltip and the hover
    // label rely on this when they look at the input first.
    auto input = -1, output = -1;

    if (getNumInputs() > 0)
    {
        const auto nearest = findNearestInputPort (local);

        if (local.getDistanceFrom (getInputPortPosition (nearest)) <= getPortHitRadius())
            input = nearest;
    }

    // Inputs win where both hit areas reach the pointer, which can happen on a narrow card.
    if (input < 0)
    {
        int port = -1;

        if (hitTestOutputPort (local, &port))
            output = port;
    }

    // Mouse moves arrive constantly, so only a change of port costs a repaint.
    if (input != hoveredInput || output != hoveredOutput)
    {
        hoveredInput = input;
        hoveredOutput = output;
        repaint();
    }
}

void NodeComponent::mouseMove (const juce::MouseEvent& e) { updateHoveredPorts (e.position); }

void NodeComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NodeComponent::mouseExit (const juce::MouseEvent&)
{
    if (hovered || hoveredInput >= 0 || hoveredOutput >= 0)
    {
        hovered = false;
        hoveredInput = hoveredOutput = -1;
        repaint();
    }
}

void NodeComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // Selects before asking for the menu, so the menu request finds this card selected. A card
        // already selected is left alone, with no further nodeSelected call.
        if (! selected)
            setSelected (true);

        callListeners (listeners, [this] (Listener& l) { l.nodeContextMenuRequested (this); });
        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    int port = -1;

    if (hitTestOutputPort (e.position, &port))
    {
        // A cable drag and a card drag exclude each other. Pulling a cable does not select the
        // card.
        cableDragActive = true;
        nodeDragArmed = false;
        callListeners (listeners, [this, port] (Listener& l) { l.portDragStarted (this, port); });
        return;
    }

    if (getNumInputs() > 0
        && e.position.getDistanceFrom (getInputPortPosition (findNearestInputPort (e.position))) <= getPortHitRadius())
    {
        // A press on an input selects the card but arms no drag, so moving the pointer afterwards
        // does not shift it.
        if (! selected)
            setSelected (true);
        return;
    }

    // Only armed here: dragging turns true with the first drag event, so a simple click never
    // shows the drag shadow.
    nodeDragArmed = true;
    dragStartPosition = getPosition();
    auto* canvas = findCanvas();

    // Command (Ctrl outside macOS) toggles membership in the canvas's selection. Without it,
    // pressing a card that is already selected changes nothing, so a selected group can be dragged
    // by one of its cards.
    if (e.mods.isCommandDown() && canvas != nullptr)
    {
        if (canvas->isSelected (this))
            canvas->removeFromSelection (this);
        else
            canvas->addToSelection (this);
    }
    else if (! selected)
    {
        setSelected (true);
    }

    // Comes after the selection step, so a double click is reported in addition to it.
    if (e.getNumberOfClicks() >= 2)
        callListeners (listeners, [this] (Listener& l) { l.nodeDoubleClicked (this); });
}

void NodeComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (cableDragActive)
    {
        // Cables run between cards, so listeners get the pointer in the parent's coordinates.
        // getLocalPoint applies the card's zoom transform on the way.
        const auto inParent =
            getParentComponent() != nullptr ? getParentComponent()->getLocalPoint (this, e.position) : e.position;
        callListeners (listeners, [this, inParent] (Listener& l) { l.portDragged (this, inParent); });
        return;
    }

    if (! nodeDragArmed)
        return;

    if (! dragging)
    {
        dragging = true;
        repaint();
    }

    const auto zoom = getCanvasZoom();
    // Both points are in the card's current coordinates, so their difference remains the pointer's
    // travel while the card moves. Multiplying by the zoom turns it into parent pixels: at 0.5, a
    // 40 pixel move is 80 card units, and 80 * 0.5 = 40. Starting from dragStartPosition each time
    // keeps rounding errors from adding up.
    const auto offset = e.position - e.mouseDownPosition;
    const juce::Point<int> target (dragStartPosition.x + juce::roundToInt (offset.x * zoom),
                                   dragStartPosition.y + juce::roundToInt (offset.y * zoom));
    auto* canvas = findCanvas();

    if (canvas != nullptr && canvas->getSelection().size() >= 2 && canvas->isSelected (this))
    {
        // The step must be read before this card moves, or it would be zero. The others shift by
        // the same whole pixels, which preserves the layout of the group.
        const auto delta = target - getPosition();
        // Works on its own copy, so the loops hold even if a listener changes the canvas's
        // selection.
        const auto selection = canvas->getSelection();

        for (auto* c : selection)
            if (c != this)
                c->setTopLeftPosition (c->getPosition() + delta);

        setTopLeftPosition (target);

        // Listeners are told only after the whole group has moved, so they do not see a half-moved
        // selection.
        for (auto* c : selection)
            callListeners (c->listeners, [c] (Listener& l) { l.nodeMoved (c); });
        return;
    }

    setTopLeftPosition (target);
    callListeners (listeners, [this] (Listener& l) { l.nodeMoved (this); });
}

void NodeComponent::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        repaint();
    }

    if (cableDragActive)
    {
        cableDragActive = false;
        const auto inParent =
            getParentComponent() != nullptr ? getParentComponent()->getLocalPoint (this, e.position) : e.position;
        callListeners (listeners, [this, inParent] (Listener& l) { l.portDragEnded (this, inParent); });
        return;
    }

    // A right click or a press on an input arms nothing and ends here.
    if (! nodeDragArmed)
        return;

    nodeDragArmed = false;
    // The distance is in card units, so the zoom converts it to parent pixels. Below the threshold
    // the press counts as a click and dropModifiers becomes 0. nodeDragEnded is sent even then, so
    // it does not prove that a card moved.
    const auto moved = juce::roundToInt (e.getDistanceFromDragStart() * getCanvasZoom());
    dropModifiers = moved < dragThresholdPixels ? 0 : e.mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;

    auto* canvas = findCanvas();

    if (canvas != nullptr && canvas->getSelection().size() >= 2)
    {
        const auto selection = canvas->getSelection();

        for (auto* c : selection)
            callListeners (c->listeners, [c] (Listener& l) { l.nodeDragEnded (c); });
        return;
    }

    callListeners (listeners, [this] (Listener& l) { l.nodeDragEnded (this); });
}

// Scales the card about its own top-left corner, so its position stays valid in the parent at any
// zoom. With x = 200 and a zoom of 0.5, the corner lands at 200 * 0.5 + 200 * 0.5 = 200. The
// offset depends on both position and zoom, so a change of either calls for a new transform.
void NodeComponent::moved()
{
    if (findCanvas() == nullptr)
        return;

    const auto zoom = getCanvasZoom();
    const auto x = (float) getX(), y = (float) getY();
    setTransform (juce::AffineTransform::scale (zoom).translated (x * (1.0f - zoom), y * (1.0f - zoom)));
}

//==============================================================================
const juce::String& NodeComponent::getOutputPairBadge()
{
    // Rebuilds the text only when the bus or the presence of extra pairs changes, as this runs on
    // each full paint. A bus below 1 gives an empty text and so no badge; a trailing "+" marks a
    // plug-in with further output pairs. The node must not be null.
    const auto bus = node->outputBus;
    const auto hasPairs = pluginNode != nullptr && ! pluginNode->pairOutputs.empty();

    if (bus != cachedOutputBus || hasPairs != cachedHasPairs)
    {
        cachedOutputBus = bus;
        cachedHasPairs = hasPairs;
        outputPairBadge = bus >= 1 ? formatOutputPairChannels (bus) + (hasPairs ? "+" : "") : juce::String();
    }

    return outputPairBadge;
}

void NodeComponent::paint (juce::Graphics& g)
{
    if (! g.getClipBounds().intersects (getLocalBounds()))
        return;

    const PaintDiagnosticsCollector::ScopedPaintTimer paintTimer (*this);

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The 2 pixel margin leaves room for the drag shadow: the card ends at h - 2, and the shadow,
    // shifted down by 2, ends exactly at h. The lower limit of 0 keeps very small cards from
    // getting negative sizes.
    const juce::Rectangle<float> card (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto text = findColour (juce::Label::textColourId);
    constexpr float corner = 6.0f;

    if (dragging)
    {
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.fillRoundedRectangle (card.translated (0.0f, 2.0f), corner);
    }

    g.setColour (findColourOr (*this, KalvoLookAndFeel::panelColourId, background.interpolatedWith (text, 0.04f)));
    g.fillRoundedRectangle (card, corner);

    const auto stripe = node != nullptr && node->frozen ? KalvoTheme::defaultCycleColour() : getNodeColour();
    paintBadges (g, card, stripe, background, text);

    g.setColour (findColourOr (*this, KalvoLookAndFeel::hairlineColourId, text.withAlpha (0.12f)));
    // Rounded to a whole row so that the one pixel line is not smeared over two at normal size.
    g.fillRect (card.getX() + 10.0f, std::round (card.getY() + headerHeight),
                juce::jmax (0.0f, card.getWidth() - 20.0f), 1.0f);

    if (activityPulse > 0.01f)
    {
        g.setColour (stripe.withAlpha (activityPulse * 0.85f));
        g.fillEllipse (card.getRight() - 7.0f, card.getBottom() - 7.0f, 3.0f, 3.0f);
    }

    if (selected)
    {
        g.setColour (KalvoTheme::selectionOutline());
        // Strokes are centred on their path, so a 2 pixel outline is inset by 1 and the 1 pixel
        // outline below by 0.5. Both then end at the card's edge.
        g.drawRoundedRectangle (card.getX() + 1.0f, card.getY() + 1.0f, juce::jmax (card.getWidth() - 2.0f, 0.0f),
                                juce::jmax (card.getHeight() - 2.0f, 0.0f), corner, 2.0f);
    }
    else
    {
        g.setColour (hovered ? KalvoTheme::textTint28() : KalvoTheme::textTint12());
        g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (card.getWidth() - 1.0f, 0.0f),
                                juce::jmax (card.getHeight() - 1.0f, 0.0f), corner, 1.0f);
    }

    // Ports come after the outline, which would otherwise cut through their dots.
    paintPorts (g);

    // On a card lower than its header, the body becomes empty instead of negative.
    const auto headerTaken = juce::jmin (card.getHeight(), headerHeight);
    const juce::Rectangle<float> body (card.getX() + 8.0f, card.getY() + headerTaken + 4.0f,
                                       juce::jmax (card.getWidth() - 16.0f, 0.0f),
                                       juce::jmax (card.getHeight() - headerTaken - 8.0f, 0.0f));
    paintBody (g, body);

    // Drawn last because it covers the bottom of the body.
    if (hoveredInput >= 0 || hoveredOutput >= 0)
        paintHoverLabel (g, card, text);
}

// NodeCardImage calls this directly when detail is not shown and keeps no picture of it, so it
// runs whenever the card is drawn. Plain rectangles on whole coordinates keep that cheap; text,
// badges and ports are left out.
void NodeComponent::paintPlain (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<int> card (2, 2, juce::jmax (w - 4, 0), juce::jmax (h - 4, 0));
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto text = findColour (juce::Label::textColourId);

    g.setColour (findColourOr (*this, KalvoLookAndFeel::panelColourId, background.interpolatedWith (text, 0.04f)));
    g.fillRect (card);
    g.setColour (node != nullptr && node->frozen ? KalvoTheme::defaultCycleColour() : getNodeColour());
    g.fillRect (card.withHeight (juce::jmin (card.getHeight(), (int) headerHeight)));

    if (selected)
    {
        g.setColour (KalvoTheme::selectionOutline());
        // Thick because the zoom shrinks it: at a zoom of 0.2, the 6 units come out as 1.2 pixels.
        g.drawRect (card, 6);
    }
}

// Fills the header from the right: available is the free width starting at t, and each item takes
// its share off the right end, leaving the title the rest. On a card 176 wide at x = 2, 158 is
// usable; the stripe and its gap take 10, so t is 21 and the first item ends at 21 + 148 = 169, 9
// short of the card's edge.
void NodeComponent::paintBadges (juce::Graphics& g, juce::Rectangle<float> card, juce::Colour stripe,
                                 juce::Colour background, juce::Colour text)
{
    auto available = juce::jmax (card.getWidth() - 18.0f, 0.0f);
    const auto m = juce::jmin (available, 5.0f);

    g.setColour (stripe);
    g.fillRoundedRectangle (card.getX() + 9.0f + (m - 3.0f) / 2.0f, card.getY() + 6.5f, 3.0f, 11.0f, 1.5f);
    available -= m;
    const auto gap = juce::jmin (available, 5.0f);
    available -= gap;
    const auto t = card.getX() + 9.0f + m + gap;

    if (node == nullptr)
        return;

    // The glyph goes first and so sits rightmost, followed leftwards by the bypass and output pair
    // badges.
    if (node->frozen)
    {
        const auto u = juce::jmin (available, 16.0f);
        g.setColour (stripe);
        g.setFont (KalvoLookAndFeel::getIconFont (13.0f));
        g.drawText (juce::String::charToString (frozenGlyph),
                    juce::Rectangle<float> (t + available - u, card.getY(), u, headerHeight),
                    juce::Justification::centred, false);
        available -= u;
    }

    const auto badgeFont = KalvoLookAndFeel::getUiFont (9.0f, 2);
    const auto drawBadge = [&] (const juce::String& label, juce::Colour fill, juce::Colour ink)
    {
        // v is the width the badge wants and k the width it gets. If k is smaller, the box keeps
        // its size and is centred on its slot: with v = 40 and k = 30 it starts 5 further left and
        // overhangs both sides equally.
        const auto v = badgeFont.getStringWidthFloat (label) + 8.0f;
        const auto k = juce::jmin (available, v);
        const juce::Rectangle<float> box (t + available - k + (k - v) / 2.0f, card.getY() + 5.0f, v, 14.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (ink);
        g.setFont (badgeFont);
        g.drawText (label, box, juce::Justification::centred, false);
        available -= k;
        available -= juce::jmin (available, 4.0f);
    };

    if (isNodeBypassed (node))
        drawBadge ("BYPASS", KalvoTheme::accent().withAlpha (0.25f), KalvoTheme::accent());

    if (const auto& pair = getOutputPairBadge(); pair.isNotEmpty())
        drawBadge (pair,
                   findColourOr (*this, KalvoLookAndFeel::raisedColourId, background.interpolatedWith (text, 0.1f)),
                   findColourOr (*this, KalvoLookAndFeel::dimTextColourId, text.withAlpha (0.65f)));

    g.setColour (text);
    g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 3));
    // The final true shortens a title that does not fit with an ellipsis.
    g.drawText (getTitle(), juce::Rectangle<float> (t, card.getY(), available, headerHeight),
                juce::Justification::centredLeft, true);
}

void NodeComponent::paintPorts (juce::Graphics& g)
{
    // Dividing by a zoom below 1 keeps the input halo 22 pixels wide on screen, so drop targets
    // stay visible when zoomed out.
    const auto zoomForHalo = juce::jmin (getCanvasZoom(), 1.0f);
    const auto background = KalvoTheme::background();

    for (int i = 0; i < getNumInputs(); ++i)
    {
        const auto c = getInputPortPosition (i);
        const auto colour = getInputPortColour (i);
        const auto isDropTarget = i == dropTargetInput;
        const auto highlighted =
            std::find (connectableInputs.begin(), connectableInputs.end(), i) != connectableInputs.end()
            || i == hoveredInput;

        if (isDropTarget || highlighted)
        {
            const auto d = 22.0f / zoomForHalo;
            g.setColour (colour.withAlpha (isDropTarget ? 0.22f : 0.12f));
            g.fillEllipse (c.x - d / 2.0f, c.y - d / 2.0f, d, d);
        }

        // A merely connectable input gets the halo but keeps the small dot; only the drop target
        // and the hovered input grow.
        const auto large = isDropTarget || i == hoveredInput;
        const auto size = large ? 14.0f : 12.0f;
        const juce::Rectangle<float> dot (c.x - size / 2.0f, c.y - size / 2.0f, size, size);
        g.setColour (colour);
        g.fillEllipse (dot);
        g.setColour (background);
        g.drawEllipse (dot.reduced (0.5f), 1.0f);
    }

    const auto laneColoured = node != nullptr
                              && (node->getType() == NodeType::pattern || node->getType() == NodeType::waveform)
                              && getNumOutputs() >= 2;

    for (int i = 0; i < getNumOutputs(); ++i)
    {
        const auto c = getOutputPortPosition (i);
        // Only four lane colours exist. laneColour() clamps its argument, so without the i < 4
        // test each further output would repeat the last one.
        const auto colour = laneColoured && i < 4 ? laneColour (i) : getOutputPortColour (i);
        const auto isHovered = i == hoveredOutput;

        if (isHovered)
        {
            g.setColour (colour.withAlpha (0.3f));
            g.fillEllipse (c.x - 11.0f, c.y - 11.0f, 22.0f, 22.0f);
        }

        const auto size = isHovered ? 14.0f : 12.0f;
        const juce::Rectangle<float> dot (c.x - size / 2.0f, c.y - size / 2.0f, size, size);

        if (isOutputPortAvailable (i))
        {
            g.setColour (colour);
            g.fillEllipse (dot);
            g.setColour (background);
            g.drawEllipse (dot.reduced (0.5f), 1.0f);
        }
        else
        {
            // An unavailable output swaps the two colours and appears as a hollow ring, still in
            // its port's hue.
            g.setColour (background);
            g.fillEllipse (dot);
            g.setColour (colour.withAlpha (0.55f));
            g.drawEllipse (dot.reduced (0.5f), 1.0f);
        }
    }
}

void NodeComponent::paintHoverLabel (juce::Graphics& g, juce::Rectangle<float> card, juce::Colour text)
{
    // Expects a hovered port on one side. The text is aligned towards that port: left for an
    // input, right for an output.
    const auto isInput = hoveredInput >= 0;
    const auto label = getPortLabel (isInput, isInput ? hoveredInput : hoveredOutput);
    const auto h = juce::jmin (card.getHeight(), 19.0f);
    const juce::Rectangle<float> box (card.getX() + 8.0f, card.getBottom() - h,
                                      juce::jmax (card.getWidth() - 16.0f, 0.0f), h);
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);

    g.setColour (findColourOr (*this, KalvoLookAndFeel::panelColourId, background.interpolatedWith (text, 0.04f)));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (text);
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    g.drawText (label, box, isInput ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
}

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> NodeComponent::createAccessibilityHandler()
{
    return std::make_unique<NodeAccessibilityHandler> (*this);
}

// setSelected() stays silent on a card that is already selected, so listeners are called directly
// in that case. A press therefore reports nodeSelected exactly once either way.
void NodeComponent::activateFromAccessibility (bool showMenu)
{
    if (selected)
        callListeners (listeners, [this] (Listener& l) { l.nodeSelected (this); });
    else
        setSelected (true);

    // The show-menu action takes the double click route, not nodeContextMenuRequested.
    if (showMenu)
        callListeners (listeners, [this] (Listener& l) { l.nodeDoubleClicked (this); });
}

juce::String NodeComponent::getTooltip()
{
    if (node == nullptr)
        return {};

    // Over a port the tooltip adds the same label that is painted on the card, for example "Echo:
    // Audio in".
    if (hoveredInput >= 0)
        return getTitle() + ": " + getPortLabel (true, hoveredInput);

    if (hoveredOutput >= 0)
        return getTitle() + ": " + getPortLabel (false, hoveredOutput);

    return getTitle();
}

} // namespace kalvo
