/*
 * Tests OscService with real sockets and real peers, and OscCommand as a plain function from
 * message to command. A datagram is read by the receiver, waits in an inbox and is acted on when
 * the message loop runs, so the tests send, pump the loop until a counter or state changes, and
 * then check. The OscPeers tests skip themselves unless they run in the private network, which one
 * OscService test sets up for them. The remaining tests need no socket: they hand in packets,
 * trees or messages directly.
 */
#include "composition/io/OscOutputNode.h"
#include "composition/patterns/Pattern.h"
#include "core/control/OscCommand.h"
#include "core/control/OscService.h"
#include "support/ChildProcessHelpers.h"
#include "support/CountingTransport.h"
#include "support/OscPeers.h"
#include "support/OscStorm.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace kalvo
{
namespace
{

// The tests that open sockets run inside a private network namespace (see
// OscService.TalksToRealPeersInAPrivateNetwork): liblo's peers bind every
// interface there, and no packet can leave it.
constexpr const char* namespaceVariable = "KALVO_OSC_IN_NAMESPACE";

bool insideNamespace() { return test::isInsidePrivateNetwork (namespaceVariable); }

using test::pumpUntil;

using test::findFreeUdpPort;
using test::isBound;
using test::OscDump;

/** liblo's oscsend: one message to 127.0.0.1. */
bool oscsend (int port, const juce::String& address, const juce::String& types = {},
              const juce::StringArray& values = {})
{
    // The values follow the type string in the order of its letters: "ii" with 60 and 127 sends
    // two ints.
    juce::StringArray command { "oscsend", "127.0.0.1", juce::String (port), address, types };
    command.addArray (values);

    juce::ChildProcess process;
    // Gives false when the program cannot be started, hangs or reports an error. True means only
    // that the datagram was sent; UDP does not confirm arrival, so callers still have to wait for
    // it.
    return process.start (command) && process.waitForProcessToFinish (test::childProcessWaitMs)
           && process.getExitCode() == 0;
}

// A value becomes "/mod/x=0.50" and a note "/note on 60 1.00", so one joined string checks kind,
// order and rounding together.
struct RecordingListener : public OscService::Listener
{
    void oscValueReceived (const juce::String& address, float value) override
    {
        received.add (address + "=" + juce::String (value, 2));
    }

    void oscNoteReceived (const juce::String& address, int note, float velocity, bool on) override
    {
        received.add (address + (on ? " on " : " off ") + juce::String (note) + " " + juce::String (velocity, 2));
    }

    juce::StringArray received;
};

/** A service commanding a project, its messages recorded. */
struct ListeningService
{
    ListeningService()
    {
        service.addListener (&listener);
        // The one project is both the transport and the scene host.
        service.setTargets ({ p.project.get(), p.project.get(), &p.project->getSceneManager() });
    }

    // The project comes first so that it outlives the service pointing at it. Tests unpack this
    // struct by position as p, service and listener, so members cannot be reordered or added
    // without changing them.
    test::ManualClockProject p;
    OscService service;
    RecordingListener listener;
};

//==============================================================================
TEST (OscPeers, MessagesFromAPeerReachTheirHandlers)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    ListeningService rig;
    auto& [p, service, listener] = rig;
    std::vector<int> scenes;
    service.onSceneTriggered = [&] (int slot) { scenes.push_back (slot); };

    const auto port = findFreeUdpPort();
    // The port is chosen before the service is enabled, since enabling binds the receiver.
    service.setReceivePort (port);
    service.setEnabled (true);
    ASSERT_TRUE (service.isReceiverBound());

    struct Send
    {
        const char* address;
        const char* types;
        juce::StringArray values;
    };

    // Int velocities are divided by 127 and float ones taken as they are, then limited to 0 to 1:
    // "60.9" and "1.5" give note 60 at 1.00, "200" and "-5" give note 127 at 0.00. A /note with a
    // single argument is an ordinary value. The text, the scene sent with 0, scene 17, scene x and
    // the tempo sent as an int have no effect.
    const Send sends[] = {
        { "/note", "ii", { "60", "127" } },    { "/note", "ff", { "60.9", "1.5" } },
        { "/note", "ii", { "200", "-5" } },    { "/note", "f", { "3" } },
        { "/noteoff", "i", { "61" } },         { "/mod/cutoff", "f", { "0.25" } },
        { "/mod/word", "s", { "hello" } },     { "/scene/3", "", {} },
        { "/scene/4", "f", { "0" } },          { "/scene/17", "", {} },
        { "/scene/x", "f", { "1" } },          { "/transport/tempo", "f", { "140" } },
        { "/transport/tempo", "i", { "90" } }, { "/transport/play", "", {} },
    };

    for (const auto& s : sends)
        ASSERT_TRUE (oscsend (port, s.address, s.types, s.values)) << s.address;

    // Messages without effect are counted as well, so the wait is over once all 14 have been
    // handled.
    const auto count = (int) std::size (sends);
    ASSERT_TRUE (pumpUntil ([&] { return service.getMessagesReceived() == count; })) << service.getMessagesReceived();

    EXPECT_EQ (listener.received.joinIntoString (","),
               "/note on 60 1.00,/note on 60 1.00,/note on 127 0.00,/note=3.00,/noteoff off 61 0.00,/mod/cutoff=0.25");
    // Scene addresses count from 1 and slots from 0, so /scene/3 triggers slot 2.
    EXPECT_EQ (scenes, std::vector<int> { 2 });
    // The later tempo of 90 came as an int and was ignored.
    EXPECT_DOUBLE_EQ (p.project->getTempo(), 140.0);
    EXPECT_TRUE (p.project->isPlaying());

    // Sent only after playing was confirmed, so that the stop has something to change.
    ASSERT_TRUE (oscsend (port, "/transport/stop"));
    EXPECT_TRUE (pumpUntil ([&] { return ! p.project->isPlaying(); }));
}

TEST (OscPeers, AnOutputNodesNotesArriveWithTheirAddressArgumentsAndTiming)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    OscDump dump (findFreeUdpPort());
    ASSERT_TRUE (dump.started);

    OscService service;
    // Enabling starts the receiver as well as the sender, so the receiver gets a free port of its
    // own.
    service.setReceivePort (findFreeUdpPort());
    service.setSendPort (dump.port);
    service.setEnabled (true);
    ASSERT_TRUE (service.isSenderConnected());

    // The project's own clock thread plays: at 120 BPM a beat is 0.5 s.
    auto engine = engine::test::makeTestEngine();
    KalvoProject project (*engine);
    // The output node is not handed a service: it finds this one through the project.
    project.setOscService (&service);

    auto patternNode = std::make_unique<Pattern>();
    // The pattern must hold only the two notes below, which make four messages: an on and an off
    // for each.
    patternNode->clearNotes();

    for (auto [start, pitch] : { std::pair { 1.0, 57 }, std::pair { 3.0, 64 } })
    {
        Note note;
        note.start = start;
        note.duration = 0.5;
        note.pitch = pitch;
        note.velocity = 0.5f;
        patternNode->addNote (note);
    }

    auto* pattern = project.addNode (std::move (patternNode));
    auto* output = project.addNode (std::make_unique<OscOutputNode>());
    ASSERT_EQ (dynamic_cast<OscOutputNode*> (output)->getService(), &service);
    project.connectNodes (pattern, 0, output, 0);

    // oscdump stamps arrivals with the NTP time: seconds since 1900.
    const auto startSeconds = juce::Time::currentTimeMillis() / 1000.0 + 2208988800.0;
    project.play();
    // The result is kept and the project stopped before the assertion, because a failing ASSERT
    // leaves the test at once and the clock would still be playing.
    const auto arrived = pumpUntil ([&] { return dump.lines().size() >= 4; });
    project.stop();
    ASSERT_TRUE (arrived) << dump.lines().size();

    const auto lines = dump.lines();
    EXPECT_EQ (lines[0].message, "/note if 57 0.500000");
    EXPECT_EQ (lines[1].message, "/noteoff i 57");
    EXPECT_EQ (lines[2].message, "/note if 64 0.500000");
    EXPECT_EQ (lines[3].message, "/noteoff i 64");

    // Each message leaves when the clock reaches its note: beats 1, 1.5, 3 and 3.5. The
    // tolerance takes a loaded machine's scheduling delays; messages sent together, or
    // a beat early or late, are still far outside it.
    constexpr double toleranceSeconds = 0.15;
    // Beat 1 comes 0.5 s after the start. The tolerance is wider here because the start time was
    // taken before play(), so the time it takes to get going is included. The other gaps are
    // between two arrivals: half a beat is 0.25 s, and from beat 1 to beat 3 it is 1.0 s.
    EXPECT_NEAR (lines[0].arrivalSeconds - startSeconds, 0.5, 0.25);
    EXPECT_NEAR (lines[1].arrivalSeconds - lines[0].arrivalSeconds, 0.25, toleranceSeconds);
    EXPECT_NEAR (lines[2].arrivalSeconds - lines[0].arrivalSeconds, 1.0, toleranceSeconds);
    EXPECT_NEAR (lines[3].arrivalSeconds - lines[2].arrivalSeconds, 0.25, toleranceSeconds);
    EXPECT_EQ (service.getMessagesSent(), (int) lines.size());

    // An address JUCE refuses never throws on the way out; only that message is lost.
    OscNoteMessage refused;
    std::strcpy (refused.address, "no/slash");
    // True means that the message was queued. Its address is refused later, when it is turned into
    // an OSC message for sending.
    EXPECT_TRUE (service.queueNoteMessage (refused));

    OscNoteMessage accepted;
    std::strcpy (accepted.address, "/after");
    // With its other fields left at their defaults, the message goes out as a note off: one int
    // and no velocity.
    accepted.pitch = 5;
    EXPECT_TRUE (service.queueNoteMessage (accepted));
    // Exactly one more line arrives, and it is the second message, which shows that the first was
    // lost without stopping the sender.
    ASSERT_TRUE (pumpUntil ([&] { return dump.lines().size() == lines.size() + 1; }));
    EXPECT_EQ (dump.lines().back().message, "/after i 5");
    // Unlinks the two while both still exist.
    project.setOscService (nullptr);
}

