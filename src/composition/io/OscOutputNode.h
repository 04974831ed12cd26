#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/io/OscEndpoint.h"

#include <atomic>

namespace kalvo
{

/** Turns the notes that reach it into OSC messages (node type 18, "OSC
    Output"): a note-on as its note address with the pitch (int32) and the
    velocity (float32 0..1), anything else as its note-off address with the
    pitch. Messages leave through the OSC service's own sender; the target host
    and port are kept for the editor and the file only.

    receiveNoteEvent runs on the clock thread under the graph lock; the setters
    run on the message thread and take the graph lock, and each address is
    checked when it is set, so the clock thread only copies a checked address.
*/
class OscOutputNode : public CompositionNode
{
    KALVO_CLASS_TAG (OscOutputNode, CompositionNode)
public:
    static constexpr int defaultTargetPort = 9001;

    OscOutputNode();

    void receiveNoteEvent (const NoteEvent& event);

    void setService (OscEndpoint* newService);
    OscEndpoint* getService() const noexcept { return service; }

    /** Stored as given; false when it is no valid OSC address (its notes are then not sent). */
    bool setNoteAddress (const juce::String& address);
    bool setNoteOffAddress (const juce::String& address);
    juce::String getNoteAddress() const;
    juce::String getNoteOffAddress() const;
    bool isNoteAddressValid() const;
    bool isNoteOffAddressValid() const;

    void setTargetHost (const juce::String& host);
    juce::String getTargetHost() const;
    /** Clamped to 1..65535. */
    void setTargetPort (int port);
    int getTargetPort() const noexcept { return oscTargetPort; }

    int getActivityCount() const override { return eventCount.load (std::memory_order_relaxed); }
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::oscOut; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

private:
    struct CheckedAddress
    {
        juce::String text;
        char encoded[OscNoteMessage::maxAddressBytes] {};
        bool valid = false;

        void set (const juce::String& newText)
        {
            text = newText;
            valid = OscNoteMessage::encodeAddress (text, encoded);
        }
    };

    OscEndpoint* service = nullptr;
    juce::String targetHost;
    int oscTargetPort = defaultTargetPort;
    CheckedAddress noteAddress, noteOffAddress;
    std::atomic<int> eventCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscOutputNode)
};

} // namespace kalvo
