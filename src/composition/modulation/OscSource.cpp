/*
 * Turns incoming OSC numbers into a smoothed control value. A message whose address matches only
 * sets the target, and each advance() then moves the value towards it, so the output changes on
 * ticks and not on arrival. While learning is on, the next message supplies the address instead of
 * a value.
 */
#include "composition/modulation/OscSource.h"

#include "base/FiniteRange.h"
#include "composition/modulation/ControlSmoothing.h"

namespace kalvo
{

namespace
{
const juce::Identifier addressKey ("address"), rangeMinKey ("rangeMin"), rangeMaxKey ("rangeMax"),
    bipolarKey ("bipolar"), smoothingKey ("smoothing");
}

OscSource::OscSource() : ModSource (osc, "OSC") {}

OscSource::~OscSource() = default;

void OscSource::advance (double elapsedSeconds)
{
    value = smoothTowards (value, target, limitFinite (0.0f, 1.0f, smoothing.get() + smoothingOffset.get(), 0.0f),
                           elapsedSeconds);
}

void OscSource::reset()
{
    value = target = 0.0f;
    learning = false;
}

void OscSource::handleOscMessage (const juce::String& messageAddress, float x)
{
    if (learning.load())
    {
        // Assigned directly, as the caller already holds the matrix lock. The message that teaches
        // the address leaves the target alone.
        address = messageAddress;
        learning = false;
        return;
    }

    if (address.isEmpty() || address != messageAddress || ! std::isfinite (x))
        return;

    const auto low = rangeMin.get(), high = rangeMax.get();
    // Equal bounds would divide by zero, so they give 0. With a range of 0..10, an x of 7.5 gives
    // t = 0.75, or 0.5 when bipolar; a reversed range inverts the control.
    const auto t = low == high ? 0.0f : limitFinite (0.0f, 1.0f, (x - low) / (high - low), 0.0f);
    target = bipolar.get() ? 2.0f * t - 1.0f : t;
}

std::vector<ModSource::SourceParamDescriptor> OscSource::getModulatableSourceParams() const
{
    return { { "smoothing", "Smooth", 0.0f, 1.0f, 0.0f, [this] { return smoothing.get(); } } };
}

void OscSource::addParamOffset (const juce::String& parameterId, float amount)
{
    if (parameterId == "smoothing")
        smoothingOffset = smoothingOffset + amount;
}

juce::ValueTree OscSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (addressKey, getAddress(), nullptr);
    tree.setProperty (rangeMinKey, rangeMin.get(), nullptr);
    tree.setProperty (rangeMaxKey, rangeMax.get(), nullptr);
    tree.setProperty (bipolarKey, bipolar.get(), nullptr);
    tree.setProperty (smoothingKey, smoothing.get(), nullptr);
    return tree;
}

void OscSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    setAddress (tree[addressKey].toString());
    rangeMin = readFinite (tree, rangeMinKey, 0.0f);
    rangeMax = readFinite (tree, rangeMaxKey, 1.0f);
    bipolar = (bool) tree.getProperty (bipolarKey, false);
    smoothing = readFinite (tree, smoothingKey, 0.0f);
}

} // namespace kalvo