TEST (OscPeers, MalformedPacketsAreDroppedWithoutHarm)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    OscService service;
    RecordingListener listener;
    service.addListener (&listener);
    service.setReceivePort (findFreeUdpPort());
    service.setEnabled (true);
    ASSERT_TRUE (service.isReceiverBound());

    const auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        // Appends the first byte of the int, which on a little-endian machine is its low byte;
        // that lets values such as 0xaf be written without casts.
        for (auto v : values)
            block.append (&v, 1);

        return block;
    };

    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random (7);
    juce::MemoryBlock noise (1000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const std::vector<juce::MemoryBlock> packets = {
        juce::MemoryBlock ("garbage!", 8),
        bytes ({ '/', 'a', 'b', 'c' }), // no terminator
        bytes ({ '/', 'n', 0, 0, ',', 'i', 0, 0 }), // the int is missing
        bytes ({ '/', 'n', 0, 0, ',', 'q', 0, 0 }), // unknown type tag
        bytes ({ '/', 'n', 0, 0, ',', 's', 0, 0, 'a', 'b', 'c', 'd' }), // string without terminator
        bytes ({ '/', 0xaf, '/', 's', 'c', 'E', 0, 0 }), // not ASCII: JUCE's own reader fails on this one
        bytes ({ '/', 'n', 0, 0, ',', 's', 0, 0, 0xe9, 0, 0, 0 }), // a string that is not UTF-8
        bytes ({ '/', 'n', 0, 0, ',', 'b', 0, 0, 0x7f, 0xff, 0xff, 0xff }), // a blob longer than the packet
        bytes ({ 'a', 'b' }), // too short for anything
        noise,
    };

    // Bundles are not unpacked, whatever they hold: not counted, not refused.
    const std::vector<juce::MemoryBlock> bundles = {
        bytes ({ '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0 }),
        bytes ({ '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xff }),
    };

    juce::DatagramSocket sender;
    // Port 0 lets the system pick a free one.
    ASSERT_TRUE (sender.bindToPort (0, "127.0.0.1"));

    for (const auto* list : { &packets, &bundles })
        for (const auto& packet : *list)
            EXPECT_EQ (sender.write ("127.0.0.1", service.getReceivePort(), packet.getData(), (int) packet.getSize()),
                       (int) packet.getSize());

    // A good message after all the others. The receiver reads its socket in order, so once this
    // one has been counted, the packets before it have been dealt with and the malformed count is
    // final.
    ASSERT_TRUE (oscsend (service.getReceivePort(), "/note", "ii", { "60", "100" }));
    // One, because neither the malformed packets nor the bundles count as messages.
    ASSERT_TRUE (pumpUntil ([&] { return service.getMessagesReceived() == 1; }));
    EXPECT_EQ (listener.received.joinIntoString (","), "/note on 60 0.79");
    // Each of the ten packets counts once; the two bundles are in no count at all.
    EXPECT_EQ (service.getMalformedPackets(), (int) packets.size());
}

TEST (OscPeers, TheReceiverListensOnTheLoopbackUnlessAskedOtherwise)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    OscService service;
    const auto port = findFreeUdpPort();
    service.setReceivePort (port);
    service.setEnabled (true);
    // The address is in hexadecimal with its bytes reversed, so this is the loopback; all zeros
    // means every interface.
    EXPECT_TRUE (isBound ("0100007F", port));
    EXPECT_FALSE (isBound ("00000000", port));

    // Changed while the service is running: the receiver has to move to the new address on the
    // same port at once.
    service.setListenOnAllInterfaces (true);
    EXPECT_TRUE (isBound ("00000000", port));
    EXPECT_TRUE ((bool) service.toValueTree()["listenOnAllInterfaces"]);

    service.setEnabled (false);
    // Disabling gives the port back.
    EXPECT_FALSE (isBound ("00000000", port));
}

// The sender only writes: for a target on this computer its socket is on the loopback
// alone, and a message sent to it is never read as a command.
TEST (OscPeers, TheSenderSendsFromTheLoopbackAndReadsNothing)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    ListeningService rig;
    auto& [p, service, listener] = rig;
    service.setReceivePort (findFreeUdpPort());
    // Read before anything is sent, so the check below does not depend on the default tempo.
    const auto tempo = p.project->getTempo();

    // A numeric address and a name have to be treated alike as this computer.
    for (const juce::String host : { "127.0.0.1", "localhost" })
    {
        SCOPED_TRACE (host);
        service.setSendHost (host);
        service.setEnabled (true);
        ASSERT_TRUE (service.isSenderConnected());
        // The sender's own port is picked when it connects, so it can only be asked for
        // afterwards.
        const auto senderPort = service.getSenderLocalPort();
        ASSERT_GT (senderPort, 0);
        EXPECT_TRUE (isBound ("0100007F", senderPort));
        EXPECT_FALSE (isBound ("00000000", senderPort));

        // What reaches the sender's port first, then a value to the receiver's: only the value arrives.
        const auto received = service.getMessagesReceived();
        ASSERT_TRUE (oscsend (senderPort, "/transport/tempo", "f", { "77" }));
        ASSERT_TRUE (oscsend (service.getReceivePort(), "/mod/after", "f", { "0.5" }));
        ASSERT_TRUE (pumpUntil ([&] { return service.getMessagesReceived() > received; }));
        // The wait ends at the first new message; the extra flush gives a second one the chance to
        // appear before the exact count is checked.
        test::flushMessages();
        EXPECT_EQ (service.getMessagesReceived(), received + 1);
        EXPECT_EQ (p.project->getTempo(), tempo);
        // The next round sets another host, and enabling again then has to open a new sender for
        // it.
        service.setEnabled (false);
    }

    // One value from each round. The tempo commands sent to the sender's port appear nowhere.
    EXPECT_EQ (listener.received.joinIntoString (","), "/mod/after=0.50,/mod/after=0.50");
}

// A project brings the receiver's reach with its other OSC settings; a file
// without it (an older one) listens on this computer only.
TEST (OscPeers, AProjectFileChoosesWhereTheReceiverListens)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    struct Case
    {
        const char* name;
        std::optional<bool> allInterfaces;
        bool boundOnAll;
    };

    const Case cases[] = {
        { "every interface", true, true },
        { "this computer", false, false },
        { "a file without the setting", std::nullopt, false },
    };

    test::ManualClockProject p;
    OscService service;
    p.project->setOscService (&service);
    const auto port = findFreeUdpPort();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The receiver starts on the other reach, so that the file must change it.
        service.setListenOnAllInterfaces (! c.boundOnAll);
        auto tree = p.project->saveToState();
        juce::ValueTree osc ("OscService", { { "enabled", true }, { "receivePort", port } });

        // In the third case the property is left out altogether, which is not the same as saving
        // false.
        if (c.allInterfaces.has_value())
            osc.setProperty ("listenOnAllInterfaces", *c.allInterfaces, nullptr);

        // The saved state already has an OscService child from the linked service. It has to go
        // first, or a lookup by name would find the old settings before the new ones.
        tree.removeChild (tree.getChildWithName ("OscService"), nullptr);
        tree.appendChild (osc, nullptr);
        ASSERT_TRUE (p.project->restoreFromState (tree));

        // Nobody called setEnabled: loading a tree that says enabled is enough to bind the
        // receiver.
        ASSERT_TRUE (service.isReceiverBound());
        EXPECT_EQ (service.isListeningOnAllInterfaces(), c.boundOnAll);
        EXPECT_EQ (isBound ("00000000", port), c.boundOnAll);
        // The two addresses exclude each other, so the old socket must be closed and not just
        // joined by a new one.
        EXPECT_EQ (isBound ("0100007F", port), ! c.boundOnAll);
        EXPECT_EQ ((bool) p.project->saveToState().getChildWithName ("OscService")["listenOnAllInterfaces"],
                   c.boundOnAll)
            << "saved as it was loaded";
    }

    // The service is declared after the project and is destroyed first, so the project has to let
    // go of it here.
    p.project->setOscService (nullptr);
}

