#include "MainWindowTestSupport.h"

#include "engine/AudioTrack.h"
#include "ui/panels/ChannelStrip.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** Watches a node's card: when the card leaves the canvas (the last step before the
    node and its tracks go), notes whether a mixer strip still showed the node's track. */
struct StripAtCardRemoval : private juce::ComponentListener
{
    StripAtCardRemoval (juce::Component& card, const MixerPanel& m, const engine::AudioTrack* t)
        : mixer (m), track (t), watched (&card)
    {
        card.addComponentListener (this);
    }

    ~StripAtCardRemoval() override
    {
        if (watched != nullptr)
            watched->removeComponentListener (this);
    }

    bool cardWent = false, stripShowedTrack = false;

private:
    void componentBeingDeleted (juce::Component& card) override
    {
        cardWent = true;
        // Pointers compared only: the track is still the edit's at this point.
        for (const auto& strip : mixer.getStrips())
            stripShowedTrack = stripShowedTrack || strip->getTrack() == track;
        card.removeComponentListener (this);
    }

    const MixerPanel& mixer;
    const engine::AudioTrack* track;
    juce::Component::SafePointer<juce::Component> watched;
};

class CanvasGraphMainWindowTest : public MainWindowTest
{
public:
    MixerPanel& mixerPanel() { return main->getSidePanels().getMixer(); }

    /** A synth on the Mixer with its strip shown. */
    CompositionNode* synthWithItsStrip()
    {
        auto* synth = add (900);
        EXPECT_NE (synth, nullptr);
        if (! main->getSidePanels().isMixerPanelShown())
        {
            EXPECT_TRUE (main->getCommands().runCommand ("toggleMixer"));
        }
        main->getSidePanels().refreshMixer();
        EXPECT_FALSE (mixerPanel().getStrips().empty());
        return synth;
    }

    juce::TemporaryFile saved { ".klv" };
};
} // namespace

// A strip holds its track and plug-ins: the mixer lets go of every strip before
// any operation takes tracks away or makes them anew, and shows them again after.
TEST_F (CanvasGraphMainWindowTest, NoStripShowsATrackThatIsGoing)
{
    const struct
    {
        const char* name;
        std::function<void (CanvasGraphMainWindowTest&, CompositionNode& synth)> run;
    } cases[] = {
        { "delete", [] (CanvasGraphMainWindowTest& t, CompositionNode& synth)
          { t.main->getNodeDeletion().deleteNode (&synth); } },
        { "replace", [] (CanvasGraphMainWindowTest& t, CompositionNode& synth)
          { ASSERT_TRUE (t.main->getNodeReplacement().replaceNode (&synth, 5902, {})); } },
        { "new project",
          [] (CanvasGraphMainWindowTest& t, CompositionNode&)
          {
              t.main->getUndo().getHistory().markSaved(); // no question first
              t.main->getProjectFiles().newProject();
          } },
        { "load",
          [] (CanvasGraphMainWindowTest& t, CompositionNode&)
          {
              ASSERT_TRUE (t.main->getProjectFiles().saveProjectAs (t.saved.getFile()));
              ASSERT_TRUE (t.main->getProjectFiles().loadProject (t.saved.getFile()));
          } },
        { "undo and redo",
          [] (CanvasGraphMainWindowTest& t, CompositionNode&)
          {
              ASSERT_NE (t.add (NodeCatalogue::pattern), nullptr);
              t.main->getUndo().undo();
              t.main->getUndo().redo();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* synth = synthWithItsStrip();
        ASSERT_NE (synth, nullptr);
        ASSERT_NE (project().getEdit(), nullptr);

        auto* plugin = synth->asPluginNode();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (plugin->getTrack(), nullptr);
        auto* card = canvas().findNodeComponent (synth);
        ASSERT_NE (card, nullptr);

        {
            StripAtCardRemoval probe (*card, mixerPanel(), plugin->getTrack());
            c.run (*this, *synth);
            EXPECT_TRUE (probe.cardWent) << "the synth's card went";
            EXPECT_FALSE (probe.stripShowedTrack) << "a strip still showed the synth's track as it went";
        }

        flushMessages();
        main->getSidePanels().refreshMixer();
        for (const auto& strip : mixerPanel().getStrips())
        {
            const auto tracks = project().getEdit()->getAudioTracks();
            EXPECT_TRUE (tracks.contains (strip->getTrack())) << "the strips are the project's tracks again";
        }
    }
}
