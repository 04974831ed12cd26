/*
 * Runs the application's OSC traffic on three threads. The receiving thread passes packets through
 * OscPacketReader into the inbox, and a posted pass on the message thread empties it into
 * oscMessageReceived(), which acts on the targets or calls the listeners. Outgoing notes go
 * through a queue to the note thread, which calls send(). Changing a setting while enabled goes
 * through reconnect(), which first joins the receiving thread and then replaces both sockets. The
 * inbox has its own lock, and senderLock guards the sender with its socket.
 */
#include "core/control/OscService.h"

#include "base/Logger.h"
#include "composition/clock/Transport.h"
#include "song/scenes/SceneHost.h"
#include "song/scenes/SceneManager.h"
#include "core/control/OscCommand.h"
#include "core/control/OscPacketReader.h"

#include <cmath>
#include <utility>

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier root ("OscService");
static const juce::Identifier enabled ("enabled");
static const juce::Identifier receivePort ("receivePort");
static const juce::Identifier sendHost ("sendHost");
static const juce::Identifier sendPort ("sendPort");
static const juce::Identifier listenOnAllInterfaces ("listenOnAllInterfaces");
}

constexpr const char* loopbackAddress = "127.0.0.1";

/** "localhost" or an IPv4 address of the loopback network (127.x.x.x). */
bool isOnThisComputer (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost"))
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", {});

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}
// More than the largest UDP payload over IPv4 (65507 bytes), so a datagram is not cut short.
constexpr int maxPacketBytes = 65536;
// The longest the receiving thread waits before it looks at its exit flag again.
constexpr int receiveWaitMs = 100;
}

OscService::OscService()
{
    // Started in the body, when all the members the thread uses are constructed.
    noteSender = std::thread ([this] { runNoteSender(); });
}

OscService::~OscService()
{
    // The flag is set before the counter moves, so the note thread, once woken, finds it set. It
    // empties its queue before it looks at the flag, and it is joined while the sender still has
    // its socket, so notes already queued can still go out.
    noteSenderShouldExit.store (true);
    noteWakeUps.fetch_add (1);
    noteWakeUps.notify_one();
    noteSender.join();

    // Once disconnectAll() has joined the receiving thread, that thread can post no more passes.
    // Then the timer stops, and clearing the flag turns a pass still in the message queue into a
    // no-op.
    enabled.store (false);
    disconnectAll();
    deferredPass.stopTimer();
    alive->store (false);
}

void OscService::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void OscService::removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

//==============================================================================
void OscService::setEnabled (bool shouldBeEnabled)
{
    // Setting the same state again does not reconnect; fromValueTree() switches off first for this
    // reason.
    if (enabled.load() == shouldBeEnabled)
        return;

    enabled.store (shouldBeEnabled);

    if (shouldBeEnabled)
        reconnect();
    else
        disconnectAll();

    settingsChanged();
}

void OscService::setReceivePort (int port)
{
    const auto before = receivePort;
    // A port of 80 is stored as 1024. Setting the current port again still rebinds while enabled,
    // but onSettingsChanged is called only when the stored value differs.
    receivePort = juce::jlimit (minSettablePort, maxPort, port);

    if (enabled.load())
        reconnect();

    if (receivePort != before)
        settingsChanged();
}

void OscService::setSendHost (const juce::String& host)
{
    const auto changed = sendHost != host;
    sendHost = host;

    if (enabled.load())
        reconnect();

    if (changed)
        settingsChanged();
}

void OscService::setSendPort (int port)
{
    const auto before = sendPort;
    sendPort = juce::jlimit (minSettablePort, maxPort, port);

    if (enabled.load())
        reconnect();

    if (sendPort != before)
        settingsChanged();
}

void OscService::setListenOnAllInterfaces (bool shouldListenOnAll)
{
    if (listenOnAllInterfaces == shouldListenOnAll)
        return;

    listenOnAllInterfaces = shouldListenOnAll;

    if (enabled.load())
        reconnect();

    settingsChanged();
}

