#pragma once

#include "base/BoundedMultiProducerRing.h"
#include "base/LogRateLimit.h"
#include "composition/io/OscEndpoint.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kalvo
{

class SceneHost;
class SceneManager;
class Transport;

/** The application's single OSC endpoint over UDP, on JUCE's OSC messages and
    sender.

    It receives on one port and turns a small vocabulary of addresses into
    transport, tempo, scene and note actions (see OscCommand); every other
    message whose first argument is a float reaches the listeners as a named
    control value. It owns one sender, through which OSC output nodes send
    their notes. The receiver listens on the loopback interface unless the user
    asks for every interface; every packet is checked by OscPacketReader before
    any of it is read as a message (JUCE's own packet reader is not safe with
    malformed packets). The settings are saved with the project.

    Threads: the receiving thread only reads packets and hands the messages to
    the message thread, where they are dispatched and where the setters, the
    listeners and the settings also live. A flood must not bury the message
    thread: messages wait in a bounded inbox (more are dropped, and a log line
    at most once a second says how many), each pass on the message thread
    takes a bounded batch, and transport commands (play or stop) and tempos
    are coalesced, the last one winning, with at least
    minTransportIntervalMs between two transport commands acted on. One post
    to the message thread is pending at a time (a shared alive flag drops one
    that outlives the service). Notes queued from the
    clock thread go through a lock-free queue to the service's own sending
    thread, so the clock thread never waits for the socket; send() takes the
    sender's lock, which every reconnection takes too.
*/
class OscService : public OscEndpoint
{
public:
    using Listener = OscEndpoint::Listener;

    static constexpr int defaultReceivePort = 9000;
    static constexpr int defaultSendPort = 9001;
    static constexpr const char* defaultSendHost = "127.0.0.1";
    /** The setters keep ports out of the system range; loaded ports are only made valid. */
    static constexpr int minSettablePort = 1024, maxPort = 65535;
    static constexpr std::size_t noteQueueCapacity = 1024;
    /** The most received messages (and their packets' bytes) waiting for the message thread. */
    static constexpr std::size_t inboxCapacity = 4096, inboxCapacityBytes = 4 * 1024 * 1024;
    /** The most messages one pass on the message thread dispatches. */
    static constexpr std::size_t messagesPerPass = 256;
    static constexpr double minTransportIntervalMs = 100.0;

    OscService();
    ~OscService() override;

    //==============================================================================
    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    /** What transport, tempo and scene messages act on: the project's transport, the
        host its scenes act on and its scene manager. */
    struct Targets
    {
        Transport* transport = nullptr;
        SceneHost* sceneHost = nullptr;
        SceneManager* scenes = nullptr;
    };

    /** Non-owning; transport, tempo and scene messages act on them while all three are set. */
    void setTargets (const Targets& newTargets) noexcept { targets = newTargets; }
    const Targets& getTargets() const noexcept { return targets; }

    /** Told after a "/scene/" message triggered the project's scene (slot 0..15, no fade). */
    std::function<void (int slot)> onSceneTriggered;

    //==============================================================================
    // Settings (message thread)
    /** After a setter below changed a setting (the project saves them). */
    std::function<void()> onSettingsChanged;
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled.load(); }
    /** Clamped to 1024..65535; reconnects when enabled. */
    void setReceivePort (int port);
    int getReceivePort() const noexcept { return receivePort; }
    void setSendHost (const juce::String& host);
    juce::String getSendHost() const { return sendHost; }
    /** Clamped to 1024..65535; reconnects when enabled. */
    void setSendPort (int port);
    int getSendPort() const noexcept { return sendPort; }
    /** Off (the default): the receiver listens on 127.0.0.1 only. */
    void setListenOnAllInterfaces (bool shouldListenOnAll);
    bool isListeningOnAllInterfaces() const noexcept { return listenOnAllInterfaces; }

    /** On and listening on every interface: any computer on the network can send commands. */
    bool isOpenToTheNetwork() const noexcept { return enabled.load() && listenOnAllInterfaces; }

    bool isSenderConnected() const noexcept { return senderConnected.load(); }
    /** The port the sender's socket sends from (it binds 127.0.0.1 for a target on this
        computer); -1 while it is not connected. Nothing arriving there is read. */
    int getSenderLocalPort() const;
    bool isReceiverBound() const noexcept { return receiverBound; }
    int getMessagesReceived() const noexcept { return messagesReceived.load(); }
    int getMessagesSent() const noexcept { return messagesSent.load(); }
    /** Packets the receiver could not read as OSC; they are dropped. */
    int getMalformedPackets() const noexcept { return malformedPackets.load(); }
    /** Messages dropped because the inbox was full. */
    int getDroppedMessages() const noexcept { return droppedMessages.load(); }

    /** Releases both sockets, binds the receiver and connects the sender again. */
    void reconnect();

    //==============================================================================
    /** Sends now when enabled and connected; false when the message was dropped. */
    bool send (const juce::OSCMessage& message);
    bool queueNoteMessage (const OscNoteMessage& message) noexcept override;

    /** Counts and dispatches one received message. Message thread. */
    void oscMessageReceived (const juce::OSCMessage& message);

    /** What the receiving thread does with each packet it reads (tests hand packets in here). */
    void receivePacket (const void* data, size_t size) { handlePacket (data, size); }

    //==============================================================================
    /** "OscService" with "enabled", "receivePort", "sendHost", "sendPort" and
        "listenOnAllInterfaces". */
    juce::ValueTree toValueTree() const;
    /** Replaces the settings (ports made valid, 1..65535) and re-applies the
        stored enabled state. */
    void fromValueTree (const juce::ValueTree& tree);
    /** The settings a project file brings: as fromValueTree, except that nothing
        is reconnected when nothing changed (an undo step brings the same settings
        back). A project without them (an invalid tree) brings the defaults: off,
        this computer only. */
    void applyProjectSettings (const juce::ValueTree& tree);

private:
    void settingsChanged();
    void disconnectAll();
    void runReceiver();
    void handlePacket (const void* data, size_t size);
    /** Receiver thread: into the inbox, or the coalesced slots. */
    void deliver (juce::OSCMessage&& message, size_t packetBytes);
    void postDispatch();
    /** Message thread: one bounded pass over what has arrived. */
    void dispatchArrived();
    void clearInbox();
    void runNoteSender();
    void sendQueuedNote (const OscNoteMessage& message);

    std::atomic<bool> enabled { false };
    int receivePort = defaultReceivePort;
    juce::String sendHost { defaultSendHost };
    int sendPort = defaultSendPort;
    bool listenOnAllInterfaces = false;

    std::unique_ptr<juce::DatagramSocket> receiveSocket;
    std::thread receiver;
    std::atomic<bool> receiverShouldExit { false };
    bool receiverBound = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    juce::OSCSender sender;
    std::unique_ptr<juce::DatagramSocket> sendSocket; // the sender's, never read
    mutable juce::CriticalSection senderLock;
    std::atomic<bool> senderConnected { false };

    Targets targets;
    juce::Array<Listener*> listeners;

    std::atomic<int> messagesReceived { 0 }, messagesSent { 0 }, malformedPackets { 0 }, droppedMessages { 0 };
    LogRateLimit malformedLog, droppedLog;

    /** What the receiving thread hands over; the lock is held only to add or to take. */
    struct Inbox
    {
        std::mutex lock;
        std::deque<std::pair<juce::OSCMessage, std::size_t>> messages; // with its packet's size
        std::size_t bytes = 0;
        std::optional<juce::OSCMessage> transport, tempo;
        int coalesced = 0; // transport and tempo messages that a later one replaced
    };

    Inbox inbox;
    std::atomic<bool> dispatchPosted { false };
    double lastTransportMs = -minTransportIntervalMs;

    struct DeferredPass : public juce::Timer
    {
        explicit DeferredPass (OscService& s) : service (s) {}
        void timerCallback() override;
        OscService& service;
    };

    DeferredPass deferredPass { *this };

    BoundedMultiProducerRing<OscNoteMessage, noteQueueCapacity> noteQueue;
    std::atomic<std::uint32_t> noteWakeUps { 0 };
    std::atomic<bool> noteSenderShouldExit { false };
    std::thread noteSender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscService)
};

} // namespace kalvo
