/*
 * Checks note traffic between the OSC nodes and an endpoint, with a fake in place of a network.
 * Outgoing events are queued in the fake and compared as text; incoming ones are pushed by
 * receiveNote() to the registered listeners. The tests also cover address checks, defaults for
 * missing saved fields, and a node's registration with its service.
 */
#include "composition/io/OscInputNode.h"
#include "composition/io/OscOutputNode.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvo
{
namespace
{

/** An OSC service that keeps what is queued and calls its listeners on demand. */
struct FakeOscEndpoint final : public OscEndpoint
{
    // Adding the same listener twice keeps one entry, so a note is not delivered to it twice.
    void addListener (Listener* l) override { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) override { listeners.removeAllInstancesOf (l); }

    bool queueNoteMessage (const OscNoteMessage& m) noexcept override
    {
        queued.push_back (m);
        return true;
    }

    void receiveNote (const juce::String& address, int note, float velocity, bool isNoteOn)
    {
        for (auto* l : listeners)
            l->oscNoteReceived (address, note, velocity, isNoteOn);
    }

    juce::String describeQueued() const
    {
        juce::StringArray parts;

        for (const auto& m : queued)
            parts.add (juce::String (m.address) + " " + juce::String (m.pitch)
                       + (m.hasVelocity ? " " + juce::String (m.velocity, 2) : juce::String()));

        return parts.joinIntoString (",");
    }

    juce::Array<Listener*> listeners;
    std::vector<OscNoteMessage> queued;
};

NoteEvent makeNote (int pitch, float velocity, bool isNoteOn)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.note.velocity = velocity;
    e.isNoteOn = isNoteOn;
    return e;
}

TEST (OscOutputNode, NoteOnsCarryPitchAndVelocityAndEverythingElseIsANoteOff)
{
    FakeOscEndpoint service;
    OscOutputNode node;
    node.setService (&service);

    node.receiveNoteEvent (makeNote (64, 0.5f, true));
    node.receiveNoteEvent (makeNote (64, 0.5f, false));
    // A note-on with velocity 0 goes out as a note-off, following the MIDI convention.
    node.receiveNoteEvent (makeNote (65, 0.0f, true));
    // Velocity is limited to 1, so 7.0 is sent as 1.00.
    node.receiveNoteEvent (makeNote (66, 7.0f, true));

    EXPECT_EQ (service.describeQueued(), "/note 64 0.50,/noteoff 64,/noteoff 65,/note 66 1.00");
    EXPECT_EQ (node.getActivityCount(), 4);
}

TEST (OscOutputNode, WithoutAServiceOrWithAnInvalidAddressNothingIsSentOrCounted)
{
    OscOutputNode lonely;
    lonely.receiveNoteEvent (makeNote (60, 1.0f, true));
    EXPECT_EQ (lonely.getActivityCount(), 0);

    FakeOscEndpoint service;
    OscOutputNode node;
    node.setService (&service);

    // One case each for a missing leading slash, a space, a reserved character, a control
    // character and an empty address.
    for (const auto* bad : { "note", "/no te", "/bad#", "/tab\t", "" })
    {
        EXPECT_FALSE (node.setNoteAddress (bad)) << bad;
        // A rejected address isn't replaced by the earlier valid one: the node sends nothing until
        // a valid address is set.
        node.receiveNoteEvent (makeNote (60, 1.0f, true));
    }

    EXPECT_TRUE (service.queued.empty());
    EXPECT_EQ (node.getActivityCount(), 0);

    EXPECT_TRUE (node.setNoteAddress ("/synth/*/note"));
    node.receiveNoteEvent (makeNote (60, 1.0f, true));
    EXPECT_EQ (service.describeQueued(), "/synth/*/note 60 1.00");
    // The slash makes this one byte longer than maxAddressBytes.
    EXPECT_FALSE (node.setNoteAddress ("/" + juce::String::repeatedString ("a", OscNoteMessage::maxAddressBytes)));
}

TEST (OscOutputNode, SavedFieldsReadTheirDefaultsWhenMissing)
{
    OscOutputNode node;
    node.setTargetHost ("10.0.0.2");
    node.setNoteAddress ("/keys");
    auto state = node.saveState();
    EXPECT_EQ (state["targetHost"].toString(), "10.0.0.2");

    state.removeProperty ("oscTargetPort", nullptr);
    state.removeProperty ("noteOffAddress", nullptr);
    OscOutputNode loaded;
    loaded.loadState (state);
    EXPECT_EQ (loaded.getTargetPort(), 9001);
    EXPECT_EQ (loaded.getNoteAddress(), "/keys");
    EXPECT_EQ (loaded.getNoteOffAddress(), "/noteoff");

    state.removeProperty ("noteAddress", nullptr);
    state.setProperty ("oscTargetPort", 700000, nullptr);
    // loaded still holds "/keys" from the first load, so reading "/note" shows that a missing
    // field returns to its default instead of keeping the current value. The port 700000 is cut to
    // 65535, the highest port number.
    loaded.loadState (state);
    EXPECT_EQ (loaded.getNoteAddress(), "/note");
    EXPECT_EQ (loaded.getTargetPort(), 65535);
}

//==============================================================================
TEST (OscInputNode, MatchesItsOwnAddressesAndCallsTheNoteCallback)
{
    FakeOscEndpoint service;
    OscInputNode node;
    node.attachToService (&service);

    juce::StringArray played;
    node.noteCallback = [&] (OscInputNode& from, int note, float velocity, bool on)
    {
        // The callback is told which node received the note, so one handler can serve several
        // nodes.
        EXPECT_EQ (&from, &node);
        played.add (juce::String (note) + (on ? " on " : " off ") + juce::String (velocity, 1));
    };

    service.receiveNote ("/note", 60, 0.5f, true);
    service.receiveNote ("/noteoff", 60, 0.0f, false);
    service.receiveNote ("/other", 61, 1.0f, true);
    service.receiveNote ("/note", 62, 1.0f, false); // a note-off on the note-on address

    // Address and kind both have to match: the note-off sent to "/note" is ignored, as is the
    // unknown address, and neither is counted.
    EXPECT_EQ (played.joinIntoString (","), "60 on 0.5,60 off 0.0");
    EXPECT_EQ (node.getActivityCount(), 2);
}

TEST (OscInputNode, ReceivesOnlyFromItsLastServiceAndLeavesItWhenDeleted)
{
    // Both services are declared before the node, so they are still there when it unregisters on
    // deletion.
    FakeOscEndpoint first, second;
    auto node = std::make_unique<OscInputNode>();
    node->attachToService (&first);
    // Attaching to a second service has to leave the first, or notes from both would play.
    node->attachToService (&second);
    EXPECT_TRUE (first.listeners.isEmpty());
    EXPECT_EQ (second.listeners.size(), 1);

    first.receiveNote ("/note", 60, 1.0f, true);
    EXPECT_EQ (node->getActivityCount(), 0);
    second.receiveNote ("/note", 60, 1.0f, true);
    EXPECT_EQ (node->getActivityCount(), 1);

    // The service keeps plain pointers to its listeners, so a node that didn't unregister would be
    // called after its deletion.
    node.reset();
    EXPECT_TRUE (second.listeners.isEmpty());
}

} // namespace
} // namespace kalvo
