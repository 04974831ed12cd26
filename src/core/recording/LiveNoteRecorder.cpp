/*
 * Turns live note events into recorded notes in two stages. noteArrived() may run on an input
 * thread and only stamps and queues; processArrivedNotes() later drains the queue on the message
 * thread, pairs each note-on with its note-off and writes the result into the armed node. The
 * atomic armed flag and the ring are what the two sides share, while the held notes and the node
 * id belong to the message thread. processArrivedNotes() has to be called regularly, or the ring
 * fills and further notes are dropped and counted.
 */
#include "core/recording/LiveNoteRecorder.h"

#include "base/Logger.h"
#include "composition/clock/Transport.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

namespace kalvo
{

LiveNoteRecorder::LiveNoteRecorder (NodeGraph& g, Transport& t) : graph (g), transport (t) { heldNotes.reserve (128); }

void LiveNoteRecorder::arm (CompositionNode* node)
{
    discardQueued();
    heldNotes.clear();

    const auto recordable = node != nullptr && (isKind<Pattern> (node) || isKind<Rhythm> (node));
    armedNodeId = recordable ? node->getId() : juce::Uuid::null();
    armed = recordable;
}

bool LiveNoteRecorder::disarm()
{
    const auto hadNode = ! armedNodeId.isNull();
    // The flag goes first so that input threads stop queueing before the ring is emptied. A note
    // already past the check in noteArrived() can still land afterwards; processArrivedNotes()
    // removes it without applying it.
    armed = false;
    armedNodeId = juce::Uuid::null();
    heldNotes.clear();
    discardQueued();
    return hadNode;
}

CompositionNode* LiveNoteRecorder::getArmedNode() const
{
    return armedNodeId.isNull() ? nullptr : graph.findNode (armedNodeId);
}

void LiveNoteRecorder::startTransport()
{
    if (isArmed() && countIn)
        transport.playWithCountIn (countInBeats);
    else
        transport.play();
}

void LiveNoteRecorder::noteArrived (int note, float velocity, bool isNoteOn) noexcept
{
    if (! armed.load())
        return;

    // Transport state and beat are taken on arrival, so a delay before the message thread runs
    // does not shift the note in time.
    const auto wasPlaying = transport.isPlaying();
    const auto beat = transport.getCurrentBeat();

    if (! arrivals.push (
            [&] (ArrivedNote& cell)
            {
                cell.note = note;
                cell.velocity = velocity;
                cell.isNoteOn = isNoteOn;
                cell.wasPlaying = wasPlaying;
                cell.beat = beat;
            }))
        droppedArrivals.fetch_add (1);
}

void LiveNoteRecorder::processArrivedNotes()
{
    if (const auto dropped = droppedArrivals.exchange (0); dropped > 0)
        KALVO_LOG_WARN ("Note recording: %d notes arrived faster than they could be recorded", dropped);

    // The armed node was deleted, or the project replaced: nothing to record into.
    if (isArmed() && getArmedNode() == nullptr)
        disarm();

    while (auto* cell = arrivals.front())
    {
        // Copied before the pop, because the slot may be reused by an input thread once it is
        // released.
        const auto arrived = *cell;
        arrivals.pop();

        if (isArmed())
            apply (arrived);
    }
}

void LiveNoteRecorder::apply (const ArrivedNote& arrived)
{
    auto beat = arrived.beat;

    if (! arrived.wasPlaying)
    {
        // For a chord played while stopped, only the first note-on starts the transport. The
        // others were also stamped as not playing, but find it running and just take its current
        // beat.
        if (arrived.isNoteOn && ! transport.isPlaying())
        {
            transport.rewind();

            if (countIn)
                transport.playWithCountIn (countInBeats);
            else
                transport.play();
        }

        // A note from before the start counts from where the transport stands now.
        beat = transport.getCurrentBeat();
    }

    // Beats below zero belong to the count-in. A note-on dropped here never enters heldNotes, so
    // its later note-off finds no match and records nothing.
    if (! transport.isPlaying() || beat < 0.0)
        return;

    if (arrived.isNoteOn)
    {
        heldNotes.push_back ({ arrived.note, arrived.velocity, beat });
        return;
    }

    // Finds the oldest held note of that pitch, so repeated note-ons of one pitch are closed in
    // the order they were played.
    const auto held =
        std::find_if (heldNotes.begin(), heldNotes.end(), [&] (const HeldNote& h) { return h.pitch == arrived.note; });

    if (held == heldNotes.end())
        return;

    const auto note = *held;
    heldNotes.erase (held);
    record (note, beat);
}

void LiveNoteRecorder::record (const HeldNote& held, double endBeat)
{
    auto* node = getArmedNode();

    if (auto* pattern = kindCast<Pattern> (node))
    {
        // A note from beat 2.0 to 2.5 gets length 0.5. When the end is not after the start, as
        // with both at 2.0, the length becomes 0.25; a short positive length such as 0.1 is kept.
        const auto length = endBeat - held.startBeat;
        pattern->recordNote (held.pitch, held.velocity, held.startBeat, length > 0.0 ? length : shortestLengthBeats);
    }
    else if (auto* rhythm = kindCast<Rhythm> (node))
    {
        rhythm->recordHit (held.pitch, held.velocity, held.startBeat);
    }
}

void LiveNoteRecorder::discardQueued()
{
    while (arrivals.front() != nullptr)
        arrivals.pop();
}

} // namespace kalvo
