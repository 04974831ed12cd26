/*
 * Replaces the engine's MIDI back end with one whose devices are entries in a shared State. The
 * test edits the device lists; the engine opens ports through the back end, and those ports log
 * what they send or register their callback in the same State. The back end and each port hold a
 * shared pointer to it, so a port that outlives the FakeMidiDevices object still has somewhere to
 * write. One mutex guards the traffic between the test and the engine's threads; it is not
 * recursive, so code that holds it must not call a method that takes it.
 */
#pragma once

#include "engine/MidiDeviceBackend.h"
#include "support/MidiTestHelpers.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kalvo::test
{

/** MIDI devices that exist only in the test: a list of outputs and inputs that
    the test changes at will (plugging and unplugging), devices that refuse to
    open, everything sent to an output with the time it was sent, and messages
    played into an open input. Installed as the current MIDI device back end
    for the life of the object. */
class FakeMidiDevices
{
public:
    struct Sent
    {
        juce::MidiMessage message;
        double atMs = 0.0; // the test clock when it was sent, or the block's start for timed blocks
        bool timed = false; // through the background sender
    };

    struct State
    {
        std::mutex lock;
        juce::Array<juce::MidiDeviceInfo> outputs, inputs;
        juce::StringArray refuseToOpen;
        std::map<juce::String, std::vector<Sent>> sent; // by output identifier
        // Opens counts successful openings of outputs and inputs alike, under their identifier.
        // Closes and clears are raised by outputs alone.
        std::map<juce::String, int> opens, closes, clears;
        // Holds an entry only between an input's start and its stop, by identifier; a second start
        // under the same identifier replaces the first callback.
        std::map<juce::String, std::function<void (const juce::MidiMessage&)>> startedInputs;
        std::function<double()> now = [] { return 0.0; };
    };

    // The state member is declared further down, but its initialiser has already run when this
    // body passes it on.
    FakeMidiDevices() { engine::MidiDeviceBackend::setCurrent (std::make_unique<Backend> (state)); }
    ~FakeMidiDevices() { engine::MidiDeviceBackend::setCurrent (nullptr); }

    void addOutput (const juce::String& identifier, const juce::String& name = {})
    {
        const std::lock_guard<std::mutex> l (state->lock);
        // An empty name falls back to the identifier. Opening relies on this, as it takes an empty
        // name to mean that the device is not listed.
        state->outputs.add ({ name.isEmpty() ? identifier : name, identifier });
    }

    void addInput (const juce::String& identifier, const juce::String& name = {})
    {
        const std::lock_guard<std::mutex> l (state->lock);
        state->inputs.add ({ name.isEmpty() ? identifier : name, identifier });
    }

    void unplugInput (const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> l (state->lock);
        // Only the listing goes. An input that is already started keeps its callback and can still
        // be played into until it is stopped.
        state->inputs.removeIf ([&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    }

    void refuseToOpen (const juce::String& identifier) { state->refuseToOpen.add (identifier); }

    /** Plays a message into a started input, as its device thread would. */
    bool playIntoInput (const juce::String& identifier, const juce::MidiMessage& message)
    {
        // The callback is copied under the lock but called after its release, because it may send
        // to an output or stop the input, and both take the same lock. It runs on the caller's
        // thread, so its effects are complete when this returns true.
        std::function<void (const juce::MidiMessage&)> callback;

        {
            const std::lock_guard<std::mutex> l (state->lock);
            auto it = state->startedInputs.find (identifier);

            if (it == state->startedInputs.end())
                return false;

            callback = it->second;
        }

        callback (message);
        return true;
    }

    std::vector<Sent> sentTo (const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> l (state->lock);
        // Returns a copy, so the caller can walk it while other threads go on sending. An output
        // that was sent nothing gives an empty list.
        return state->sent[identifier];
    }

    /** describe() of every message sent to the output, in order. */
    juce::StringArray describeSentTo (const juce::String& identifier)
    {
        juce::StringArray result;

        // sentTo() takes the lock itself; holding it here as well would deadlock.
        for (const auto& s : sentTo (identifier))
            result.add (describe (s.message));

        return result;
    }

    void clearSent()
    {
        const std::lock_guard<std::mutex> l (state->lock);
        // Forgets the messages but leaves the open, close and clear counts, so tests must compare
        // those with earlier values.
        state->sent.clear();
    }

    int opensOf (const juce::String& id) { return count (state->opens, id); }
    int closesOf (const juce::String& id) { return count (state->closes, id); }
    int clearsOf (const juce::String& id) { return count (state->clears, id); }

    void setClock (std::function<double()> now) { state->now = std::move (now); }

    std::shared_ptr<State> state = std::make_shared<State>();

private:
    // The map comes in by reference and is read only once the lock is held. An identifier never
    // counted reads as 0.
    int count (std::map<juce::String, int>& m, const juce::String& id)
    {
        const std::lock_guard<std::mutex> l (state->lock);
        return m[id];
    }

    // Takes no lock: the callers already hold it while they pass in a list from the state.
    static juce::String nameOf (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& id)
    {
        for (const auto& d : list)
            if (d.identifier == id)
                return d.name;

        return {};
    }

    class Output final : public engine::MidiOutputPort
    {
    public:
        Output (std::shared_ptr<State> s, juce::String i, juce::String n)
            : state (std::move (s)), id (std::move (i)), name (std::move (n))
        {
        }

        ~Output() override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            // Destroying the port is what counts as closing it.
            ++state->closes[id];
        }

        juce::String getName() const override { return name; }
        juce::String getIdentifier() const override { return id; }

        void sendMessageNow (const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            // The clock function runs with the lock held, so it must not call back into methods
            // here that take it.
            state->sent[id].push_back ({ m, state->now(), false });
        }

        void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double samplesPerSecond) override
        {
            const std::lock_guard<std::mutex> l (state->lock);

            // Each message gets its own time from its place in the block: with a start of 1000 ms,
            // sample 480 at 48000 samples per second is logged at 1010 ms. The entry is logged at
            // once, without waiting for that time.
            for (const auto metadata : buffer)
                state->sent[id].push_back (
                    { metadata.getMessage(), startMs + 1000.0 * metadata.samplePosition / samplesPerSecond, true });
        }

        void clearAllPendingMessages() override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            // Only counts the request; messages already logged stay in the list, even those with a
            // time still to come.
            ++state->clears[id];
        }

        void startBackgroundThread() override {}

    private:
        std::shared_ptr<State> state;
        juce::String id, name;
    };

    class Input final : public engine::MidiInputPort
    {
    public:
        Input (std::shared_ptr<State> s, juce::String i, juce::String n, Callback c)
            : state (std::move (s)), id (std::move (i)), name (std::move (n)), callback (std::move (c))
        {
        }

        // Removes the callback from the state, so that nothing can be played into an input that no
        // longer exists.
        ~Input() override { stop(); }

        juce::String getName() const override { return name; }
        juce::String getIdentifier() const override { return id; }

        void start() override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            state->startedInputs[id] = callback;
        }

        void stop() override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            state->startedInputs.erase (id);
        }

    private:
        std::shared_ptr<State> state;
        juce::String id, name;
        Callback callback;
    };

    class Backend final : public engine::MidiDeviceBackend
    {
    public:
        explicit Backend (std::shared_ptr<State> s) : state (std::move (s)) {}

        juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            return state->outputs;
        }

        juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            return state->inputs;
        }

        std::unique_ptr<engine::MidiOutputPort> openOutput (const juce::String& id) override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            const auto name = nameOf (state->outputs, id);

            // Fails with null for an identifier that is not listed or is set to refuse, before the
            // open is counted.
            if (name.isEmpty() || state->refuseToOpen.contains (id))
                return nullptr;

            ++state->opens[id];
            return std::make_unique<Output> (state, id, name);
        }

        std::unique_ptr<engine::MidiInputPort> openInput (const juce::String& id,
                                                          engine::MidiInputPort::Callback callback) override
        {
            const std::lock_guard<std::mutex> l (state->lock);
            const auto name = nameOf (state->inputs, id);

            if (name.isEmpty() || state->refuseToOpen.contains (id))
                return nullptr;

            // Opening does not yet make the input playable; playIntoInput() returns false until
            // start() registers the callback.
            ++state->opens[id];
            return std::make_unique<Input> (state, id, name, std::move (callback));
        }

    private:
        std::shared_ptr<State> state;
    };
};

} // namespace kalvo::test