TEST (OscPeers, AStormOfHostileDatagramsLeavesTheServiceAnsweringAValidCommand)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    ListeningService rig;
    auto& [p, service, listener] = rig;
    service.setReceivePort (findFreeUdpPort());
    service.setEnabled (true);
    ASSERT_TRUE (service.isReceiverBound());
    // A known tempo other than the 133 sent at the end.
    p.project->setTempo (120.0);

    juce::DatagramSocket sender;
    ASSERT_TRUE (sender.bindToPort (0, "127.0.0.1"));
    int sent = 0;

    for (const auto& packet : test::OscStorm (33).make (20000))
    {
        // The comparison comes before the addition, so sent counts the datagrams that left and not
        // their bytes.
        sent += sender.write ("127.0.0.1", service.getReceivePort(), packet.getData(), (int) packet.getSize()) > 0;

        // The valid ones among them are handled on this thread as they come.
        if (sent % 500 == 0)
            test::flushMessages();
    }

    // The storm must really have gone out; with only a few packets sent, the rest would prove
    // little.
    ASSERT_GT (sent, 19000);
    ASSERT_TRUE (oscsend (service.getReceivePort(), "/transport/tempo", "f", { "133" }));
    // The long limit allows for whatever part of the storm is still waiting ahead of this command.
    EXPECT_TRUE (pumpUntil ([&] { return p.project->getTempo() == 133.0; }, 60000)) << p.project->getTempo();
    EXPECT_TRUE (service.isReceiverBound());
    EXPECT_GT (service.getMalformedPackets(), 0);
    // Runs even if the wait above has failed, and then tells whether a NaN or an infinity got
    // through as the tempo.
    EXPECT_TRUE (std::isfinite (p.project->getTempo()));
}

