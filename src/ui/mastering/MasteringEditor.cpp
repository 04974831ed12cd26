/*
 * Forwards component callbacks and the owner's calls to the Impl, which holds the widgets and view
 * state; calls that change the deck's content set view.rebuildRequested, and the next updateFrame
 * rebuilds it.
 */
#include "ui/mastering/MasteringEditor.h"

#include "mastering/MasteringController.h"
#include "ui/mastering/MasteringEditorImpl.h"

namespace kalvo::mastering
{

MasteringEditor::MasteringEditor (MasteringController& controller) : impl (std::make_unique<Impl> (*this, controller))
{
}

MasteringEditor::~MasteringEditor()
{
    // Analysis is switched off first, while impl and the controller reference it holds still
    // exist.
    impl->controller.setAnalysisActive (false);
    impl.reset();
}

void MasteringEditor::setAutomationGestureCallback (std::function<void (juce::Slider&, const juce::String&)> hook)
{
    impl->sliderHook = std::move (hook);
    impl->trimSlider.getProperties().set ("masteringParameterId", "inputGainDb");
    // The trim is a fixed slider, not a deck row, so it is handed over here; the rebuild lets new
    // deck rows meet the hook.
    if (impl->sliderHook)
        impl->sliderHook (impl->trimSlider, "inputGainDb");
    impl->view.rebuildRequested = true;
}

void MasteringEditor::setActive (bool open)
{
    auto& v = impl->view;
    v.editorOpen = open;

    if (open)
    {
        v.selectedTab = EditorView::chainTab;
        v.inspectingProposal = false;
    }
    else
    {
        impl->endAutomationGestures();
        impl->controller.setPreviewMode (liveMix);
    }

    v.rebuildRequested = true;
    impl->layout();
}

void MasteringEditor::updateFrame() { impl->update(); }

void MasteringEditor::visibilityChanged()
{
    // Hiding can cut a drag short with no mouse up, so open gestures are ended here.
    if (! isShowing())
        impl->endAutomationGestures();
    impl->updateAnalysis();
}

void MasteringEditor::lookAndFeelChanged()
{
    impl->trimSlider.setColour (juce::Slider::textBoxTextColourId, findColour (juce::Label::textColourId));
    impl->deck.lookAndFeelChanged();
    repaint();
}

void MasteringEditor::paint (juce::Graphics& g) { impl->paint (g); }

void MasteringEditor::resized() { impl->layout(); }

} // namespace kalvo::mastering