void OscService::settingsChanged()
{
    if (onSettingsChanged)
        onSettingsChanged();
}

void OscService::disconnectAll()
{
    // The receiving thread leaves its wait once its socket is shut down.
    if (receiver.joinable())
    {
        // The order matters: the flag and the shutdown end the thread's wait, and only after the
        // join may the socket be destroyed, because the thread uses it without a lock. The flag is
        // then lowered for the next receiving thread.
        receiverShouldExit.store (true);
        receiveSocket->shutdown();
        receiver.join();
        receiverShouldExit.store (false);
    }

    receiveSocket.reset();
    receiverBound = false;
    // Nothing can be delivered after the join, so messages from the old connection are not acted
    // on. A pass already posted just finds the inbox empty.
    clearInbox();

    // Waits for a send in progress on the note thread. The sender lets go of the socket before the
    // socket is destroyed.
    const juce::ScopedLock sl (senderLock);
    sender.disconnect();
    sendSocket.reset();
    senderConnected.store (false);
}

void OscService::reconnect()
{
    // The old socket must release its port first, or binding the same port again could fail.
    disconnectAll();

    receiveSocket = std::make_unique<juce::DatagramSocket> (false);
    // An empty address binds every interface.
    receiverBound = receiveSocket->bindToPort (receivePort, listenOnAllInterfaces ? juce::String() : loopbackAddress);

    if (receiverBound)
    {
        // The thread starts only after a successful bind, so a running receiving thread always has
        // a socket.
        receiver = std::thread ([this] { runReceiver(); });

        if (listenOnAllInterfaces)
            KALVO_LOG_INFO ("OSC receiver listening on port %d on all network interfaces", receivePort);
        else
            KALVO_LOG_INFO ("OSC receiver listening on port %d", receivePort);
    }
    else
    {
        receiveSocket.reset();
        KALVO_LOG_WARN ("OSC receiver failed to bind port %d", receivePort);
    }

    // The sender only writes: a target on this computer needs no socket on the network.
    const juce::ScopedLock sl (senderLock);
    const auto local = isOnThisComputer (sendHost);
    // Broadcasting is allowed only for a target elsewhere, which may be a broadcast address. A
    // failed receiver does not stop the sender from being set up.
    sendSocket = std::make_unique<juce::DatagramSocket> (! local);
    // Port 0 lets the system pick a free one; getSenderLocalPort() reports which.
    senderConnected.store (sendSocket->bindToPort (0, local ? loopbackAddress : juce::String())
                           && sender.connectToSocket (*sendSocket, sendHost, sendPort));

    // Dropping the socket makes getSenderLocalPort() return -1.
    if (! senderConnected.load())
        sendSocket.reset();

    if (senderConnected.load())
        KALVO_LOG_INFO ("OSC sender connected to %s:%d", sendHost.toRawUTF8(), sendPort);
    else
        KALVO_LOG_WARN ("OSC sender failed to connect to %s:%d", sendHost.toRawUTF8(), sendPort);
}

void OscService::runReceiver()
{
    juce::HeapBlock<char> buffer (maxPacketBytes);

    while (! receiverShouldExit.load())
    {
        // Gives 1 when a packet is there, 0 when the time is up and a negative value on an error,
        // which ends the thread.
        const auto ready = receiveSocket->waitUntilReady (true, receiveWaitMs);

        if (ready < 0 || receiverShouldExit.load())
            return;

        if (ready == 0)
            continue;

        // Without blocking, one read returns one datagram, so packets never run together in the
        // buffer.
        const auto bytesRead = receiveSocket->read (buffer.get(), maxPacketBytes, false);

        if (bytesRead > 0)
            handlePacket (buffer.get(), (size_t) bytesRead);
    }
}

