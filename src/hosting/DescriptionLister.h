#pragma once

#include "hosting/DescriptionFactory.h"

namespace juce::juce_clap_helpers
{

/** Collects copies of the descriptions of a module. */
class DescriptionLister : public DescriptionFactory
{
public:
    using DescriptionFactory::DescriptionFactory;

    Result addDescription (PluginDescription& d) override
    {
        list.add (new PluginDescription (d));
        return Result::ok();
    }

    OwnedArray<PluginDescription> list;
};

} // namespace juce::juce_clap_helpers
