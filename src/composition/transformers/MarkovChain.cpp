/*
 * Builds a table of pitch transitions from incoming note-ons and draws replacement pitches from
 * it. transform is the entry point: depending on the mode it calls learnPitch, which extends
 * recentPitches and counts a transition in the matrix, then sampleNextPitch, which looks up the
 * row for the latest pitches. order sets the context length for both, so they agree on the keys.
 * numContexts mirrors the matrix's size and has to be updated wherever that changes.
 */
#include "composition/transformers/MarkovChain.h"

#include "base/SavedValues.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr int fillerPitch = 60;
}

MarkovChain::MarkovChain() : Transformer ("Markov Chain")
{
    temperatureParameter = addParameter ("temperature", "Temperature", 0.0f, 1.0f, 0.5f);
}

void MarkovChain::setOrder (int newOrder)
{
    const ScopedGraphLock lock (*this);
    // Contexts learned under another order stay in the matrix, but their length differs from the
    // new lookups, so only the random fallback in sampleNextPitch can still reach them.
    order = juce::jlimit (0, maxOrder, newOrder);
}

void MarkovChain::setMode (int newMode)
{
    const ScopedGraphLock lock (*this);
    mode = newMode;
}

void MarkovChain::setTemperature (float newTemperature)
{
    const ScopedGraphLock lock (*this);
    storeValue (temperatureParameter, temperature, juce::jlimit (0.0f, 1.0f, newTemperature));
}

void MarkovChain::clearLearned()
{
    const ScopedGraphLock lock (*this);
    matrix.clear();
    recentPitches.clear();
    numContexts = 0;
}

float MarkovChain::getTemperature() const { return storedValue (temperatureParameter, temperature); }

int MarkovChain::getNumContexts() const { return numContexts.load (std::memory_order_relaxed); }

MarkovChain::Matrix MarkovChain::getMatrix() const
{
    const ScopedGraphLock lock (*this);
    return matrix;
}

// Exponents above 1 favour frequent pitches, those below 1 even the counts out. 0.25 gives about
// 3.85, so counts 2 and 1 weigh about 14 to 1; 1.0 gives 0.01, nearly equal weights. The curve
// jumps at 0.5, from almost 2 down to 0.51.
float MarkovChain::temperatureExponent (float t) noexcept { return t < 0.5f ? 1.0f / (t + 0.01f) : 1.0f - t + 0.01f; }

void MarkovChain::learnPitch (int pitch)
{
    recentPitches.push_back (pitch);
    if (recentPitches.size() > maxRecentPitches)
        recentPitches.erase (recentPitches.begin());

    const auto contextLength = (size_t) std::max (0, order);
    // A transition needs a full context plus the pitch that follows it. With order 2 and recent
    // pitches 60, 62, 64, the context is 60, 62 and the count for 64 goes up. With order 0 the
    // context is empty and all pitches share one row.
    if (recentPitches.size() <= contextLength)
        return;

    const auto newest = recentPitches.end() - 1;
    std::vector<int> context (newest - (std::ptrdiff_t) contextLength, newest);

    auto row = matrix.find (context);
    if (row == matrix.end())
    {
        // A full matrix takes no new contexts, but rows already in it keep counting.
        if (matrix.size() >= maxContexts)
            return;
        row = matrix.emplace (std::move (context), Row {}).first;
        numContexts = (int) matrix.size();
    }
    ++row->second[pitch];
}

std::vector<int> MarkovChain::buildContext() const
{
    const auto contextLength = (size_t) std::max (0, order);
    const size_t available = std::min (contextLength, recentPitches.size());

    // Fills the front when too few pitches are known, so the length always equals the order: order
    // 3 with only 62 heard gives 60, 60, 62.
    std::vector<int> context (contextLength - available, fillerPitch);
    context.insert (context.end(), recentPitches.end() - (std::ptrdiff_t) available, recentPitches.end());
    return context;
}

