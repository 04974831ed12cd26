/*
 * Sends synthetic drags, clicks and wheel events to the waveform display and checks the node's
 * region fields, the zoom and view state, or pixels of a snapshot. Each test loads a file into the
 * node first and then opens the panel on it; loading also sets the length to 4 beats, which ties
 * beats to samples. A drag in the ruler edits the loop, one below it the sample start and end, and
 * both write straight into the node, where the tests read them back.
 */
#include "WaveformPanelFixture.h"

#include "UiTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using WaveformDisplayEdits = WaveformPanelFixture;

/** The first channel of the node's file at a position in beats. */
float sampleAt (const Waveform& w, double beats)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (w.audioFile));
    juce::AudioBuffer<float> one (1, 1);
    // Beats become a sample index by their share of the node's length: beat 2.75 of 4 in a file of
    // 88,200 samples is 60,637.5, cut to 60,637. The two flags read the left channel and skip the
    // right.
    reader->read (&one, 0, 1, (juce::int64) (beats / w.length * (double) reader->lengthInSamples), true, false);
    return one.getSample (0, 0);
}
} // namespace

TEST_F (WaveformDisplayEdits, PressesAndDragsInTheRulerAndBelowSetTheRegions)
{
    loadAndWire (writeOneHit()); // silence after the hit: every position snaps in place
    open();

    struct Case
    {
        const char* what;
        // An end of -1 stands for the end of the audio.
        double sampleStart, sampleEnd, loopStart, loopEnd; // before
        double fromBeat, toBeat;
        bool ruler;
        double expSampleStart, expSampleEnd, expLoopStart, expLoopEnd;
    };

    // Positions snap to quarter beats and a loop keeps at least a quarter beat. So 2.1 starts a
    // one-beat loop at 2.0, while 3.9 is held back to 3.75 with its end at the audio's end. A
    // start dragged from 1.0 to 3.0 stops at 1.75, a quarter before the end at 2.0. Moving a
    // sample edge across a loop edge takes that loop edge along.
    const Case cases[] = {
        { "new loop at 2.1", 0, -1, 0, -1, 2.1, 2.1, true, 0, -1, 2.0, 3.0 },
        { "new loop at 3.9 keeps the minimum", 0, -1, 0, -1, 3.9, 3.9, true, 0, -1, 3.75, -1 },
        { "a set loop ignores a press away from its handles", 0, -1, 1.0, 2.0, 3.0, 3.5, true, 0, -1, 1.0, 2.0 },
        { "loop end to the end stores -1", 0, -1, 1.0, 2.0, 2.0, 3.998, true, 0, -1, 1.0, -1 },
        { "loop start never passes the end", 0, -1, 1.0, 2.0, 1.0, 3.0, true, 0, -1, 1.75, 2.0 },
        { "sample start past the loop start moves it", 0.5, -1, 1.0, 3.0, 0.5, 1.5, false, 1.5, -1, 1.5, 3.0 },
        { "sample end before the loop end pulls it in", 0, 3.5, 1.0, 3.0, 3.5, 2.5, false, 0, 2.5, 1.0, 2.5 },
    };

    for (const auto& c : cases)
    {
        // The cases share one node, so the four fields are set anew to keep an earlier drag from
        // leaking into the next case.
        waveform->sampleStart = c.sampleStart;
        waveform->sampleEnd = c.sampleEnd;
        waveform->loopStart = c.loopStart;
        waveform->loopEnd = c.loopEnd;
        drag (at (c.fromBeat, c.ruler), at (c.toBeat, c.ruler));

        // In beats: 441 samples here, far less than the 0.25 between grid lines, so landing on the
        // wrong line still fails.
        const auto tolerance = 0.02;
        EXPECT_NEAR (waveform->sampleStart, c.expSampleStart, tolerance) << c.what;
        EXPECT_NEAR (waveform->sampleEnd, c.expSampleEnd, tolerance) << c.what;
        EXPECT_NEAR (waveform->loopStart, c.expLoopStart, tolerance) << c.what;
        EXPECT_NEAR (waveform->loopEnd, c.expLoopEnd, tolerance) << c.what;
        // The getters are used because they resolve a stored -1; the raw loopEnd would compare as
        // smaller than loopStart.
        EXPECT_LT (waveform->getLoopStartBeats(), waveform->getLoopEndBeats()) << c.what << ": never an empty loop";
        EXPECT_EQ (display().getDragMode(), WaveformDisplay::DragMode::none);
    }
}

