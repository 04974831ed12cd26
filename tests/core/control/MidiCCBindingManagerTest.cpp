/*
 * Feeds controller numbers, values and channels straight into a MidiCCBindingManager and checks
 * which callbacks ran, which bindings are left and what the listener heard. Calls take effect at
 * once, so no device or message loop is involved. Fixture begins with two bindings of controller
 * 7, one for any channel (0) and one for channel 2, whose overlap most of the tests turn on.
 * Recorder notes the applied values by binding name, which tells the two apart.
 */
#include "core/control/MidiCCBindingManager.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using Binding = MidiCCBindingManager::Binding;

/** Counts notifications and keeps what the bindings applied, by display name. */
struct Recorder : public MidiCCBindingManager::Listener
{
    void learnStateChanged (bool learning) override { learnStates.push_back (learning); }
    void bindingsChanged() override { ++changes; }

    std::function<void (float)> applyTo (const juce::String& name)
    {
        // Three decimals are enough to see the scaling by 127: 64 gives 0.504. The callback keeps
        // a pointer to this recorder and must not run after it is gone.
        return [this, name] (float v) { applied.add (name + "=" + juce::String (v, 3)); };
    }

    std::vector<bool> learnStates;
    int changes = 0;
    juce::StringArray applied;
};

// Target id and display name are the same, so a test can remove a binding by the name that it
// reads in boundList().
Binding makeBinding (int cc, int channel, const juce::String& name, std::function<void (float)> apply = {})
{
    Binding b;
    b.ccNumber = cc;
    b.channel = channel;
    b.targetType = "macro_knob";
    b.targetId = name;
    b.displayName = name;
    b.apply = std::move (apply);
    return b;
}

struct Fixture
{
    Fixture()
    {
        manager.addListener (&recorder);
        // Pushed straight into the list instead of learnt, so the recorder still counts no change
        // when a test begins.
        manager.getBindings().push_back (makeBinding (7, 0, "any", recorder.applyTo ("any")));
        manager.getBindings().push_back (makeBinding (7, 2, "two", recorder.applyTo ("two")));
    }

    juce::String boundList() const
    {
        juce::StringArray parts;

        for (const auto& b : manager.getBindings())
            parts.add (juce::String (b.ccNumber) + "/" + juce::String (b.channel) + " " + b.displayName);

        return parts.joinIntoString (",");
    }

    MidiCCBindingManager manager;
    Recorder recorder;
};

TEST (MidiCCBindingManager, ControllersDriveEveryBindingOfTheirNumberAndChannel)
{
    struct Case
    {
        int cc, value, channel;
        bool consumed;
        const char* applied;
    };

    // Channel 2 matches both bindings, in list order; channel 3 matches only the one for any
    // channel. Controller 8 has no binding, so it is not consumed and stays free for others.
    const Case cases[] = {
        { 7, 127, 2, true, "any=1.000,two=1.000" },
        { 7, 0, 3, true, "any=0.000" },
        { 8, 64, 2, false, "" },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case keeps the applied values of one out of the next.
        Fixture f;
        EXPECT_EQ (f.manager.handleControllerMessage (c.cc, c.value, c.channel), c.consumed);
        EXPECT_EQ (f.recorder.applied.joinIntoString (","), juce::String (c.applied));
    }
}

TEST (MidiCCBindingManager, LearningReplacesBindingsOnThatChannelAndAppliesAtOnce)
{
    Fixture f;
    // The -1 and 0 are placeholders: the first controller to arrive fills in both, here 7 and
    // channel 2.
    f.manager.startLearn (makeBinding (-1, 0, "learnt", f.recorder.applyTo ("learnt")));
    EXPECT_TRUE (f.manager.isLearning());

    EXPECT_TRUE (f.manager.handleControllerMessage (7, 64, 2));
    EXPECT_FALSE (f.manager.isLearning());
    EXPECT_EQ (f.boundList(), "7/2 learnt"); // both the any-channel and the channel-2 binding went
    EXPECT_EQ (f.recorder.applied.joinIntoString (","), "learnt=0.504");
    EXPECT_EQ (f.recorder.learnStates, (std::vector<bool> { true, false }));
    // Two bindings went and one came, yet the listener is told once.
    EXPECT_EQ (f.recorder.changes, 1);
}

