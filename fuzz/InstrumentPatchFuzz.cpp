// Saved patches of the built-in instruments and lyric texts come from project
// files and presets. The input is read as a lyric and as an XML patch for each
// instrument, which then plays a chord: nothing may crash, hang or turn the
// output into NaN, infinities or samples far beyond full scale.
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/lirune/LyricCompiler.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/Edit.h"
#include "engine/Engine.h"

#include <cmath>
#include <cstdlib>

using namespace kalvo;

namespace
{
struct FuzzStorage : public engine::PropertyStorage
{
    FuzzStorage() : PropertyStorage ("KalvoFuzz"), folder (juce::File::createTempFile ("kalvo_fuzz"))
    {
        folder.createDirectory();
    }
    ~FuzzStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

struct Rig
{
    Rig()
    {
        auto& types = engine.getPluginManager();
        types.createBuiltInType<TaboraPlugin>();
        types.createBuiltInType<LirunePlugin>();
        types.createBuiltInType<DromkoPlugin>();
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    engine::Engine engine { std::make_unique<FuzzStorage>(), std::make_unique<engine::UIBehaviour>() };
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (engine);
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void playAndCheck (engine::Plugin& plugin)
{
    constexpr int blockSize = 256;
    plugin.baseClassInitialise ({ 48000.0, blockSize, 0.0 });
    juce::AudioBuffer<float> block (2, blockSize);
    engine::MidiMessageArray midi;

    for (int b = 0; b < 40; ++b)
    {
        block.clear();
        midi.clear();

        if (b == 0)
            for (int note : { 36, 38, 42, 60, 64, 67 })
                midi.addMidiMessage (juce::MidiMessage::noteOn (1, note, 1.0f), 0.0);

        if (b == 20)
            midi.addMidiMessage (juce::MidiMessage::allNotesOff (1), 0.0);

        engine::PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferNumSamples = blockSize;
        rc.bufferForMidiMessages = &midi;
        plugin.applyToBuffer (rc);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (block.getSample (ch, i)) || std::abs (block.getSample (ch, i)) > 100.0f)
                    std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();
    const auto* bytes = reinterpret_cast<const char*> (data);

    // JUCE's XML reader runs past the end of a string that is not valid UTF-8: files are checked first.
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    LyricCompiler::compileLyric (text);

    const auto tree = juce::ValueTree::fromXml (text);

    auto tabora = r.edit->getPluginCache().createNewPlugin (TaboraPlugin::xmlTypeName, {});
    dynamic_cast<TaboraPlugin*> (tabora.get())->fromValueTree (tree);
    playAndCheck (*tabora);

    auto lirune = r.edit->getPluginCache().createNewPlugin (LirunePlugin::xmlTypeName, {});
    auto* voice = dynamic_cast<LirunePlugin*> (lirune.get());
    voice->fromValueTree (tree);
    voice->setLyricStateText (0, text);
    playAndCheck (*lirune);

    auto dromko = r.edit->getPluginCache().createNewPlugin (DromkoPlugin::xmlTypeName, {});
    dynamic_cast<DromkoPlugin*> (dromko.get())->fromValueTree (tree);
    playAndCheck (*dromko);
    return 0;
}