TEST_F (WaveformDisplayEdits, AReleasedLoopHandleLandsOnAZeroCrossing)
{
    loadAndWire (writeSlowSine());
    open();
    waveform->loopStart = 1.0;
    waveform->loopEnd = 2.0;

    drag (at (2.0, true), at (2.63, true)); // 2.75 on the quarter grid, then the crossing nearby
    // One sample is 4 / 88,200 beats, the 2.0 being the file's seconds, so the 1024 samples
    // allowed below come to about 0.046 beats.
    const auto beatPerSample = waveform->length / (2.0 * fileRate);
    EXPECT_NEAR (waveform->loopEnd, 2.75, 1024.0 * beatPerSample);
    // Beat 2.75 lies 137.5 half-periods into the sine, at a trough of -0.5, so a loop end left on
    // the grid would fail here. The limit of 0.01 holds within about two samples of a crossing.
    EXPECT_LT (std::abs (sampleAt (*waveform, waveform->loopEnd)), 0.01f) << "at a crossing of the 0.5 sine";

    // 0.4 rounds to 0.5 on the quarter grid, which is sample 11,025 and already a crossing (25 x
    // 441).
    drag (at (1.0, true), at (0.4, true));
    EXPECT_NEAR (waveform->loopStart, 0.5, 1024.0 * beatPerSample);
    EXPECT_LT (std::abs (sampleAt (*waveform, waveform->loopStart)), 0.01f);
}

TEST_F (WaveformDisplayEdits, ZoomStaysWithinItsLimitsAndTheViewWithinTheAudio)
{
    loadAndWire (writeOneHit());
    waveform->length = 8.0;
    open();
    auto& d = display();
    auto& strip = d.getZoomStrip();

    for (int i = 0; i < 10; ++i)
        strip.getZoomInButton().triggerClick();
    // triggerClick is asynchronous, so the messages have to be pumped. Nine clicks reach only
    // 7.45, so passing 9 proves that the tenth has been handled.
    ASSERT_TRUE (pumpUntil ([&] { return d.getZoom() > 9.0f; }));
    EXPECT_NEAR (d.getZoom(), std::pow (1.25f, 10.0f), 0.01f);

    for (int i = 0; i < 10; ++i)
        strip.getZoomInButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return d.getZoom() >= 32.0f; }));
    EXPECT_FLOAT_EQ (d.getZoom(), 32.0f);

    // The factor multiplies the current zoom: 32 / 16 = 2. Half of the 8 beats is then visible, so
    // the view can start no later than beat 4.
    d.zoomAround (1.0f / 16.0f, d.getFrame().getRight()); // to zoom 2 at the right edge
    EXPECT_FLOAT_EQ (d.getZoom(), 2.0f);
    EXPECT_GE (d.getViewStart(), 0.0);
    EXPECT_LE (d.getViewStart(), 4.0);

    const auto start = d.getViewStart();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    d.mouseWheelMove (mouseEventOn (d, { 50.0f, 50.0f }, { 50.0f, 50.0f }, juce::ModifierKeys()), wheel);
    // The step is a share of the visible span: 4 beats x 0.5 x 0.15 moves the view 0.3 beats
    // towards the start, stopping at 0.
    EXPECT_NEAR (d.getViewStart(), std::max (0.0, start - 4.0 * 0.5 * 0.15), 1.0e-9) << "vertical delta scrolls";

    d.mouseWheelMove (mouseEventOn (d, { 50.0f, 50.0f }, { 50.0f, 50.0f }, juce::ModifierKeys::ctrlModifier), wheel);
    EXPECT_NEAR (d.getZoom(), 2.3f, 1.0e-4f) << "Ctrl+wheel zooms by 1.15";

    d.zoomAround (0.01f, 0.0f);
    EXPECT_FLOAT_EQ (d.getZoom(), 1.0f);
    EXPECT_DOUBLE_EQ (d.getViewStart(), 0.0) << "at zoom 1 the view starts at 0";
}

