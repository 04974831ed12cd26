#include "support/EngineTestHelpers.h"
#include "support/MessageLoopWaits.h"
#include "engine/plugins/LevelMeterPlugin.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;
using kalvo::test::pumpUntil;

namespace
{
/** A JACK client of the test's own that counts the server's process cycles (the
    server's own measure of time, which a loaded machine slows for every client alike)
    and the cycles in which some client was late (an xrun: a loaded machine can make
    the server skip the engine's client for the cycle). */
class CycleCounter
{
public:
    CycleCounter()
    {
        const auto name = "kalvo_cycles_" + std::to_string (::getpid()); // renamed by the server if taken
        client = jack_client_open (name.c_str(), JackNoStartServer, nullptr);

        if (client != nullptr
            && (jack_set_process_callback (client, &CycleCounter::process, this) != 0
                || jack_set_xrun_callback (client, &CycleCounter::xrun, this) != 0 || jack_activate (client) != 0))
        {
            jack_client_close (client);
            client = nullptr;
        }
    }

    ~CycleCounter()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isRunning() const noexcept { return client != nullptr; }
    juce::int64 getCycles() const noexcept { return cycles.load(); }
    juce::int64 getXruns() const noexcept { return xruns.load(); }

private:
    static int process (jack_nframes_t, void* self)
    {
        static_cast<CycleCounter*> (self)->cycles.fetch_add (1);
        return 0;
    }

    static int xrun (void* self)
    {
        static_cast<CycleCounter*> (self)->xruns.fetch_add (1);
        return 0;
    }

    jack_client_t* client = nullptr;
    std::atomic<juce::int64> cycles { 0 }, xruns { 0 };
};
} // namespace

// Opens the JACK server that the test script starts on its dummy driver
// (48 kHz, 256-sample periods). One test, so that no two processes of this
// binary hold the JACK device at once.
TEST (RealtimePlayback, JackDevicePlaysAnEditAtTheDeviceRate)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "KALVO_TEST_JACK is not set (no JACK server)";

    auto engine = makeTestEngine();
    auto& dm = engine->getDeviceManager();
    ASSERT_TRUE (dm.initialise().isEmpty());
    ASSERT_TRUE (dm.isDeviceOpen());
    EXPECT_EQ (dm.getCurrentAudioDevice()->getTypeName(), "JACK");

    const auto rate = dm.getSampleRate();
    const auto block = dm.getBlockSize();
    ASSERT_GT (rate, 0.0);
    ASSERT_GT (block, 0);

    // The callback runs once for every cycle of the server, as the test's own client does:
    // one that skips or doubles blocks is caught however slowly the server goes, unless the
    // server skipped one of the two clients (a late client) as often. The waits run the
    // message loop: JUCE's JACK device learns there of the connections of its ports that
    // the server had not yet made current when it opened, and calls back only once it has
    // a connected port (on a loaded machine the server is often that late).
    CycleCounter server;
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (pumpUntil ([&] { return server.getCycles() > 0 && dm.getCallbackCount() > 0; }))
        << "the device never called back";

    struct Counts
    {
        juce::int64 callbacks = 0, cycles = 0, xruns = 0;
    };

    // Read within one cycle of the server: a test thread that a loaded machine preempts
    // between two reads would otherwise see any number of cycles pass between them.
    const auto readCounts = [&]
    {
        Counts c;

        for (;;)
        {
            c.cycles = server.getCycles();
            c.callbacks = dm.getCallbackCount();
            c.xruns = server.getXruns();

            if (server.getCycles() == c.cycles)
                return c;
        }
    };

    constexpr juce::int64 cyclesToCount = 200;
    // In one cycle the two clients run one after the other: each reading can find one of
    // them a cycle ahead.
    constexpr juce::int64 readingSkew = 2;
    const auto first = readCounts();
    ASSERT_TRUE (pumpUntil ([&] { return server.getCycles() >= first.cycles + cyclesToCount; }));

    // A client that the machine kept waiting runs the cycles it was late for as soon as it
    // gets its turn, and the notice of a late cycle comes after it: the counts agree once
    // both have caught up, which a callback that skips or doubles blocks never does.
    Counts last;
    const auto agreed = pumpUntil (
        [&]
        {
            last = readCounts();
            return std::abs ((last.callbacks - first.callbacks) - (last.cycles - first.cycles))
                   <= last.xruns - first.xruns + readingSkew;
        });
    EXPECT_TRUE (agreed) << last.callbacks - first.callbacks << " callbacks in " << last.cycles - first.cycles
                         << " cycles, " << last.xruns - first.xruns << " of them late";

    auto edit = Edit::createEmpty (*engine);
    auto* master = edit->insertNewAudioTrack();
    auto* tone = addToneTrack (*edit, 440.0f, -6.0f);
    tone->getOutput().setOutputToTrack (master);
    LevelMeasurer::Client meter;
    master->getLevelMeterPlugin()->measurer.addClient (meter);

    edit->getTransport().play();
    EXPECT_TRUE (pumpUntil ([&] { return meter.getAudioLevel (0) > -12.0f; }));
    EXPECT_GT (edit->getTransport().getPosition(), 0.0);

    edit->getTransport().stop();
    master->getLevelMeterPlugin()->measurer.removeClient (meter);
    edit.reset();
    dm.closeDevices();
}
