#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/widgets/EditorToolbar.h"

#include <functional>
#include <random>

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class TapewalkPlugin;

/** What the editors of the sample sources (Waveform, Slicer, Granular) share: the
    file types they take, the wave library menu, the hold-to-record button and the
    Tapewalk scrubber's controls and take. Message thread. */
namespace samplepanel
{
extern const char* const audioPatterns;

/** One of the six audio extensions, any case. */
bool isAudioFileName (const juce::String& path);
/** The first path that accepted takes, or an empty string. */
juce::String firstAccepted (const juce::StringArray& paths, const std::function<bool (const juce::String&)>& accepted);

/** The library's waves, item id = index + 1, shown at the anchor; 0 when dismissed. */
void showWaveLibraryMenu (juce::Component* anchor, std::function<void (int itemId)> onResult);
/** A library item id drawn uniformly with the generator; 0 for an empty library. */
int randomLibraryItem (std::mt19937&);

void setupRecordButton (juce::TextButton&);
void showRecordingActive (juce::TextButton&, bool active);

/** The scrubber on the node's track, or null. */
TapewalkPlugin* findScrubber (KalvoProject*, const CompositionNode*);
void scrubTo (TapewalkPlugin*, double position, double height, bool down);
/** 10..500 ms, 100 by default, writing the scrubber's grain length. */
void setupScrubWindowSlider (juce::Slider&, std::function<TapewalkPlugin*()> scrubber);
void showScrubButtonActive (juce::TextButton&, bool active);
/** The top of a sample panel: the toolbar, then the row of record, "WAV" and (in scrub mode)
    the scrub window slider; narrow: one under the other, else the row right of the toolbar
    (rowWidth wide). The area is what is left, below a 12 px gap. */
void layoutToolbarAndButtons (juce::Rectangle<int>& area, EditorToolbar& toolbar, juce::Component& record,
                              juce::Component& wav, juce::Component* scrubWindow, bool narrow, int rowWidth,
                              int rowHeight);

/** Stops the take and writes it as a 16-bit WAV in the temporary folder; an empty file
    when nothing was recorded or it could not be written. */
juce::File writeScrubTake (TapewalkPlugin&);
} // namespace samplepanel

} // namespace kalvo
