/*
 * Drives a MarkovChain with note events through a recorder and checks what comes out and what was
 * learned. Some tests let the chain learn from played notes; others load a handmade transition
 * matrix through its saved-state format, so that the possible outcomes are known in advance. Where
 * an exact pitch is expected, the matrix offers just one successor, which makes the result
 * independent of the random draw.
 */
#include <gtest/gtest.h>

#include "TransformerTestSupport.h"

#include "composition/transformers/MarkovChain.h"

using namespace kalvo;
using namespace kalvo::testing;

namespace
{
// Starts from the state of a blank chain, so the tree type and the remaining properties are what
// loadState reads back, and only the order and the contexts are replaced. The context lengths are
// expected to match the order.
juce::ValueTree matrixState (int order, std::initializer_list<std::pair<std::vector<int>, MarkovChain::Row>> contexts)
{
    MarkovChain blank;
    auto tree = blank.saveState();
    tree.setProperty ("order", order, nullptr);
    // A ValueTree refers to shared data, so children appended to this handle appear in the tree
    // that is returned.
    auto matrix = tree.getChildWithName ("TransitionMatrix");
    for (const auto& [context, row] : contexts)
    {
        juce::StringArray pitches;
        for (int p : context)
            pitches.add (juce::String (p));
        juce::ValueTree c ("Context");
        c.setProperty ("pitches", pitches.joinIntoString (","), nullptr);
        for (const auto& [pitch, count] : row)
        {
            juce::ValueTree t ("T");
            t.setProperty ("p", pitch, nullptr);
            t.setProperty ("c", count, nullptr);
            c.appendChild (t, nullptr);
        }
        matrix.appendChild (c, nullptr);
    }
    return tree;
}

// Samples the chain directly without playing notes. The draws advance its random state, so the
// result depends on the seed and on earlier draws.
double shareOf (int pitch, MarkovChain& chain, int draws)
{
    int hits = 0;
    for (int i = 0; i < draws; ++i)
        hits += chain.sampleNextPitch() == pitch ? 1 : 0;
    return hits / (double) draws;
}
}

TEST (MarkovChain, BothModePassesTheFirstNoteAndThenPredictsFromWhatItLearned)
{
    MarkovChain chain;
    EventRecorder recorder (chain);
    recorder.run ({ On (60), On (64) });

    // The first note has no context yet and passes through. The second is learned as the successor
    // of 60 before the prediction, so 64 is the only pitch that can be drawn.
    EXPECT_EQ (recorder.noteOnPitches(), (std::vector<int> { 60, 64 }));
    EXPECT_EQ (chain.getNumContexts(), 1);
}

TEST (MarkovChain, LearnModeNeverChangesPitchesButCountsContexts)
{
    MarkovChain chain;
    chain.setMode (MarkovChain::learn);
    EventRecorder recorder (chain);
    recorder.run ({ On (60), On (62), On (64), On (65) });

    EXPECT_EQ (recorder.noteOnPitches(), (std::vector<int> { 60, 62, 64, 65 }));
    // Four notes at order 1 make three transitions, starting from 60, 62 and 64; the last note has
    // no successor and adds no context.
    EXPECT_EQ (chain.getStatusText(), "o1 t0.50  3 ctx");
}

TEST (MarkovChain, NewNodeStatusText) { EXPECT_EQ (MarkovChain().getStatusText(), "o1 t0.50  0 ctx"); }

TEST (MarkovChain, TemperatureSharpensOrFlattensTheChoice)
{
    MarkovChain chain;
    chain.loadState (matrixState (1, { { { 60 }, { { 60, 3 }, { 62, 1 } } } }));
    chain.setRandomSeed (5);

    chain.setTemperature (0.25f);
    // The counts 3 and 1 alone would give a share of 0.75. A low temperature pushes the commoner
    // pitch close to certainty, and 1.0 levels the two. The tolerances are about five standard
    // deviations for 4000 draws.
    EXPECT_NEAR (shareOf (60, chain, 4000), 0.986, 0.01);

    chain.setTemperature (1.0f);
    EXPECT_NEAR (shareOf (60, chain, 4000), 0.5, 0.04);
}

