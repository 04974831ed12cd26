/*
 * Checks that nodes tied to the outside world, such as OSC, MIDI and audio inputs, still do their
 * job after a project is opened, undone and redone. Each case pairs a function that builds a small
 * graph with one that tests it by its effect: sound rendered, a datagram received or a MIDI
 * message sent. The test builds the graph, saves it and opens it in a fresh project, then restores
 * two snapshots in turn and runs the same check after each step. All of this happens on one rig,
 * whose devices and OSC service stay in place while projects come and go.
 */
#include "support/FakeAudioDevice.h"
#include "support/InputToneRender.h"
#include "support/FakeMidiDevices.h"
#include "support/MessageLoopWaits.h"
#include "support/OscPeers.h"
#include "support/ProjectTestHelpers.h"

#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/OscInputNode.h"
#include "composition/io/OscOutputNode.h"
#include "composition/plugins/MixerNode.h"
#include "core/control/OscService.h"
#include "core/host/KalvoEngine.h"
#include "ui/window/ProjectRestore.h"

#include <juce_osc/juce_osc.h>

#include <gtest/gtest.h>

#include <cstring>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

/** A project on a sound card with four inputs (stereo wave inputs "In 1 + In 2" and
    "In 3 + In 4"), a fake MIDI output "out-a" and an OSC service on the loopback
    that receives on one free port and sends to a socket of the test's own. The
    service is attached once, as the window attaches it at start-up. */
struct IoRig
{
    IoRig()
    {
        devices.addOutput ("out-a");

        test::FakeDeviceSettings card;
        card.numInputs = 4;
        card.runsCallbacks = false;
        // The project was built on the old engine, so it has to go before that engine is replaced.
        p.project.reset();
        p.engine = engine::test::makeTestEngine (
            std::make_unique<test::FakeDeviceBehaviour> (std::vector<test::FakeDeviceSettings> { card }));
        p.engine->getDeviceManager().initialise (nullptr, card.numInputs, 2);
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);

        // Port 0 lets the system pick a free one; the real number is read back below and given to
        // the service as its target.
        EXPECT_TRUE (peer.bindToPort (0, "127.0.0.1"));
        service.setReceivePort (test::findFreeUdpPort());
        service.setSendHost ("127.0.0.1");
        service.setSendPort (peer.getBoundPort());
        service.setEnabled (true);
        freshProject();
    }

    ~IoRig()
    {
        // The project goes while the service it was given and the MIDI devices its nodes hold are
        // still alive.
        p.project.reset();
        service.setEnabled (false);
    }

    KalvoProject& project() { return *p.project; }

    void freshProject()
    {
        // The old project is destroyed before the new one is built, so the two never share the
        // engine and the service.
        p.project.reset();
        p.project = std::make_unique<KalvoProject> (*p.engine, ManualClockProject::makeOptions (p.nowMs));
        p.project->setOscService (&service);
    }

    /** Saved, then opened in a fresh project as the window opens a file. */
    void saveAndOpen()
    {
        juce::TemporaryFile file (".klv");
        juce::String reason;
        ASSERT_TRUE (project().saveToFile (file.getFile(), &reason)) << reason;
        // From here on the file is the only source: nothing the old project held in memory can
        // help the nodes work.
        freshProject();
        ASSERT_TRUE (project().loadFromFile (file.getFile(), &reason)) << reason;
        // The load alone is not the whole opening; this call completes it, and the checks run on
        // the result.
        project().reconnectNodesAfterLoad();
    }

    /** One snapshot as the window takes it after an action. */
    juce::ValueTree snapshot() { return project().saveToStateWithEdit(); }

    void restore (const juce::ValueTree& tree)
    {
        juce::String failure;
        // A fatal failure leaves only this function, which is why the test asks for fatal failures
        // after calling it.
        ASSERT_TRUE (replaceProjectContents (project(), tree, failure)) << failure;
    }

    template <typename Node>
    Node* first()
    {
        // Returns the first match in the project's node order. The checks look their node up anew
        // each time, as a pointer from before a restore may no longer be valid.
        for (const auto& node : project().getNodes())
            if (auto* found = kindCast<Node> (node.get()))
                return found;

        return nullptr;
    }

    void playFor (int ms)
    {
        // Moves the clock in single steps, so 50 means fifty advances of 1 ms and not one jump.
        for (int i = 0; i < ms; ++i)
            p.advanceMs (1);
    }

    test::FakeMidiDevices devices; // before the project: its nodes hold devices of it
    OscService service; // outlives the projects, as the window's does
    juce::DatagramSocket peer;
    ManualClockProject p;
};

