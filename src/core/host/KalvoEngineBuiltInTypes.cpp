/*
 * Ties Kalvo's own plug-in classes to an engine, so that it can create them when a project asks
 * for one. The ids and the registrations are two separate lists that run in parallel: the id at a
 * position belongs to the class registered at that position. Adding a type therefore means one new
 * id and one new call, both in the same place.
 */
#include "core/host/KalvoEngine.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/MixerChannelPlugin.h"
#include "audio/MonoDuplicatorPlugin.h"
#include "audio/RecordingCapturePlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "audio/UtilityPlugin.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "audio/samples/TapewalkPlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/plugins/MidiTapPlugin.h"
#include "song/playback/SongAudioCapturePlugin.h"
#include "song/playback/SongMidiOutputPlugin.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "song/playback/SongAutomationPlugin.h"

namespace kalvo
{

// The size is part of the type: an eighteenth id does not compile until 17 is raised here and in
// the header, while an id too few would leave a null pointer at the end.
const std::array<const char*, 17> KalvoEngine::builtInPluginTypeIDs {
    "kalvo_slicer",           "kalvo_granular",        "kalvo_spectrum_capture",   "kalvo_tabora",
    "kalvo_lirune",           "kalvo_dromko",          "kalvo_mono_duplicator",    "kalvo_utility",
    "kalvo_midi_tap",         "kalvo_mixer_channel",   "kalvo_mastering_chain",    "kalvo_recording_capture",
    "kalvo_song_performance", "kalvo_song_automation", "kalvo_song_audio_capture", "kalvo_song_midi_output",
    "kalvo_tapewalk"
};

// Works on the engine passed in and touches no KalvoEngine object, so a second engine can be given
// the same types.
void KalvoEngine::registerBuiltInPluginTypes (engine::Engine& e)
{
    auto& plugins = e.getPluginManager();

    // In the order of builtInPluginTypeIDs; each type is added in its place once its class exists.
    plugins.createBuiltInType<SlicerPlugin>();
    plugins.createBuiltInType<GranularPlugin>();
    plugins.createBuiltInType<SpectrumCapturePlugin>();
    plugins.createBuiltInType<TaboraPlugin>();
    plugins.createBuiltInType<LirunePlugin>();
    plugins.createBuiltInType<DromkoPlugin>();
    plugins.createBuiltInType<MonoDuplicatorPlugin>();
    plugins.createBuiltInType<UtilityPlugin>();
    plugins.createBuiltInType<MidiTapPlugin>();
    plugins.createBuiltInType<MixerChannelPlugin>();
    plugins.createBuiltInType<MasteringChainPlugin>();
    plugins.createBuiltInType<RecordingCapturePlugin>();
    // Thirteenth in both lists: this class stands at the place of "kalvo_song_performance", so
    // match by position and not by name.
    plugins.createBuiltInType<song::SongPlaybackPlugin>();
    plugins.createBuiltInType<song::SongAutomationPlugin>();
    plugins.createBuiltInType<song::SongAudioCapturePlugin>();
    plugins.createBuiltInType<song::SongMidiOutputPlugin>();
    // Last in both lists, which leaves the places of the sixteen types before it unchanged.
    plugins.createBuiltInType<TapewalkPlugin>();
}

} // namespace kalvo
