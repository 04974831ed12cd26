/*
 * Registers nine built-in plug-in types with the manager it is given, two instruments first and
 * then seven effects, and keeps no state of its own.
 */
#include "engine/plugins/StockPluginRegistration.h"

#include "engine/PluginManager.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

namespace kalvo::engine
{

void registerStockPluginTypes (PluginManager& manager)
{
    // Each call names its class as a template argument, so a type added here also needs its header
    // included above.
    manager.createBuiltInType<FourOscPlugin>();
    manager.createBuiltInType<SamplerPlugin>();
    manager.createBuiltInType<ReverbPlugin>();
    manager.createBuiltInType<DelayPlugin>();
    manager.createBuiltInType<EqualiserPlugin>();
    manager.createBuiltInType<CompressorPlugin>();
    manager.createBuiltInType<ChorusPlugin>();
    manager.createBuiltInType<PhaserPlugin>();
    manager.createBuiltInType<LowPassPlugin>();
}

} // namespace kalvo::engine