void OscService::handlePacket (const void* data, size_t size)
{
    std::optional<juce::OSCMessage> message;
    juce::String whyNot;

    switch (OscPacketReader::read (data, size, message, whyNot))
    {
        case OscPacketReader::Result::message: deliver (std::move (*message), size); break;

        case OscPacketReader::Result::malformed:
        {
            // Each bad packet is counted, though the log limit may hold back its line; heldBack
            // carries the number of silent ones into the next line.
            malformedPackets.fetch_add (1);

            if (int heldBack = 0; malformedLog.shouldLog (juce::Time::getMillisecondCounterHiRes(), heldBack))
            {
                if (heldBack > 0)
                    KALVO_LOG_WARN ("OSC: dropped a packet of %d bytes: %s (and %d more since the last such line)",
                                    (int) size, whyNot.toRawUTF8(), heldBack);
                else
                    KALVO_LOG_WARN ("OSC: dropped a packet of %d bytes: %s", (int) size, whyNot.toRawUTF8());
            }
            break;
        }

        case OscPacketReader::Result::bundle: break; // bundles are not unpacked
    }
}

void OscService::deliver (juce::OSCMessage&& message, size_t packetBytes)
{
    const auto address = message.getAddressPattern().toString();
    const auto isTransport = address == "/transport/play" || address == "/transport/stop";
    // A tempo without a float first argument does not take the tempo slot, where it would replace
    // a good one; it queues like any other message.
    const auto isTempo = address == "/transport/tempo" && ! message.isEmpty() && message[0].isFloat32();
    bool dropped = false;

    {
        const std::lock_guard<std::mutex> sl (inbox.lock);

        if (isTransport || isTempo)
        {
            // These slots lie outside the inbox limits, so a "/transport/stop" gets through even
            // when the inbox is full. Three plays before a pass leave the last one in the slot and
            // coalesced at 2.
            auto& slot = isTransport ? inbox.transport : inbox.tempo;
            inbox.coalesced += slot.has_value() ? 1 : 0;
            slot = std::move (message);
        }
        else if (inbox.messages.size() >= inboxCapacity || inbox.bytes + packetBytes > inboxCapacityBytes)
        {
            // Whichever limit is reached first decides: 512 packets of 8192 bytes fill the 4 MiB,
            // long before 4096 messages.
            dropped = true;
        }
        else
        {
            inbox.messages.emplace_back (std::move (message), packetBytes);
            inbox.bytes += packetBytes;
        }
    }

    if (dropped)
    {
        droppedMessages.fetch_add (1);

        if (int heldBack = 0; droppedLog.shouldLog (juce::Time::getMillisecondCounterHiRes(), heldBack))
            KALVO_LOG_WARN ("OSC: messages come faster than they can be handled; %d dropped", heldBack + 1);
    }

    postDispatch();
}

void OscService::postDispatch()
{
    // Only the caller that turns the flag from false to true posts. The message is already in the
    // inbox by then, so the pending pass will find it.
    if (dispatchPosted.exchange (true))
        return;

    juce::MessageManager::callAsync (
        [this, flag = alive]
        {
            if (flag->load())
                dispatchArrived();
        });
}

void OscService::DeferredPass::timerCallback()
{
    // A JUCE timer repeats until stopped, and this pass is wanted once.
    stopTimer();
    service.dispatchArrived();
}