TEST (OscPeers, AFloodIsCutBackWithTransportCommandsMergedTheLastOneWinning)
{
    if (! insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace of OscService.TalksToRealPeersInAPrivateNetwork";

    test::ManualClockProject p;
    // Takes the place of the project as transport, so that the number of stops can be counted, not
    // just the final state.
    test::CountingTransport transport;
    OscService service;
    RecordingListener listener;
    service.addListener (&listener);
    service.setTargets ({ &transport, p.project.get(), &p.project->getSceneManager() });
    service.setReceivePort (findFreeUdpPort());
    service.setEnabled (true);
    ASSERT_TRUE (service.isReceiverBound());

    const auto play = test::oscPacket ("/transport/play"), stop = test::oscPacket ("/transport/stop");
    const auto value = test::oscPacket ("/mod/x", 0.5f);

    juce::DatagramSocket sender;
    ASSERT_TRUE (sender.bindToPort (0, "127.0.0.1"));
    const auto send = [&] (const juce::MemoryBlock& b)
    { sender.write ("127.0.0.1", service.getReceivePort(), b.getData(), (int) b.getSize()); };

    // Nothing is handled while they come: what arrives waits for one pass of the message loop.
    for (int i = 0; i < 3000; ++i)
        for (const auto* b : { i % 2 == 0 ? &play : &stop, &value, &value, &value })
            send (*b);

    // A note after everything, sent again until it gets through what still waits; then the last command.
    for (int attempt = 0; attempt < 30 && ! listener.received.contains ("/note on 61 0.79"); ++attempt)
    {
        ASSERT_TRUE (oscsend (service.getReceivePort(), "/note", "ii", { "61", "100" }));
        pumpUntil ([&] { return listener.received.contains ("/note on 61 0.79"); }, 2000);
    }
    ASSERT_TRUE (listener.received.contains ("/note on 61 0.79"));
    ASSERT_TRUE (oscsend (service.getReceivePort(), "/transport/play"));
    // The flood ended with a stop, so playing can only be the result of the play sent after it.
    ASSERT_TRUE (pumpUntil ([&] { return transport.playing; }));

    // Thousands of stops came; the queue kept a bounded number of the values.
    EXPECT_LE (transport.stops, 2);
    // The values are held to the inbox capacity; the 30 allows for the notes, one for each
    // attempt.
    EXPECT_LE (listener.received.size(), (int) OscService::inboxCapacity + 30);

    // Afterwards every command is acted on again.
    ASSERT_TRUE (oscsend (service.getReceivePort(), "/transport/stop"));
    EXPECT_TRUE (pumpUntil ([&] { return ! transport.playing; }));
}

// A message waits in the inbox with its packet's size: a flood of large packets is held
// within the byte bound, far below the message count's.
TEST (OscService, AFloodOfLargePacketsWaitsWithinTheInboxsByteBound)
{
    // The service stays disabled and opens no socket; receivePacket puts the packets into the
    // inbox directly.
    OscService service;
    RecordingListener listener;
    service.addListener (&listener);

    // "/mod/x" with a value and 20 KB of text after it.
    auto packet = test::oscPacket ("/mod/x", 0.5f);
    // One character short of 20 KB, so that the closing zero makes it 20480 bytes. That is a
    // multiple of four, as OSC asks of a string, and no further padding is needed.
    const auto text = juce::String::repeatedString ("x", 20 * 1024 - 1);
    juce::MemoryBlock withText;
    // The length is given because the literal contains zeros: eight bytes of address and four of
    // type tags.
    withText.append ("/mod/x\0\0,fs\0", 12);
    // The small packet also has twelve bytes before its value, so the float can be copied from the
    // same offset.
    withText.append (static_cast<const char*> (packet.getData()) + 12, 4); // the value
    withText.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    packet = withText;

    // A quarter of the message count, five times the bytes: nothing is taken meanwhile,
    // since the passes run on this (the message) thread.
    constexpr int sent = (int) OscService::inboxCapacity / 4;
    for (int i = 0; i < sent; ++i)
        service.receivePacket (packet.getData(), packet.getSize());

    // A packet is 12 + 4 + 20480 = 20496 bytes. The division rounds down, since a packet that fits
    // only in part is dropped whole.
    const auto kept = (int) (OscService::inboxCapacityBytes / packet.getSize());
    // Makes sure the byte bound is what cuts the flood here: fewer than a quarter of the packets
    // fit.
    ASSERT_LT (kept * 4, sent);
    EXPECT_EQ (service.getDroppedMessages(), sent - kept);
    pumpUntil ([&] { return listener.received.size() >= kept; });
    // Lets anything beyond the kept packets arrive, so that the exact count means something.
    test::flushMessages();
    EXPECT_EQ (listener.received.size(), kept);
    EXPECT_EQ (listener.received[0], "/mod/x=0.50");
}

TEST (OscService, TalksToRealPeersInAPrivateNetwork)
{
    // Inside the private network this test would otherwise start another run of itself.
    if (insideNamespace())
        GTEST_SKIP();

    test::runOscPeersInPrivateNetwork ("OscPeers.*", namespaceVariable, 8);
}

//==============================================================================
TEST (OscService, PortsAreClampedBySettersAndOnlyMadeValidWhenLoaded)
{
    OscService service;
    // The setters keep to 1024 to 65535, so 80 is raised to 1024.
    const std::pair<int, int> setPorts[] = { { 80, 1024 }, { 70000, 65535 }, { 9100, 9100 } };

    for (const auto& [set, stored] : setPorts)
    {
        service.setReceivePort (set);
        service.setSendPort (set);
        EXPECT_EQ (service.getReceivePort(), stored);
        EXPECT_EQ (service.getSendPort(), stored);
    }

    // Loading only needs a valid port, 1 to 65535, so a saved 80 stays 80 where the setter would
    // have raised it.
    const std::pair<int, int> loadedPorts[] = { { 80, 80 }, { 0, 1 }, { -5, 1 }, { 70000, 65535 } };

    for (const auto& [saved, loaded] : loadedPorts)
    {
        service.fromValueTree (juce::ValueTree ("OscService", { { "receivePort", saved }, { "sendPort", saved } }));
        EXPECT_EQ (service.getReceivePort(), loaded);
        EXPECT_EQ (service.getSendPort(), loaded);
    }

    // The service still holds 65535 from the last case. A tree without properties must bring back
    // the defaults and not keep what was there.
    service.fromValueTree (juce::ValueTree ("OscService"));
    EXPECT_EQ (service.getReceivePort(), 9000);
    EXPECT_EQ (service.getSendHost(), "127.0.0.1");
    EXPECT_EQ (service.getSendPort(), 9001);
    EXPECT_FALSE (service.isEnabled());
    EXPECT_FALSE (service.isListeningOnAllInterfaces());
}

TEST (OscService, ADisabledServiceDropsWhatItIsGiven)
{
    OscService service;
    // Both ways out, the direct send and the queue, report that the message was not taken, and
    // neither adds to the count.
    EXPECT_FALSE (service.send (juce::OSCMessage ("/note", 60, 1.0f)));
    OscNoteMessage note;
    std::strcpy (note.address, "/note");
    EXPECT_FALSE (service.queueNoteMessage (note));
    EXPECT_EQ (service.getMessagesSent(), 0);
}

TEST (OscCommand, InterpretsTheVocabulary)
{
    using Kind = OscCommand::Kind;

    // The flag says whether there is a project to command. The number is a note or a slot counted
    // from 0, and 0 for the other kinds.
    struct Case
    {
        juce::OSCMessage message;
        bool project;
        Kind kind;
        int number;
        float value;
    };

    // Without a project, the transport and scene addresses are ordinary ones: with a float they
    // give a value, and with no argument they are ignored. With one, the tempo must be a finite
    // float, and scenes 1 to 16 become 0 to 15. A float of 0 keeps a scene from starting, while
    // text or no argument starts it. A NaN becomes 0 in a note but makes an ordinary value
    // ignored.
    const Case cases[] = {
        { juce::OSCMessage ("/transport/play", 1.0f), true, Kind::play, 0, 0.0f },
        { juce::OSCMessage ("/transport/play"), false, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/transport/stop", 1.0f), false, Kind::value, 0, 1.0f },
        { juce::OSCMessage ("/transport/tempo", 133.0f), true, Kind::tempo, 0, 133.0f },
        { juce::OSCMessage ("/transport/tempo", 133), true, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/scene/3"), true, Kind::scene, 2, 0.0f },
        { juce::OSCMessage ("/scene/3", 0.0f), true, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/scene/3", juce::String ("go")), true, Kind::scene, 2, 0.0f },
        { juce::OSCMessage ("/scene/16", 1.0f), true, Kind::scene, 15, 0.0f },
        { juce::OSCMessage ("/scene/17"), true, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/scene/0"), true, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/scene/word", 1.0f), true, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/scene/3", 1.0f), false, Kind::value, 0, 1.0f },
        { juce::OSCMessage ("/note", 60, 127), false, Kind::noteOn, 60, 1.0f },
        { juce::OSCMessage ("/note", 60.9f, 1.5f), false, Kind::noteOn, 60, 1.0f },
        { juce::OSCMessage ("/note", 200, -5), false, Kind::noteOn, 127, 0.0f },
        { juce::OSCMessage ("/note", std::nanf (""), std::nanf ("")), false, Kind::noteOn, 0, 0.0f },
        { juce::OSCMessage ("/note", 64.0f), false, Kind::value, 0, 64.0f },
        { juce::OSCMessage ("/noteoff", 70), false, Kind::noteOff, 70, 0.0f },
        { juce::OSCMessage ("/noteoff"), false, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/any/thing", 0.5f, 3), false, Kind::value, 0, 0.5f },
        { juce::OSCMessage ("/any/thing", 3), false, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/any/thing", std::nanf ("")), false, Kind::ignore, 0, 0.0f },
        { juce::OSCMessage ("/transport/tempo", std::numeric_limits<float>::infinity()), true, Kind::ignore, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto command = OscCommand::interpret (c.message, c.project);
        const auto where = c.message.getAddressPattern().toString();
        // Compared as ints so that a failure prints numbers, with the address to tell the cases
        // apart.
        EXPECT_EQ ((int) command.kind, (int) c.kind) << where;
        EXPECT_EQ (command.number, c.number) << where;

        // The value of an ignored command has no meaning and is not checked; its number still has
        // to be 0.
        if (c.kind != Kind::ignore)
        {
            EXPECT_FLOAT_EQ (command.value, c.value) << where;
        }
    }
}

} // namespace
} // namespace kalvo