TEST_F (WaveformDisplayEdits, TheTimerRepaintsOnlyWhenALanePlayheadMoves)
{
    loadAndWire (writeOneHit());
    open();
    auto& d = display();
    // This first tick settles the playheads, so the comparison after the next one starts from a
    // known state.
    d.tick();
    const auto before = d.getLanePlayheads();

    d.tick();
    EXPECT_EQ (d.getLanePlayheads(), before);

    project->startPlayback();
    advanceMs (300);
    // The tick has to come before stopPlayback, while the transport has moved on by 300 ms.
    d.tick();
    project->stopPlayback();
    EXPECT_GT (d.getLanePlayheads()[0], before[0]) << "lane 1 plays";
    EXPECT_DOUBLE_EQ (d.getLanePlayheads()[1], 0.0) << "a disabled lane stays at 0";
}

TEST_F (WaveformDisplayEdits, TheLoopsEdgesCarryTheEditorsMarkersInTheTextColour)
{
    loadAndWire (writeOneHit());
    open();
    waveform->loopStart = 1.0;
    waveform->loopEnd = 3.0;
    auto& d = display();
    // At scale 1 a pixel of the image is a unit of the display's own coordinates, so beatsToX can
    // be used as a pixel column.
    const auto image = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    savePng (image, "waveform-ruler-edge-markers");

    const auto ruler = d.getFrame().withHeight ((float) WaveformDisplay::rulerHeight);
    const auto y = (int) ruler.getCentreY();
    const auto surface = KalvoTheme::surface();
    const auto rulerFill = juce::Colour::fromFloatRGBA (surface.getFloatRed() / 1.3f, surface.getFloatGreen() / 1.3f,
                                                        surface.getFloatBlue() / 1.3f, 1.0f);
    // The colours are stacked in paint order: half-transparent accent over the ruler, then the
    // marker's text colour at 0.7 over that. Swapping the layers would give another expected
    // colour.
    const auto loopFill = rulerFill.overlaidWith (KalvoTheme::accent().withAlpha (0.5f));
    const auto marker = loopFill.overlaidWith (KalvoTheme::text().withAlpha (0.7f));

    const auto near = [&] (int x, juce::Colour expected, const char* what)
    {
        const auto seen = image.getPixelAt (x, y);
        EXPECT_NEAR (seen.getRed(), expected.getRed(), 12) << what << " at x " << x;
        EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 12) << what << " at x " << x;
        EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 12) << what << " at x " << x;
    };

    // Each marker points into the loop, 6 px from its edge to its tip (the pixel holding
    // the point that far in, at half height).
    const auto ls = (float) d.beatsToX (1.0), le = (float) d.beatsToX (3.0);
    // At 2 and 4 px the sample lies within the 6 px marker; the checks at 7 px below lie just
    // beyond its tip and must show the plain loop fill.
    for (const auto distance : { 2.0f, 4.0f })
    {
        near ((int) std::floor (ls + distance), marker, "the start marker");
        near ((int) std::floor (le - distance), marker, "the end marker");
    }
    near ((int) std::floor (ls + 7.0f), loopFill, "past the start marker's tip");
    near ((int) std::floor (le - 7.0f), loopFill, "past the end marker's tip");
}