void OscService::dispatchArrived()
{
    // Cleared first: what arrives from now on posts another pass.
    dispatchPosted.store (false);

    std::vector<juce::OSCMessage> batch;
    std::optional<juce::OSCMessage> tempo, transport;
    int coalesced = 0, deferMs = 0;
    bool moreWaiting = false;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // lastTransportMs starts one interval below zero, so the first command is due at once.
    const auto transportDue = now - lastTransportMs >= minTransportIntervalMs;

    {
        const std::lock_guard<std::mutex> sl (inbox.lock);
        const auto count = std::min (inbox.messages.size(), messagesPerPass);
        batch.reserve (count);

        for (std::size_t i = 0; i < count; ++i)
        {
            // The references point into the front entry, so the size is subtracted and the message
            // moved out before pop_front() destroys it.
            auto& [message, bytes] = inbox.messages.front();
            inbox.bytes -= bytes;
            batch.push_back (std::move (message));
            inbox.messages.pop_front();
        }

        tempo = std::exchange (inbox.tempo, std::nullopt);
        // A command that is not due stays in its slot, where a later one can still replace it.
        if (transportDue)
            transport = std::exchange (inbox.transport, std::nullopt);

        coalesced = std::exchange (inbox.coalesced, 0);
        moreWaiting = ! inbox.messages.empty();

        // With the last command at 1000 ms and now at 1030.5, 69.5 ms remain, and the timer gets
        // 70. Rounding down would run the pass too early.
        if (! transportDue && inbox.transport.has_value())
            deferMs = juce::jmax (1, (int) std::ceil (minTransportIntervalMs - (now - lastTransportMs)));
    }

    // The transport command waits for its turn; it is the last one by then.
    if (deferMs > 0 && ! deferredPass.isTimerRunning())
        deferredPass.startTimer (deferMs);

    // Replaced messages count as received too: for three plays, 2 are added here and 1 in
    // oscMessageReceived().
    messagesReceived.fetch_add (coalesced);

    // Dispatched without the inbox lock, so a slow listener does not hold up the receiving thread.
    // Tempo and transport follow the batch, whatever order they arrived in.
    for (const auto& message : batch)
        oscMessageReceived (message);

    if (tempo.has_value())
        oscMessageReceived (*tempo);

    if (transport.has_value())
    {
        lastTransportMs = now;
        oscMessageReceived (*transport);
    }

    // The rest waits for another posted pass, so other events get their turn: 600 messages take
    // passes of 256, 256 and 88.
    if (moreWaiting)
        postDispatch();
}

void OscService::clearInbox()
{
    const std::lock_guard<std::mutex> sl (inbox.lock);
    inbox.messages.clear();
    // Must go to zero together with the messages, or the byte limit would go on counting packets
    // that are gone.
    inbox.bytes = 0;
    inbox.transport.reset();
    inbox.tempo.reset();
    inbox.coalesced = 0;
}

int OscService::getSenderLocalPort() const
{
    const juce::ScopedLock sl (senderLock);
    return sendSocket != nullptr ? sendSocket->getBoundPort() : -1;
}

//==============================================================================
bool OscService::send (const juce::OSCMessage& message)
{
    // Held across the checks and the write, so a reconnection cannot replace the socket between
    // them.
    const juce::ScopedLock sl (senderLock);

    if (! enabled.load() || ! senderConnected.load() || ! sender.send (message))
        return false;

    messagesSent.fetch_add (1);
    return true;
}

bool OscService::queueNoteMessage (const OscNoteMessage& message) noexcept
{
    if (! enabled.load())
        return false;

    // False when the ring does not take the note; the caller is not made to wait for space.
    if (! noteQueue.push ([&message] (OscNoteMessage& cell) { cell = message; }))
        return false;

    // Counted after the push, so a note thread woken by it finds the note.
    noteWakeUps.fetch_add (1);
    noteWakeUps.notify_one();
    return true;
}

void OscService::runNoteSender()
{
    for (;;)
    {
        // Read before the queue is emptied: a note pushed after the last front() changes the
        // counter, and wait() then returns at once. Read later, that note could lie there until
        // the next one.
        const auto seen = noteWakeUps.load();

        while (auto* cell = noteQueue.front())
        {
            // Copied before pop() gives the cell back to the producers, so the cell is not held
            // during the socket write.
            const auto message = *cell;
            noteQueue.pop();
            sendQueuedNote (message);
        }

        if (noteSenderShouldExit.load())
            return;

        noteWakeUps.wait (seen);
    }
}

void OscService::sendQueuedNote (const OscNoteMessage& note)
{
    // The address was checked where it was set; JUCE throws for anything it
    // still refuses, and that only drops the one message.
    try
    {
        juce::OSCMessage message { juce::OSCAddressPattern (juce::String::fromUTF8 (note.address)) };
        message.addInt32 (note.pitch);

        if (note.hasVelocity)
            message.addFloat32 (note.velocity);

        send (message);
    }
    catch (const juce::OSCException&)
    {
    }
}

