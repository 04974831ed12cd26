/*
 * These tests pin down how dialogs get their size and who deletes them. The scale half sets the
 * process-wide scale, passes launch options through the scaling call and reads back whether the
 * content now sits in a wrapper. The owner half adopts plain components, then a real launched
 * dialog, and watches them through safe pointers, which turn null on deletion. The scale is shared
 * by the whole process, so it has to be put back after each change.
 */
#include "UiTestHelpers.h"

#include "ui/dialogs/DialogOwner.h"
#include "ui/dialogs/DialogScale.h"
#include "ui/dialogs/ScaledDialogContent.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Sets the process-wide scale for one scope and restores the old value on exit, including when an
// ASSERT returns early.
struct ScopedUiScale
{
    explicit ScopedUiScale (float scale) : previous (currentUiScale.load()) { currentUiScale = scale; }
    ~ScopedUiScale() { currentUiScale = previous; }
    float previous;
};

// The options own the new content and delete it with themselves; the anchor is only pointed to and
// has to outlive their use.
void giveContent (juce::DialogWindow::LaunchOptions& options, int width, int height, juce::Component* anchor = nullptr)
{
    auto* content = new juce::Component();
    content->setSize (width, height);
    options.content.setOwned (content);
    options.componentToCentreAround = anchor;
}

// Both bases are needed: the anchor's parent chain holds components, and the launch has to
// recognise one of them as a dialog owner.
struct OwnerComponent : public juce::Component, public DialogOwner
{
};
} // namespace

TEST (DialogScale, ContentIsWrappedOnlyWhenTheScaleIsClearlyNotOne)
{
    struct Case
    {
        float scale;
        bool wrapped;
        int width, height;
    };

    // The height 201 shows that scaled sizes are cut down, not rounded: 201 * 1.5 = 301.5 gives
    // 301 and 201 * 0.75 = 150.75 gives 150. At 1.005 the content stays as it was, at 1.011 it is
    // wrapped.
    const Case cases[] = {
        { 1.0f, false, 300, 201 }, { 1.005f, false, 300, 201 }, { 1.011f, true, 303, 203 },
        { 1.5f, true, 450, 301 },  { 0.75f, true, 225, 150 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        ScopedUiScale scale (c.scale);
        juce::DialogWindow::LaunchOptions options;
        giveContent (options, 300, 201);
        applyUiScaleToDialog (options);

        auto* wrapper = dynamic_cast<ScaledDialogContent*> (options.content.get());
        EXPECT_EQ (wrapper != nullptr, c.wrapped);
        EXPECT_EQ (options.content->getWidth(), c.width);
        EXPECT_EQ (options.content->getHeight(), c.height);

        if (wrapper != nullptr)
        {
            EXPECT_EQ (wrapper->getContent()->getTransform(), juce::AffineTransform::scale (c.scale));
        }
    }
}

TEST (DialogScale, TheScaleComesFromTheAnchorsParentsBeforeTheProcessWideOne)
{
    ScopedUiScale processWide (1.25f);
    juce::Component parent, anchor;
    parent.addChildComponent (anchor);
    // The property sits on the parent, not on the anchor itself, so finding 0.75 proves the walk
    // upwards.
    parent.getProperties().set (uiScaleProperty(), 0.75);

    EXPECT_FLOAT_EQ (findUiScaleFor (&anchor), 0.75f);
    EXPECT_FLOAT_EQ (findUiScaleFor (nullptr), 1.25f);
    EXPECT_EQ (uiScaleProperty().toString(), "kalvoUIScale");

    // Options without content must come through unharmed, with no wrapper made around nothing.
    juce::DialogWindow::LaunchOptions empty;
    empty.componentToCentreAround = &anchor;
    applyUiScaleToDialog (empty);
    EXPECT_EQ (empty.content.get(), nullptr);
}

TEST (DialogOwner, KeepsTheDialogsStillOpenInLaunchOrder)
{
    DialogOwner owner;
    auto* first = new juce::Component ("first");
    auto* second = new juce::Component ("second");
    auto* third = new juce::Component ("third");
    owner.adoptDialog (first);
    owner.adoptDialog (second);
    owner.adoptDialog (nullptr);
    // Deleted behind the owner's back, as when a user closes a dialog; neither this entry nor the
    // null one may remain in the list.
    delete second;

    owner.adoptDialog (third);
    ASSERT_EQ (owner.getOwnedDialogs().size(), 2u);
    EXPECT_EQ (owner.getOwnedDialogs()[0].getComponent(), first);
    EXPECT_EQ (owner.getOwnedDialogs()[1].getComponent(), third);

    juce::Component::SafePointer<juce::Component> watchFirst (first), watchThird (third);
    owner.deleteOwnedDialogs();
    EXPECT_EQ (watchFirst, nullptr);
    EXPECT_EQ (watchThird, nullptr);
}

TEST (DialogOwner, ALaunchedDialogIsAdoptedByTheOwnerAboveItsAnchor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    OwnerComponent owner;
    juce::Component anchor;
    owner.addAndMakeVisible (anchor);

    juce::DialogWindow::LaunchOptions options;
    giveContent (options, 200, 100, &anchor);
    options.dialogTitle = "Test Dialog";
    juce::Component::SafePointer<juce::DialogWindow> dialog (launchDialog (options));
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (owner.getOwnedDialogs().size(), 1u);
    EXPECT_EQ (owner.getOwnedDialogs()[0].getComponent(), dialog.getComponent());

    owner.deleteOwnedDialogs();
    EXPECT_EQ (dialog, nullptr);
}
