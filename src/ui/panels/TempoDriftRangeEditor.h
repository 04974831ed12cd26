#pragma once

#include "core/project/TempoDriftRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class KalvoProject;

/** The small call-out editor of the tempo drift range: a toggle that limits drift
    to a range, a two-thumb slider for its low and high BPM (20 to 300), and
    "Centre on tempo". It reaches the range only through its callbacks, so the
    transport bar and the modulation panel's route menu share it; the project keeps
    the range. A drag changes the range at every step and reports one committed
    change at its end.

    Also builds the one tempo-drift popup menu (buildMenu). Message thread. */
class TempoDriftRangeEditor : public juce::Component
{
public:
    static constexpr int editorWidth = 300, editorHeight = 176;
    static constexpr double sliderMinBpm = 20.0, sliderMaxBpm = 300.0;

    /** Each may be empty. */
    struct Callbacks
    {
        std::function<TempoDriftRange()> getRange;
        /** 0, 0 clears the range. */
        std::function<void (double low, double high)> setRange;
        /** The base tempo a new range centres on. */
        std::function<double()> getTempo;
        /** After a committed change. */
        std::function<void()> onChanged;
    };

    explicit TempoDriftRangeEditor (Callbacks);

    /** Opens a new editor in a call-out over the anchor's screen bounds. */
    static void launch (Callbacks, juce::Component& anchor);

    /** The tempo-drift menu for the project: the range item (it opens the editor over
        the anchor) and "Add drift source" with its four ready-made sources. The
        callback gets true after a source was added, false after the range editor
        committed a change. The project must outlive the menu's actions. */
    static juce::PopupMenu buildMenu (KalvoProject&, juce::Component* anchor, std::function<void (bool)> onChanged);

    /** Callbacks that read and write the project's range and tempo. */
    static Callbacks makeProjectCallbacks (KalvoProject&, std::function<void()> onChanged);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::ToggleButton& getLimitToggle() noexcept { return limitToggle; }
    juce::Slider& getRangeSlider() noexcept { return rangeSlider; }
    juce::TextButton& getCentreButton() noexcept { return centreButton; }
    juce::Label& getLowLabel() noexcept { return lowLabel; }
    juce::Label& getHighLabel() noexcept { return highLabel; }

private:
    void applyRange (bool commit);
    void updateLabels();
    void setSliderRange (TempoDriftRange);
    TempoDriftRange rangeAroundTempo() const;

    Callbacks callbacks;
    juce::Label titleLabel;
    juce::ToggleButton limitToggle { "Limit drift to a range" };
    juce::Slider rangeSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    juce::Label lowLabel, highLabel, helpLabel;
    juce::TextButton centreButton { "Centre on tempo" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoDriftRangeEditor)
};

} // namespace kalvo