TEST (MarkovChain, UnknownContextSamplesFromAKnownOne)
{
    MarkovChain chain;
    // The only context is 40, which the played 70 does not match, so the fallback has one row to
    // take and 50 is certain.
    chain.loadState (matrixState (1, { { { 40 }, { { 50, 1 } } } }));
    chain.setMode (MarkovChain::generate);
    EventRecorder recorder (chain);
    recorder.run ({ On (70), Off (70) });

    EXPECT_EQ (recorder.describe(), "+50 -50");
}

TEST (MarkovChain, StopsAddingContextsAtTheCapButKeepsCountingKnownOnes)
{
    MarkovChain chain;
    chain.setOrder (2);
    chain.setMode (MarkovChain::learn);
    EventRecorder recorder (chain);

    // Plays the ordered pairs of 70 pitches, up to 4900 different contexts at order 2, so that
    // learning runs into the cap.
    for (int a = 0; a < 70; ++a)
        for (int b = 0; b < 70; ++b)
            recorder.run ({ On (a), On (b) });

    EXPECT_EQ (chain.getNumContexts(), (int) MarkovChain::maxContexts);
    // Keeps a copy, so the references taken from it still hold the old counts after the chain
    // learns more.
    const auto before = chain.getMatrix();
    const auto& [firstContext, firstRow] = *before.begin();
    recorder.run ({ On (firstContext[0]), On (firstContext[1]), On (5) });
    EXPECT_EQ (chain.getNumContexts(), (int) MarkovChain::maxContexts);
    // A pitch that the row did not yet contain starts from 0, so new successors are still accepted
    // for a known context at the cap.
    EXPECT_EQ (chain.getMatrix().at (firstContext).at (5), (firstRow.count (5) ? firstRow.at (5) : 0) + 1);
}

TEST (MarkovChain, SavedMatrixLoadsBackWithEveryCount)
{
    MarkovChain chain;
    chain.setOrder (2);
    chain.setTemperature (0.3f);
    EventRecorder recorder (chain);
    // The pair 60, 62 occurs twice, followed by 64 and then 65, so the saved matrix includes a row
    // with more than one successor.
    recorder.run ({ On (60), On (62), On (64), On (60), On (62), On (65) });

    MarkovChain loaded;
    loaded.loadState (chain.saveState());
    EXPECT_EQ (loaded.getMatrix(), chain.getMatrix());
    EXPECT_EQ (loaded.getOrder(), 2);
    EXPECT_FLOAT_EQ (loaded.getTemperature(), 0.3f);
}

TEST (MarkovChain, OrderZeroSavesTheEmptyContext)
{
    MarkovChain chain;
    chain.setOrder (0);
    chain.setMode (MarkovChain::learn);
    EventRecorder recorder (chain);
    recorder.run ({ On (60), On (62) });

    const auto tree = chain.saveState();
    const auto context = tree.getChildWithName ("TransitionMatrix").getChild (0);
    EXPECT_EQ (context.getProperty ("pitches").toString(), "");

    MarkovChain loaded;
    loaded.loadState (tree);
    EXPECT_EQ (loaded.getMatrix(), chain.getMatrix());
    // At order 0 all counts hang on a context without pitches. It has to load as an empty list,
    // not as a list holding a single 0.
    EXPECT_EQ (loaded.getMatrix().count ({}), 1u);
}

TEST (MarkovChain, ClearForgetsEverythingLearned)
{
    MarkovChain chain;
    EventRecorder recorder (chain);
    recorder.run ({ On (60), On (64), On (67) });
    chain.clearLearned();
    EXPECT_EQ (chain.getNumContexts(), 0);
}

TEST (MarkovChain, NoteOffGoesToThePitchItsNoteOnWasGiven)
{
    MarkovChain chain;
    chain.loadState (matrixState (1, { { { 60 }, { { 72, 1 } } } }));
    chain.setMode (MarkovChain::generate);
    EventRecorder recorder (chain);
    recorder.run ({ On (60) });
    // Forgetting the matrix between note-on and note-off means that the 72 cannot be looked up
    // again. The note-off reaches it only because the chain remembers which pitch the held note
    // was given; otherwise 72 would keep sounding.
    chain.clearLearned();
    recorder.run ({ Off (60) });

    EXPECT_EQ (recorder.describe(), "+72 -72");
}