// What each node kind must do in a project that was opened, undone or redone.
void oscInputIsHeard (IoRig& rig)
{
    auto* input = rig.first<OscInputNode>();
    ASSERT_NE (input, nullptr);
    // A check runs several times on one rig, so arrival is measured as a rise above this count,
    // not as a count above zero.
    const auto before = input->getActivityCount();
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", rig.service.getReceivePort()));
    auto sent = false, arrived = false;

    // The note arrives on the socket while the project plays.
    const auto audio =
        test::renderProject (rig.p, 1.0,
                             [&] (double seconds)
                             {
                                 // Sends once, at the first call from 0.2 s on. Waiting inside the
                                 // callback holds the render back until the note has arrived, so
                                 // real network delay does not shift it in the audio.
                                 if (seconds < 0.2 || sent)
                                     return;

                                 sent = true;
                                 sender.send ("/note", 60, 1.0f);
                                 arrived = test::pumpUntil ([&] { return input->getActivityCount() > before; });
                             });
    ASSERT_TRUE (arrived) << "the OSC input never took the note";
    // Silence before the note shows that the sound measured after 0.3 s was caused by it.
    EXPECT_LT (test::peakBetween (audio, 0.0, 0.19), 1.0e-4f);
    EXPECT_GT (test::peakBetween (audio, 0.3, 1.0), 0.01f);
}

void oscOutputSends (IoRig& rig)
{
    ASSERT_NE (rig.first<OscOutputNode>(), nullptr);
    char buffer[512];

    // Empties the socket of what earlier checks left, without waiting: a timeout of 0 ends the
    // loop as soon as nothing is queued.
    while (rig.peer.waitUntilReady (true, 0) == 1 && rig.peer.read (buffer, sizeof (buffer), false) > 0)
    {
    }

    // The service sends from its own thread, so the note-off of the check before
    // can still arrive after the drain; every note-on queued before it was read.
    rig.project().startPlayback();
    rig.playFor (100);
    const auto noteArrived = test::pumpUntil (
        [&]
        {
            // OSC ends an address with a zero and pads it to a multiple of four bytes, so "/note"
            // takes 8. A longer packet has something after the address, and the comparison stops
            // at the zero, so only this exact address matches.
            while (rig.peer.waitUntilReady (true, 0) == 1)
                if (rig.peer.read (buffer, sizeof (buffer), false) > 8 && std::strcmp (buffer, "/note") == 0)
                    return true;
            return false;
        });
    rig.project().stopPlayback();
    EXPECT_TRUE (noteArrived) << "no /note message arrived";
}

void ccOutputSends (IoRig& rig)
{
    ASSERT_NE (rig.first<MidiCCOutNode>(), nullptr);
    rig.project().startPlayback();
    // Cleared after the start, so that the value has to be sent while the project plays.
    rig.devices.clearSent();
    rig.playFor (50);
    rig.project().stopPlayback();
    // Channel 2, controller 74, value 99, as the case sets them when it builds the node.
    EXPECT_TRUE (rig.devices.describeSentTo ("out-a").contains ("cc 2 74 99"))
        << rig.devices.describeSentTo ("out-a").joinIntoString (",");
}

void audioInputIsHeard (IoRig& rig, const juce::String& device, bool mono)
{
    auto* input = rig.first<AudioInputNode>();
    ASSERT_NE (input, nullptr);
    ASSERT_NE (input->getTrack(), nullptr);
    EXPECT_EQ (input->inputDevice, device);

    auto tracksOfInput = 0;
    for (auto* track : rig.project().getEdit()->getAudioTracks())
        tracksOfInput += track->getName() == input->name ? 1 : 0;
    EXPECT_EQ (tracksOfInput, 1) << "an opened edit's track of the input is used again";

    // The tone is on the left input only, which tells the two modes apart. With a left peak of
    // 0.3, mono needs a right one of 0.29 to 0.31, while stereo allows at most 0.01.
    const auto [left, right] = test::renderToneOnTheLeftInput (rig.project(), *rig.p.engine);
    rig.project().getEdit()->getTransport().stop (false, false, true);
    EXPECT_GT (left, 0.1f);
    EXPECT_NEAR (right, mono ? left : 0.0f, 0.01f);
}

