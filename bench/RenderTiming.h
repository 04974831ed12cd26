#pragma once

#include "engine/Edit.h"
#include "engine/Renderer.h"

#include "BenchSupport.h"

#include <cstdio>
#include <vector>

namespace kalvo::bench
{

/** What one timed offline render gives, in % of a block's duration. */
enum class BlockFigure
{
    mean, // from the thread's CPU time over the whole render, with no clock read in between (as a floor loop is timed)
    p99 // from a reading after every block (the readings add to the render's own cost)
};

/** Renders the edit once and returns the figure; a negative one when the render failed. */
inline double timeRender (engine::Edit& edit, const engine::Renderer::Parameters& params, BlockFigure figure)
{
    std::vector<double> costs;
    costs.reserve ((size_t) (params.time.getLength() * params.sampleRate / params.blockSize) + 2);
    int numBlocks = 0;
    auto last = threadCpuSeconds();
    const auto start = last;

    auto error = engine::Renderer::render (edit, params,
                                           [&] (const juce::AudioBuffer<float>&, int)
                                           {
                                               ++numBlocks;

                                               if (figure == BlockFigure::p99)
                                               {
                                                   const auto now = threadCpuSeconds();
                                                   costs.push_back (now - last);
                                                   last = now;
                                               }

                                               return true;
                                           });

    const auto total = threadCpuSeconds() - start;

    if (error.isNotEmpty() || numBlocks == 0)
    {
        std::printf ("render failed: %s\n", error.toRawUTF8());
        return -1.0;
    }

    const auto blockSeconds = params.blockSize / params.sampleRate;
    return figure == BlockFigure::mean ? 100.0 * total / numBlocks / blockSeconds
                                       : 100.0 * percentile (costs, 0.99) / blockSeconds;
}

} // namespace kalvo::bench