TEST (MidiCCBindingManager, LearningOnAnotherChannelKeepsTheOthers)
{
    Fixture f;
    // The any-channel binding overlaps channel 3 too; without it nothing stands in the way of the
    // learnt one.
    f.manager.getBindings().erase (f.manager.getBindings().begin()); // only 7 on channel 2 is left
    f.manager.startLearn (makeBinding (-1, 0, "learnt"));
    f.manager.handleControllerMessage (7, 10, 3);
    EXPECT_EQ (f.boundList(), "7/2 two,7/3 learnt");
}

TEST (MidiCCBindingManager, CancelledLearnBindsNothing)
{
    Fixture f;
    f.manager.startLearn (makeBinding (-1, 0, "learnt"));
    f.manager.cancelLearn();
    // Controller 9 has no binding, so only a learn still open could have consumed it.
    EXPECT_FALSE (f.manager.handleControllerMessage (9, 10, 1));
    EXPECT_EQ (f.boundList(), "7/0 any,7/2 two");
}

TEST (MidiCCBindingManager, RemovalsNotifyOnlyWhenTheyMayHaveChangedSomething)
{
    Fixture f;
    // Two bindings have the indices 0 and 1, so 2 is just past the end. Both calls are ignored
    // without a notification.
    f.manager.removeBinding (2);
    f.manager.removeBinding (-1);
    EXPECT_EQ (f.recorder.changes, 0);

    f.manager.removeBinding (0);
    EXPECT_EQ (f.boundList(), "7/2 two");
    // Removal by target notifies even when it matches nothing: this is the second change, after
    // that of removeBinding (0).
    f.manager.removeBindingsForTarget ("macro_knob", "nothing");
    EXPECT_EQ (f.recorder.changes, 2);
    f.manager.removeBindingsForTarget ("macro_knob", "two");
    EXPECT_TRUE (f.manager.getBindings().empty());
}

TEST (MidiCCBindingManager, BindingsSaveAndLoadWithoutTheirCallbacks)
{
    Fixture f;
    const auto saved = f.manager.toValueTree();
    EXPECT_TRUE (saved.hasType ("MidiCCBindings"));
    ASSERT_EQ (saved.getNumChildren(), 2);
    // Child 1 is the channel-2 binding; the children keep the order of the list.
    EXPECT_EQ ((int) saved.getChild (1)["channel"], 2);
    EXPECT_EQ (saved.getChild (1)["targetType"].toString(), "macro_knob");

    MidiCCBindingManager loaded;
    Recorder recorder;
    loaded.addListener (&recorder);
    loaded.fromValueTree (saved);
    EXPECT_EQ (recorder.changes, 1);
    ASSERT_EQ (loaded.getBindings().size(), 2u);
    EXPECT_EQ (loaded.getBindings()[1].displayName, "two");

    // Loaded bindings still take their controllers before callbacks are attached again.
    EXPECT_TRUE (loaded.handleControllerMessage (7, 100, 2));

    // Copies of a ValueTree share their data, so removing the property from a plain copy would
    // change saved as well.
    auto damaged = saved.createCopy();
    damaged.getChild (0).removeProperty ("ccNumber", nullptr);
    loaded.fromValueTree (damaged);
    // A binding without its number is kept and falls back to -1 instead of being dropped.
    EXPECT_EQ (loaded.getBindings()[0].ccNumber, -1);

    // A tree of another type still empties the list. Of the three loads, two were reported to the
    // listener.
    loaded.fromValueTree (juce::ValueTree ("SomethingElse"));
    EXPECT_TRUE (loaded.getBindings().empty());
    EXPECT_EQ (recorder.changes, 2);
}

} // namespace
} // namespace kalvo