std::function<void (IoRig&)> audioInputIntoAMixer (const char* savedDevice, bool mono)
{
    // Captures by value, as the function runs long after this call has returned. The name is kept
    // as a pointer, so it has to be a string literal or otherwise outlive the cases.
    return [=] (IoRig& rig)
    {
        auto& project = rig.project();
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto* input = dynamic_cast<AudioInputNode*> (project.addNode (std::make_unique<AudioInputNode>()));
        input->inputDevice = savedDevice;
        input->monoInput = mono;
        project.connectNodes (input, 0, mixer, 0);
    };
}

struct IoCase
{
    const char* name;
    std::function<void (IoRig&)> build;
    // Has to be repeatable: it runs three times on the same rig, so it may not count on a first
    // run or leave playback going.
    std::function<void (IoRig&)> check;
};

const IoCase ioCases[] = {
    { "OSC Input into a synth",
      [] (IoRig& rig)
      {
          auto& project = rig.project();
          auto* mixer = project.addNode (std::make_unique<MixerNode>());
          auto* input = project.addNode (std::make_unique<OscInputNode>());
          auto* synth = test::loadPlainQuadrel (project);
          ASSERT_NE (synth, nullptr);
          project.connectNodes (input, 0, synth, 0);
          project.connectNodes (synth, 0, mixer, 0);
      },
      oscInputIsHeard },
    { "Pattern into an OSC Output",
      [] (IoRig& rig)
      {
          auto& project = rig.project();
          auto* pattern = project.addNode (test::makePattern ({ 0.0 }, 64));
          auto* output = project.addNode (std::make_unique<OscOutputNode>());
          project.connectNodes (pattern, 0, output, 0);
      },
      oscOutputSends },
    { "MIDI CC Out into a MIDI output",
      [] (IoRig& rig)
      {
          auto& project = rig.project();
          auto* cc = dynamic_cast<MidiCCOutNode*> (project.addNode (std::make_unique<MidiCCOutNode>()));
          cc->setCCNumber (74);
          cc->setChannel (2);
          cc->setValue (99.0f);
          auto* out = dynamic_cast<MidiOutputNode*> (project.addNode (std::make_unique<MidiOutputNode>()));
          out->setDeviceIdentifier ("out-a");
          // With 0 here the message keeps the channel set on the CC node: the check expects
          // channel 2.
          out->setMidiChannel (0);
          project.connectNodes (cc, 0, out, 0);
      },
      ccOutputSends },
    // Saved under the name its channels give it, which no device has now.
    { "mono Audio Input of a renamed device", audioInputIntoAMixer ("In 1 + 2", true),
      [] (IoRig& rig) { audioInputIsHeard (rig, "In 1 + In 2", true); } },
    { "stereo Audio Input", audioInputIntoAMixer ("In 1 + In 2", false),
      [] (IoRig& rig) { audioInputIsHeard (rig, "In 1 + In 2", false); } },
};

class ProjectRestoreIoNodes : public ::testing::TestWithParam<IoCase>
{
};

TEST_P (ProjectRestoreIoNodes, DoTheirJobInAnOpenedProjectAndAfterUndoAndRedo)
{
    IoRig rig;
    GetParam().build (rig);
    // An assertion in a build function leaves only that function, so the test has to stop itself
    // here.
    ASSERT_FALSE (::testing::Test::HasFatalFailure());
    rig.saveAndOpen();
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    {
        SCOPED_TRACE ("opened");
        GetParam().check (rig);
    }

    // An unrelated edit, undone and redone.
    const auto before = rig.snapshot();
    // Makes the two snapshots differ by one node that has nothing to do with the case, so
    // restoring must leave the nodes under test working although the edit was elsewhere.
    rig.project().addNode (test::makePattern ({ 2.0 }, 48));
    const auto after = rig.snapshot();

    // The order is that of a user's steps: first the state without the extra pattern, then the one
    // with it, both restored into the same project.
    for (const auto& [step, tree] : { std::pair { "undone", before }, std::pair { "redone", after } })
    {
        SCOPED_TRACE (step);
        rig.restore (tree);
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
        GetParam().check (rig);
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, ProjectRestoreIoNodes, ::testing::ValuesIn (ioCases),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so the rest is dropped: "stereo Audio Input" becomes
                              // "stereoAudioInput". The case names must still differ after that.
                              auto name = juce::String (info.param.name)
                                              .retainCharacters (
                                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                              return name.toStdString();
                          });

} // namespace
} // namespace kalvo
