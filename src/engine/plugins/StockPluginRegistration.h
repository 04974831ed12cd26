#pragma once

namespace kalvo::engine
{

class PluginManager;

/** Registers the stock instruments and effects ("4osc", "sampler", "reverb",
    "delay", "4bandEq", "compressor", "chorus", "phaser", "lowpass"). */
void registerStockPluginTypes (PluginManager&);

} // namespace kalvo::engine
