/*
 * Lists the type ids of the application's own plug-ins and registers plug-in classes with an
 * engine's plug-in manager. The two are separate lists kept in step by hand, so an id in the array
 * does not by itself make a type available.
 */
#include "core/KalvoEngine.h"

#include "audio/MasteringChainPlugin.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/plugins/MidiTapPlugin.h"

namespace kalvo
{

// The size is written out: one id too many fails to compile, and one too few leaves a null pointer
// at the end.
const std::array<const char*, 17> KalvoEngine::builtInPluginTypeIDs {
    "kalvo_slicer",           "kalvo_granular",        "kalvo_spectrum_capture",   "kalvo_tabora",
    "kalvo_lirune",           "kalvo_dromko",          "kalvo_mono_duplicator",    "kalvo_utility",
    "kalvo_midi_tap",         "kalvo_mixer_channel",   "kalvo_mastering_chain",    "kalvo_recording_capture",
    "kalvo_song_performance", "kalvo_song_automation", "kalvo_song_audio_capture", "kalvo_song_midi_output",
    "kalvo_tapewalk"
};

void KalvoEngine::registerBuiltInPluginTypes (engine::Engine& e)
{
    auto& plugins = e.getPluginManager();

    // In the order of builtInPluginTypeIDs; each type is added in its place once its class exists.
    plugins.createBuiltInType<TaboraPlugin>();
    plugins.createBuiltInType<LirunePlugin>();
    plugins.createBuiltInType<DromkoPlugin>();
    plugins.createBuiltInType<MidiTapPlugin>();
    plugins.createBuiltInType<MasteringChainPlugin>();
}

} // namespace kalvo