//==============================================================================
void OscService::oscMessageReceived (const juce::OSCMessage& message)
{
    messagesReceived.fetch_add (1);

    // The play, stop and tempo cases use the targets without a check, so interpret() must give
    // those kinds only when this is true.
    const auto attached = targets.transport != nullptr && targets.sceneHost != nullptr && targets.scenes != nullptr;
    const auto command = OscCommand::interpret (message, attached);

    // A listener may leave the list from inside its callback.
    const auto callListeners = [this] (auto&& call)
    {
        // The loop walks a copy, and contains() skips a listener that an earlier callback removed
        // and perhaps deleted. One added meanwhile waits for the next message.
        for (auto* l : juce::Array<Listener*> (listeners))
            if (listeners.contains (l))
                call (*l);
    };

    switch (command.kind)
    {
        case OscCommand::Kind::play: targets.transport->play(); break;
        case OscCommand::Kind::stop: targets.transport->stop(); break;
        case OscCommand::Kind::tempo: targets.sceneHost->setTempo (command.value); break;

        case OscCommand::Kind::scene:
            if (attached)
                targets.scenes->triggerScene (command.number, *targets.sceneHost, 0.0);

            if (onSceneTriggered)
                onSceneTriggered (command.number);
            break;

        case OscCommand::Kind::noteOn:
            callListeners ([&] (Listener& l) { l.oscNoteReceived ("/note", command.number, command.value, true); });
            break;

        case OscCommand::Kind::noteOff:
            callListeners ([&] (Listener& l) { l.oscNoteReceived ("/noteoff", command.number, 0.0f, false); });
            break;

        case OscCommand::Kind::value:
        {
            const auto address = message.getAddressPattern().toString();
            callListeners ([&] (Listener& l) { l.oscValueReceived (address, command.value); });
            break;
        }

        case OscCommand::Kind::ignore: break;
    }
}

//==============================================================================
juce::ValueTree OscService::toValueTree() const
{
    return juce::ValueTree (ids::root, { { ids::enabled, enabled.load() },
                                         { ids::receivePort, receivePort },
                                         { ids::sendHost, sendHost },
                                         { ids::sendPort, sendPort },
                                         { ids::listenOnAllInterfaces, listenOnAllInterfaces } });
}

void OscService::fromValueTree (const juce::ValueTree& tree)
{
    const auto readPort = [&tree] (const juce::Identifier& key, int fallback)
    {
        // Limited as a double before the cast, since converting an out-of-range double to int is
        // undefined. 70000 becomes 65535, 0 becomes 1, and NaN gives the default.
        const auto value = (double) tree.getProperty (key, fallback);
        return std::isfinite (value) ? (int) juce::jlimit (1.0, (double) maxPort, value) : fallback;
    };

    receivePort = readPort (ids::receivePort, defaultReceivePort);
    sendHost = tree.getProperty (ids::sendHost, defaultSendHost).toString();
    sendPort = readPort (ids::sendPort, defaultSendPort);
    listenOnAllInterfaces = (bool) tree.getProperty (ids::listenOnAllInterfaces, false);

    // Switching off first makes the second call a real change, so a service that was on reconnects
    // with the new ports and host.
    setEnabled (false);
    setEnabled ((bool) tree.getProperty (ids::enabled, false));
}

void OscService::applyProjectSettings (const juce::ValueTree& tree)
{
    // A file without the setting (older ones) listens on this computer only.
    auto settings = tree.isValid() ? tree.createCopy() : juce::ValueTree (ids::root);

    // toValueTree() always writes this property, so without it an unchanged older file would
    // compare as different and cause a reconnection. It is set on a copy, because a ValueTree
    // shares its data with the caller's.
    if (! settings.hasProperty (ids::listenOnAllInterfaces))
        settings.setProperty (ids::listenOnAllInterfaces, false, nullptr);

    if (! settings.isEquivalentTo (toValueTree()))
        fromValueTree (settings);
}

} // namespace kalvo
