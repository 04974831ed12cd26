#pragma once

#include "base/BoundedMultiProducerRing.h"
#include "core/control/MidiInputManager.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace kalvo
{

class CompositionNode;
class NodeGraph;
class Transport;

/** Records notes played live into an armed Pattern or Rhythm node.

    Each note is stamped with the clock's beat the moment it arrives (on a MIDI
    device's input thread, or on the message thread for the computer keyboard)
    and crosses to the message thread through a lock-free ring; there
    processArrivedNotes() applies it. A note-on while the transport is stopped
    rewinds and starts it, with a count-in when that is enabled. Notes played at
    beat 0 or later are recorded when their note-off comes (a Pattern note gets
    its length, at least a quarter beat when it has none; a Rhythm gets a hit);
    count-in notes are not.

    Message thread, except noteArrived.
*/
class LiveNoteRecorder : public MidiInputManager::NoteTap
{
public:
    static constexpr std::size_t queueCapacity = 512;
    static constexpr double countInBeats = 4.0;
    static constexpr double shortestLengthBeats = 0.25;

    LiveNoteRecorder (NodeGraph& graph, Transport& transport);

    /** Arms a Pattern or Rhythm (anything else disarms); forgets held notes. */
    void arm (CompositionNode* node);
    /** Returns whether a node had been armed. */
    bool disarm();
    bool isArmed() const noexcept { return armed.load(); }
    /** The armed node, looked up again by its id; null when none or gone. */
    CompositionNode* getArmedNode() const;

    void setCountInEnabled (bool shouldCountIn) noexcept { countIn = shouldCountIn; }
    bool isCountInEnabled() const noexcept { return countIn; }

    /** Play: with a count-in when a node is armed and the count-in is on. */
    void startTransport();

    /** Any thread, lock-free: stamps the note with the clock's beat and queues it while armed. */
    void noteArrived (int note, float velocity, bool isNoteOn) noexcept override;

    /** Message thread: applies every queued note in order of arrival. */
    void processArrivedNotes();

private:
    struct ArrivedNote
    {
        int note = 0;
        float velocity = 0.0f;
        bool isNoteOn = false;
        bool wasPlaying = false;
        double beat = 0.0;
    };

    struct HeldNote
    {
        int pitch = 0;
        float velocity = 0.0f;
        double startBeat = 0.0;
    };

    void apply (const ArrivedNote& arrived);
    void record (const HeldNote& held, double endBeat);
    void discardQueued();

    NodeGraph& graph;
    Transport& transport;
    BoundedMultiProducerRing<ArrivedNote, queueCapacity> arrivals;
    std::atomic<bool> armed { false };
    std::atomic<int> droppedArrivals { 0 };
    juce::Uuid armedNodeId = juce::Uuid::null();
    std::vector<HeldNote> heldNotes;
    bool countIn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveNoteRecorder)
};

} // namespace kalvo
