#include "support/EngineTestHelpers.h"
#include "engine/plugins/LevelMeterPlugin.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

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
    // server skipped one of the two clients (a late client) as often.
    CycleCounter server;
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (waitFor ([&] { return server.getCycles() > 0 && dm.getCallbackCount() > 0; }));
    constexpr juce::int64 cyclesToCount = 200;
    const auto firstCallbacks = dm.getCallbackCount();
    const auto firstCycles = server.getCycles();
    const auto firstXruns = server.getXruns();
    ASSERT_TRUE (waitFor ([&] { return server.getCycles() >= firstCycles + cyclesToCount; }));
    const auto callbacks = dm.getCallbackCount() - firstCallbacks;
    const auto cycles = server.getCycles() - firstCycles;
    const auto lateCycles = server.getXruns() - firstXruns;
    // The counts are read a moment apart, each of them once a cycle.
    constexpr juce::int64 readingSkew = 2;
    EXPECT_LE (std::abs (callbacks - cycles), lateCycles + readingSkew)
        << callbacks << " callbacks in " << cycles << " cycles, " << lateCycles << " of them late";

    auto edit = Edit::createEmpty (*engine);
    auto* master = edit->insertNewAudioTrack();
    auto* tone = addToneTrack (*edit, 440.0f, -6.0f);
    tone->getOutput().setOutputToTrack (master);
    LevelMeasurer::Client meter;
    master->getLevelMeterPlugin()->measurer.addClient (meter);

    edit->getTransport().play();
    EXPECT_TRUE (waitFor ([&] { return meter.getAudioLevel (0) > -12.0f; }));
    EXPECT_GT (edit->getTransport().getPosition(), 0.0);

    edit->getTransport().stop();
    master->getLevelMeterPlugin()->measurer.removeClient (meter);
    edit.reset();
    dm.closeDevices();
}