int MarkovChain::sampleNextPitch()
{
    // Also guards the fallback below, which needs at least one row to pick from.
    if (matrix.empty())
        return fillerPitch;

    auto row = matrix.find (buildContext());
    // A context never seen borrows a random learned row, so the output still uses learned pitches.
    if (row == matrix.end())
        row = std::next (matrix.begin(), (std::ptrdiff_t) nextRandomIndex (matrix.size()));

    const float exponent = temperatureExponent (effectiveValue (temperatureParameter, temperature));

    std::vector<int> candidates;
    std::vector<float> weights;
    for (const auto& [pitch, count] : row->second)
    {
        candidates.push_back (pitch);
        weights.push_back (std::pow ((float) count, exponent));
    }

    // A row can be empty when loadState read a context without entries.
    if (candidates.empty())
        return fillerPitch;

    return candidates[chooseWeighted (weights)];
}

bool MarkovChain::transform (NoteEvent& event)
{
    if (! event.isNoteOn)
        return true;

    // Learning comes first, so in both mode the context ends with the incoming pitch and the draw
    // is for what follows it. The incoming pitch is learned, not its replacement.
    if (mode == learn || mode == both)
        learnPitch (event.note.pitch);

    if ((mode == generate || mode == both) && ! matrix.empty())
        event.note.pitch = juce::jlimit (0, 127, sampleNextPitch());

    return true;
}

void MarkovChain::reset()
{
    Transformer::reset();
    // What was learned stays; only the run of pitches is cut, so no transition joins notes from
    // before and after the reset.
    recentPitches.clear();
}

juce::String MarkovChain::getStatusText() const
{
    return "o" + juce::String (order) + " t" + juce::String (getTemperature(), 2) + "  "
           + juce::String (getNumContexts()) + " ctx";
}

//==============================================================================
namespace
{
juce::String joinNumbers (const std::vector<int>& values)
{
    juce::StringArray pieces;
    for (int v : values)
        pieces.add (juce::String (v));
    return pieces.joinIntoString (",");
}

std::vector<int> splitNumbers (const juce::String& text)
{
    std::vector<int> values;
    // An order-0 context is saved as empty text and comes back as the empty vector.
    if (text.isEmpty())
        return values;

    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (piece.getIntValue());
    return values;
}
}

juce::ValueTree MarkovChain::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("order", order, nullptr);
    tree.setProperty ("mode", mode, nullptr);
    tree.setProperty ("temperature", (double) getTemperature(), nullptr);

    juce::ValueTree matrixTree ("TransitionMatrix");
    for (const auto& [context, row] : matrix)
    {
        juce::ValueTree contextTree ("Context");
        contextTree.setProperty ("pitches", joinNumbers (context), nullptr);
        for (const auto& [pitch, count] : row)
        {
            juce::ValueTree entry ("T");
            entry.setProperty ("p", pitch, nullptr);
            entry.setProperty ("c", count, nullptr);
            contextTree.appendChild (entry, nullptr);
        }
        matrixTree.appendChild (contextTree, nullptr);
    }
    tree.appendChild (matrixTree, nullptr);
    return tree;
}

void MarkovChain::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);

    // The order sizes every context; a file is not trusted to keep it sensible.
    order = SavedValues::readInt (state, "order", 1, 0, maxOrder);
    mode = SavedValues::readInt (state, "mode", (int) both);
    storeValue (temperatureParameter, temperature, SavedValues::readFloat (state, "temperature", 0.5f, 0.0f, 1.0f));

    matrix.clear();
    for (const auto& contextTree : state.getChildWithName ("TransitionMatrix"))
    {
        // A context that appears twice is merged into one row, and a pitch repeated within it
        // keeps the last count read.
        auto& row = matrix[splitNumbers (contextTree.getProperty ("pitches").toString())];
        for (const auto& entry : contextTree)
            row[SavedValues::readInt (entry, "p", 60, 0, 127)] =
                SavedValues::readInt (entry, "c", 1, 0, SavedValues::maxLearnedCount);
    }
    numContexts = (int) matrix.size();
}

} // namespace kalvo
