/*
 * Checks an edit as a saved document and as a routing graph. Edits are built in memory, written to
 * XML and loaded into a second edit, or damaged documents are fed to the loader, which answers
 * with null and an error text. The remaining tests change tracks in place and check the routing,
 * the rendered sound or the stored name.
 */
#include "support/ChildProcessHelpers.h"
#include "support/EngineTestHelpers.h"
#include "support/HostileXml.h"

#include "engine/plugins/AuxSendPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

TEST (Edit, StateRoundTripKeepsTracksPluginsParametersAndRouting)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* a = addToneTrack (*edit, 220.0f, -3.0f);
    a->setName ("Lead");
    a->setMute (true);
    auto* b = edit->insertNewAudioTrack();
    b->setName ("Bus");
    // Routes the first track into the second one, so the saved routing has to refer to another
    // track and find it again on load.
    a->getOutput().setOutputToTrack (b);
    b->getOutput().setOutputToDeviceID ("waveout_2");
    b->getVolumePlugin()->setVolumeDb (-12.0f);
    auto send = edit->getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
    dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (1);
    b->pluginList.insertPlugin (send, 0);
    edit->tempoSequence.insertTempo (8.0, 90.0);

    juce::String error;
    auto loaded = Edit::createFromXml (*engine, edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;

    auto tracks = loaded->getAudioTracks();
    ASSERT_EQ (tracks.size(), 2);
    EXPECT_EQ (tracks[0]->getName(), "Lead");
    EXPECT_TRUE (tracks[0]->isMuted());
    // Compared with the loaded edit's own second track: the destination must be resolved among the
    // new objects, not merely be set.
    EXPECT_EQ (tracks[0]->getOutput().getDestinationTrack(), tracks[1]);
    EXPECT_EQ (tracks[1]->getOutput().getDeviceID(), "waveout_2");
    EXPECT_NEAR (tracks[1]->getVolumePlugin()->getVolumeDb(), -12.0f, 1.0e-4f);
    EXPECT_EQ (tracks[1]->pluginList.findFirstPluginOfType<AuxSendPlugin>()->getBusNumber(), 1);

    auto* tone = tracks[0]->pluginList.findFirstPluginOfType<ToneGeneratorPlugin>();
    ASSERT_NE (tone, nullptr);
    EXPECT_FLOAT_EQ (tone->getAutomatableParameterByID ("frequency")->getCurrentValue(), 220.0f);
    EXPECT_FLOAT_EQ (tone->getAutomatableParameterByID ("level")->getCurrentValue(), -3.0f);
    EXPECT_EQ (tracks[0]->pluginList.size(), 3);
    // The first 8 beats last 4 s at the default tempo, and the 2 beats after the change at beat 8
    // run at 90 bpm: 4 + 2 * 60 / 90, about 5.33 s.
    EXPECT_DOUBLE_EQ (loaded->tempoSequence.beatsToTime (10.0), 4.0 + 2.0 * 60.0 / 90.0);

    // New items never reuse the ids of loaded ones.
    EXPECT_GT (loaded->createNewItemID().value, tracks[1]->itemID.value);
}

TEST (Edit, CorruptOrForeignXmlGivesAnErrorText)
{
    auto engine = makeTestEngine();
    juce::String error;

    for (auto text : { "<EDIT><TRACK", "<SONG/>", "" })
    {
        EXPECT_EQ (Edit::createFromXml (*engine, text, error), nullptr) << text;
        EXPECT_NE (error, "");
    }

    // An unknown plug-in type loads as a track without that plug-in; its state is kept.
    auto loaded = Edit::createFromXml (
        *engine, "<EDIT><TRACK name=\"x\"><PLUGIN type=\"nosuch\" a=\"1\"/></TRACK></EDIT>", error);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getAudioTracks()[0]->pluginList.size(), 0);
    EXPECT_TRUE (loaded->toXmlString().contains ("nosuch"));
}

TEST (Edit, AnEditFileTheXmlParserCannotSafelyReadIsRefusedWithItsReason)
{
    auto engine = makeTestEngine();

    for (const auto& document : kalvo::test::hostileXmlDocuments ("EDIT"))
    {
        SCOPED_TRACE (document.name);
        juce::TemporaryFile temp (".xml");
        ASSERT_TRUE (temp.getFile().replaceWithText (document.text));

        auto error = std::make_shared<juce::String>();
        // Starts as true, so a load that never stores its result cannot pass for a refusal. Both
        // results are shared with the closure by value, which keeps them alive for as long as the
        // closure exists.
        auto loaded = std::make_shared<bool> (true);
        ASSERT_TRUE (kalvo::test::returnsWithin (kalvo::test::childProcessWaitMs,
                                                 [&engine = *engine, file = temp.getFile(), error, loaded]
                                                 { *loaded = Edit::loadFromFile (engine, file, *error) != nullptr; }));
        EXPECT_FALSE (*loaded);
        EXPECT_TRUE (error->contains (document.reason)) << *error;
    }
}

TEST (Edit, DeletingATrackReroutesWhatFedIt)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* a = addToneTrack (*edit);
    auto* b = edit->insertNewAudioTrack();
    a->getOutput().setOutputToTrack (b);
    edit->deleteTrack (b);

    EXPECT_EQ (edit->getNumAudioTracks(), 1);
    EXPECT_EQ (a->getOutput().getDestinationType(), TrackOutput::Destination::master);
    // The destination type alone would not show that sound arrives; a near full-scale peak in the
    // mix shows the rerouted track is really heard.
    auto out = renderEdit (*edit, 0.02);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.99f);
}

TEST (Edit, TrackNamesAreCutTo64Characters)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* t = edit->insertNewAudioTrack();
    t->setName (juce::String::repeatedString ("x", 70));
    EXPECT_EQ (t->getName().length(), 64);
}
