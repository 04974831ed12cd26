/*
 * Builds one edit that uses many plug-ins and routings, turns it into XML and derives damaged
 * variants by rewriting that XML. Every variant then goes through load, render, save and reload on
 * one shared engine, with a watchdog thread that turns a hang into an abort. The sample files must
 * outlive the checks, because the XML refers to them by path. Two further tests make sure that the
 * undamaged edit is audible on all rendered channels and that broken track routing falls back to
 * the master mix.
 */
#include "support/EngineTestHelpers.h"

#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

// Damaged copies of a full edit: each must load (or be refused with an error),
// render finite, bounded audio in bounded time, and save again.
namespace
{
// Fixed, so that a variant named in a failure message comes out the same on the next run.
constexpr juce::int64 variantSeed = 0x6b616c766fLL;
constexpr int numStructuralVariants = 48;
constexpr double renderSeconds = 0.25;
constexpr int renderChannels = 4; // the master pair and "waveout_1"
// Multiplied by each variant's loudnessAllowance before it is compared.
constexpr float maxAbsSample = 4.0f;
constexpr int watchdogSeconds = 60; // a hang, not a loaded machine

/** Aborts the test binary with a message when a variant takes too long (a hang). */
class Watchdog
{
public:
    explicit Watchdog (juce::String what) : description (std::move (what))
    {
        // Started in the constructor body, when all the members the thread uses have been
        // constructed.
        thread = std::thread (
            [this]
            {
                std::unique_lock<std::mutex> lock (mutex);

                // The predicate covers a variant that finishes before the wait begins as well as
                // spurious wake-ups. The result is false only if the time ran out with finished
                // still unset.
                if (! finishedCondition.wait_for (lock, std::chrono::seconds (watchdogSeconds),
                                                  [this] { return finished; }))
                {
                    std::fprintf (stderr, "Watchdog: '%s' did not finish within %d s\n", description.toRawUTF8(),
                                  watchdogSeconds);
                    // A hung thread cannot be stopped from outside, so the whole test binary ends
                    // here; the message above names the variant.
                    std::abort();
                }
            });
    }

    ~Watchdog()
    {
        {
            // Set under the mutex, so the change cannot fall between the waiting thread's check of
            // the flag and its going to sleep. Otherwise the notification could be lost and the
            // join below would last until the timeout.
            std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        finishedCondition.notify_one();
        // Needed before the members go: the thread still uses them, and destroying a std::thread
        // that is still joinable ends the program.
        thread.join();
    }

private:
    juce::String description;
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    std::thread thread;
};

// Writes 0.2 s of a 220 Hz sine as a mono 16-bit file.
void writeWav (const juce::File& file, double rate, float amplitude)
{
    juce::AudioBuffer<float> b (1, (int) (rate * 0.2));

    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));

    // A FileOutputStream appends to a file that already exists, so old contents have to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream and completes the file when it is destroyed at the end of
    // the function.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

/** A WAV header claiming a huge rate and a 4 GB data chunk, followed by a few bytes. */
void writeLyingWav (const juce::File& file)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // Written as 0xffffffff, the largest size the RIFF header can state. MemoryOutputStream writes
    // integers in little-endian order by default, as WAV requires.
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2); // PCM, stereo
    out.writeInt (0x7fffffff);
    out.writeInt (0x7fffffff); // rate, bytes per second
    // Four bytes per frame, two channels of 16 bits: these fields agree with each other, so the
    // lie is in the rates and sizes alone.
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    // Claims 4294967280 bytes of samples, while the loop below supplies 64, which is 16 stereo
    // frames.
    out.writeInt ((int) 0xfffffff0u);
    for (int i = 0; i < 64; ++i)
        out.writeByte ((char) i);
    file.replaceWithData (out.getData(), out.getDataSize());
}

// One readable sample and two damaged ones. The temporary files are deleted along with this
// object, so it has to live as long as any edit that names them.
struct SampleFiles
{
    juce::TemporaryFile good { ".wav" }, garbage { ".wav" }, lying { ".wav" };

    SampleFiles()
    {
        writeWav (good.getFile(), 44100.0, 0.01f);
        // Seeded, so the junk bytes are the same on each run.
        juce::Random random (variantSeed);
        juce::MemoryBlock junk (4096);
        random.fillBitsRandomly (junk.getData(), junk.getSize());
        garbage.getFile().replaceWithData (junk.getData(), junk.getSize());
        writeLyingWav (lying.getFile());
    }
};

// Without an index the plug-in goes in front of the last two entries already in the track's list;
// synths are given index 0 so that they come first. The returned pointer does not own the plug-in,
// so it is good only while something else, such as the track's list, keeps the plug-in alive.
template <typename PluginType>
PluginType* addPlugin (Edit& edit, AudioTrack& track, int index = -1)
{
    auto p = edit.getPluginCache().createNewPlugin (PluginType::xmlTypeName, {});
    track.pluginList.insertPlugin (p, index < 0 ? track.pluginList.size() - 2 : index);
    return dynamic_cast<PluginType*> (p.get());
}

/** Every parameter a little off its default, so that each one is written into the state. */
void writeEveryParameter (Plugin& plugin)
{
    for (auto& p : plugin.getAutomatableParameters())
    {
        const auto r = p->getValueRange();
        // The default as a fraction of the range, which must not be empty. The next line moves it
        // a tenth of the range towards the middle, so it cannot leave the range: for -30 to 0 with
        // a default of -6, d is 0.8, becomes 0.7 and gives -9.
        const auto d = (p->getDefaultValue() - r.start) / (r.end - r.start);
        p->setParameter (r.start + (d < 0.5f ? d + 0.1f : d - 0.1f) * (r.end - r.start), juce::sendNotification);
    }
}

/** Every stock plug-in type, sends and a return, routing to a track and to an output pair, a sidechain. */
juce::String makeFullEditXml (Engine& engine, const SampleFiles& files)
{
    auto edit = Edit::createEmpty (engine);

    // Created first, because the synth track below is routed to it.
    auto* bus = edit->insertNewAudioTrack();
    bus->setName ("Bus");
    addPlugin<ReverbPlugin> (*edit, *bus);
    juce::PluginDescription missing;
    missing.name = "Not Installed";
    missing.pluginFormatName = "LV2";
    missing.fileOrIdentifier = "urn:kalvo:test:not-installed";
    // Describes a plug-in that is not installed, so loading also has to cope with an external
    // plug-in it cannot find.
    bus->pluginList.insertPlugin (edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, missing), 0);

    auto* synth = edit->insertNewAudioTrack();
    synth->setName ("Synth");
    auto* osc = addPlugin<FourOscPlugin> (*edit, *synth, 0);
    osc->filterTypeValue = 1;
    osc->filterResonance->setParameter (60.0f, juce::sendNotification);
    osc->masterLevel->setParameter (-30.0f, juce::sendNotification);
    addPlugin<LowPassPlugin> (*edit, *synth);
    addPlugin<ChorusPlugin> (*edit, *synth);
    addPlugin<PhaserPlugin> (*edit, *synth);
    // Bus 1 is shared by this send, the one on the drums and the return on the last track.
    addPlugin<AuxSendPlugin> (*edit, *synth)->setBusNumber (1);
    synth->getOutput().setOutputToTrack (bus);

    auto* drums = edit->insertNewAudioTrack();
    drums->setName ("Drums");
    auto* sampler = addPlugin<SamplerPlugin> (*edit, *drums, 0);
    sampler->addSound (files.good.getFile().getFullPathName(), "Kick", 0.0, 0.1, -12.0f);
    sampler->addSound (files.good.getFile().getFullPathName(), "Tail", 0.05, 0.0, -18.0f);
    addPlugin<DelayPlugin> (*edit, *drums);
    addPlugin<AuxSendPlugin> (*edit, *drums)->setBusNumber (1);
    // Keeps the drums off the master pair; they are heard on the third and fourth rendered
    // channels.
    drums->getOutput().setOutputToDeviceID ("waveout_1");

    auto* keyed = addToneTrack (*edit, 330.0f, -30.0f);
    keyed->setName ("Keyed");
    addPlugin<EqualiserPlugin> (*edit, *keyed);
    auto* comp = addPlugin<CompressorPlugin> (*edit, *keyed);
    // Keys the compressor from another track, which makes this track depend on the drums when the
    // edit is rendered.
    comp->setSidechainSourceID (drums->itemID);
    comp->useSidechainTrigger = true;
    keyed->setWaveInput ("wavein_0", AudioTrack::MonitorMode::on);

    auto* ret = edit->insertNewAudioTrack();
    ret->setName ("Return");
    addPlugin<AuxReturnPlugin> (*edit, *ret, 0)->setBusNumber (1);

    // Settings kept outside parameters, written explicitly.
    for (int i = 0; i < FourOscPlugin::numOscillators; ++i)
        osc->oscParams[i]->waveShapeValue = 1 + i;
    osc->voiceModeValue = 2;
    osc->voicesValue = 6;
    auto* chorus = synth->pluginList.findFirstPluginOfType<ChorusPlugin>();
    chorus->depthMs = 4.0f;
    chorus->width = 0.6f;
    chorus->speedHz = 1.5f;
    chorus->mixProportion = 0.4f;
    auto* phaser = synth->pluginList.findFirstPluginOfType<PhaserPlugin>();
    phaser->depth = 0.6f;
    phaser->rate = 0.8f;
    phaser->feedback = 0.5f;
    drums->pluginList.findFirstPluginOfType<DelayPlugin>()->lengthMs = 120;
    synth->pluginList.findFirstPluginOfType<LowPassPlugin>()->mode = "lowpass";

    for (auto* p : edit->getAllPlugins())
        if (dynamic_cast<ExternalPlugin*> (p) == nullptr)
            writeEveryParameter (*p);

    // The loop above moved this parameter to a value near its default, so the quiet level has to
    // be set again before the edit is saved.
    osc->masterLevel->setParameter (-30.0f, juce::sendNotification);
    edit->tempoSequence.insertTempo (4.0, 100.0);
    return edit->toXmlString();
}

//==============================================================================
/** Values that are no number at all: every setting should read them as its default. */
const juce::StringArray& unreadableValues()
{
    // Static, because callers keep a reference to the list and to the strings in it.
    static const juce::StringArray values { "nan", "inf",          "-inf",
                                            "",    "not a number", juce::String::repeatedString ("x", 5000) };
    return values;
}

/** Numbers at and beyond the ends of any range, and device ids naming absurd pairs. */
const juce::StringArray& extremeValues()
{
    static const juce::StringArray values { "0",
                                            "-1",
                                            "2147483647",
                                            "-2147483648",
                                            "1e300",
                                            "-1e300",
                                            juce::String::repeatedString ("9", 400),
                                            "waveout_2147483647",
                                            "wavein_1073741824" };
    return values;
}

// Adds a parent before its children, depth first, so the root is at index 0 and equal trees give
// equal orders. The variant builders rely on both.
void collectElements (juce::XmlElement& e, juce::Array<juce::XmlElement*>& out)
{
    out.add (&e);

    for (auto* child : e.getChildIterator())
        collectElements (*child, out);
}

juce::Array<juce::XmlElement*> elementsOf (juce::XmlElement& root)
{
    juce::Array<juce::XmlElement*> all;
    collectElements (root, all);
    return all;
}

// An XmlElement has no link to its parent, so the whole tree is searched. The result is null for
// the root, which callers therefore must not pass.
juce::XmlElement* parentOf (juce::XmlElement& root, juce::XmlElement* child)
{
    for (auto* e : elementsOf (root))
        for (auto* c : e->getChildIterator())
            if (c == child)
                return e;

    return nullptr;
}

// A damaged edit as XML text, with a description that names it in failures and in the watchdog's
// message.
struct Variant
{
    juce::String description, xml;
    /** Copies of tracks or plug-ins legitimately add up: the bound grows with them. */
    float loudnessAllowance = 1.0f;
};

/** Each attribute of the tree in turn, once unreadable and once extreme. */
void addAttributeVariants (const juce::String& baseXml, std::vector<Variant>& variants)
{
    auto base = juce::parseXML (baseXml);
    // Runs on through all attributes and both rounds, so an attribute gets one value per round and
    // not the whole list. With six unreadable values, the first and the seventh attribute both get
    // "nan".
    int counter = 0;

    for (int round = 0; round < 2; ++round)
    {
        const auto& values = round == 0 ? unreadableValues() : extremeValues();

        const auto elements = elementsOf (*base);

        for (int e = 0; e < elements.size(); ++e)
            for (int a = 0; a < elements[e]->getNumAttributes(); ++a)
            {
                // A deep copy for each variant leaves base untouched, so exactly one attribute
                // differs from the undamaged edit.
                auto copy = std::make_unique<juce::XmlElement> (*base);
                // The copy has the same shape as base, so the same index finds the matching
                // element.
                auto* target = elementsOf (*copy)[e];
                const auto name = target->getAttributeName (a);
                const auto& value = values[counter++ % values.size()];
                target->setAttribute (name, value);
                variants.push_back (
                    { target->getTagName() + "." + name + " = '" + value.substring (0, 20) + "'", copy->toString() });
            }
    }
}

/** Every setting of every plug-in unreadable at once. */
void addWholePluginVariants (const juce::String& baseXml, std::vector<Variant>& variants)
{
    for (const auto& value : unreadableValues())
    {
        auto copy = juce::parseXML (baseXml);

        // Type and id are left alone, so that each plug-in is still recognised and gets as far as
        // reading its settings.
        for (auto* e : elementsOf (*copy))
            if (e->hasTagName ("PLUGIN") || e->hasTagName ("SOUND"))
                for (int a = 0; a < e->getNumAttributes(); ++a)
                    if (auto name = e->getAttributeName (a); name != "type" && name != "id")
                        e->setAttribute (name, value);

        // The description takes only the first 20 characters, as one of the values is 5000 long.
        variants.push_back ({ "every plug-in setting = '" + value.substring (0, 20) + "'", copy->toString() });
    }
}

/** Removed and duplicated elements, broken routing, unknown types, bad sample files. */
void addStructuralVariants (const juce::String& baseXml, const SampleFiles& files, std::vector<Variant>& variants)
{
    // One generator serves all the variants, so an extra draw anywhere changes every variant after
    // it.
    juce::Random random (variantSeed);

    for (int v = 0; v < numStructuralVariants; ++v)
    {
        auto copy = juce::parseXML (baseXml);
        juce::StringArray what;
        float allowance = 1.0f;
        // From one to three changes, applied one after another to the same tree.
        const int numChanges = 1 + random.nextInt (3);

        for (int c = 0; c < numChanges; ++c)
        {
            // Collected again for every change, because the one before may have deleted elements
            // and left old pointers dangling.
            auto elements = elementsOf (*copy);
            // Skips index 0, the root, which has no parent to remove it from or to add copies to.
            auto* target = elements[1 + random.nextInt (elements.size() - 1)];
            juce::Array<juce::XmlElement*> tracks, plugins, sounds;

            // Anything that is neither a track nor a plug-in lands in sounds first; the removeIf
            // below then keeps only the SOUND elements.
            for (auto* e : elements)
                (e->hasTagName ("TRACK") ? tracks : e->hasTagName ("PLUGIN") ? plugins : sounds).add (e);

            sounds.removeIf ([] (juce::XmlElement* e) { return ! e->hasTagName ("SOUND"); });

            switch (random.nextInt (7))
            {
                case 0:
                    what.add ("removed a " + target->getTagName());
                    // The true also deletes the element, so target must not be used after this.
                    parentOf (*copy, target)->removeChildElement (target, true);
                    break;

                case 1:
                {
                    // From 2 to 41 copies, added next to the original. They keep its attributes,
                    // so an id it carries then appears more than once.
                    const int copies = 2 + random.nextInt (40);
                    what.add ("a " + target->getTagName() + " " + juce::String (copies) + " times");
                    auto* parent = parentOf (*copy, target);
                    // Three copies make four elements in all, and the bound grows by 4 * 4 = 16.
                    // Several such changes in one variant multiply.
                    allowance *= (float) juce::square (copies + 1); // sends and returns both multiply

                    for (int i = 0; i < copies; ++i)
                        parent->addChildElement (new juce::XmlElement (*target));
                    break;
                }

                case 2:
                {
                    auto* t = tracks[random.nextInt (tracks.size())];
                    const bool self = random.nextBool();
                    // Removed so that the track names outputTrack as its only destination.
                    t->removeAttribute ("outputDevice");
                    t->setAttribute ("outputTrack", self ? t->getStringAttribute ("id") : "987654321");
                    what.add (self ? "a track routed to itself" : "a track routed to a missing track");
                    break;
                }

                case 3:
                {
                    auto* p = plugins[random.nextInt (plugins.size())];
                    const bool self = random.nextBool();
                    juce::String ownTrack;

                    // Finds the track that has the chosen plug-in as a direct child, since the
                    // element itself cannot tell.
                    for (auto* t : tracks)
                        if (t->containsChildElement (p))
                            ownTrack = t->getStringAttribute ("id");

                    p->setAttribute ("sidechainSourceID", self ? ownTrack : "987654321");
                    // Turns the trigger on as well, so that a compressor really listens to the
                    // broken source.
                    p->setAttribute ("sidechainTrigger", 1);
                    what.add (self ? "a sidechain from its own track" : "a sidechain from a missing track");
                    break;
                }

                case 4:
                    plugins[random.nextInt (plugins.size())]->setAttribute ("type", "no-such-plugin");
                    what.add ("an unknown plug-in type");
                    break;

                case 5:
                {
                    // In turn: a missing file, random bytes, a false header, a relative path, and
                    // a folder where a file is expected.
                    const juce::String sources[] = {
                        "/no/such/folder/kick.wav", files.garbage.getFile().getFullPathName(),
                        files.lying.getFile().getFullPathName(), "relative/kick.wav",
                        juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()
                    };
                    const auto& source = sources[random.nextInt ((int) std::size (sources))];

                    if (auto* s = sounds[random.nextInt (sounds.size())])
                        s->setAttribute ("source", source);

                    what.add ("a sample from '" + source + "'");
                    break;
                }

                // Reached when the draw is 6. The element keeps its own attributes and loses
                // everything below it.
                default:
                    target->deleteAllChildElements();
                    what.add ("emptied a " + target->getTagName());
                    break;
            }
        }

        variants.push_back (
            { "structural " + juce::String (v) + ": " + what.joinIntoString (", "), copy->toString(), allowance });
    }
}

//==============================================================================
void checkVariant (Engine& engine, const Variant& variant)
{
    SCOPED_TRACE (variant.description.toStdString());
    // Lives until the function returns, so the time limit covers load, render, save and reload
    // together.
    Watchdog watchdog (variant.description);

    juce::String error;
    auto edit = Edit::createFromXml (engine, variant.xml, error);

    // Refusing a damaged edit is a valid outcome, provided that the loader says why.
    if (edit == nullptr)
    {
        EXPECT_NE (error, "");
        return;
    }

    // Synths are silent without a note, so each gets one before the render; otherwise their
    // damaged settings would hardly be exercised.
    for (auto* track : edit->getAudioTracks())
        for (auto* p : track->pluginList)
            if (p->isSynth())
                track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f));

    Renderer::Parameters params;
    params.time = { 0.0, renderSeconds };
    params.blockSize = 256;
    params.numChannels = renderChannels;
    juce::AudioBuffer<float> out;
    // A failed assertion leaves only this function, so the caller still goes on to the next
    // variant.
    ASSERT_EQ (Renderer::renderToBuffer (*edit, params, out), "");

    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto x = out.getSample (c, i);

            // isfinite is needed on its own account: a comparison with NaN is false, so the bound
            // alone would let NaN through.
            if (! std::isfinite (x) || std::abs (x) > maxAbsSample * variant.loudnessAllowance)
            {
                ADD_FAILURE() << "channel " << c << " sample " << i << " is " << x;
                // One bad sample is enough; going on could report a failure for every sample of
                // the render.
                return;
            }
        }

    auto saved = edit->toXmlString();
    // The first edit is gone before the second is loaded, so the reload has only the saved text to
    // work from.
    edit.reset();
    auto reloaded = Edit::createFromXml (engine, saved, error);
    EXPECT_NE (reloaded, nullptr) << error;
}
}

TEST (EditLoadRobustness, DamagedEditsLoadRenderBoundedAudioAndSaveAgain)
{
    auto engine = makeTestEngine();
    SampleFiles files;
    const auto baseXml = makeFullEditXml (*engine, files);

    // The undamaged edit goes first: if it fails, the fault does not lie in the damage.
    std::vector<Variant> variants { { "the undamaged edit", baseXml } };
    addAttributeVariants (baseXml, variants);
    addWholePluginVariants (baseXml, variants);
    addStructuralVariants (baseXml, files, variants);

    // All variants share the engine, so anything a damaged edit leaves behind in it can show up in
    // a later variant.
    for (const auto& v : variants)
        checkVariant (*engine, v);
}

// Silence would pass the bounds in the damage test, so this shows that the base edit really does
// produce sound.
TEST (EditLoadRobustness, TheUndamagedEditSoundsOnEveryPath)
{
    auto engine = makeTestEngine();
    SampleFiles files;
    juce::String error;
    auto edit = Edit::createFromXml (*engine, makeFullEditXml (*engine, files), error);
    ASSERT_NE (edit, nullptr) << error;

    // Only the first plug-in is looked at, since makeFullEditXml puts its synths at index 0.
    for (auto* track : edit->getAudioTracks())
        if (track->pluginList.size() > 0 && track->pluginList[0]->isSynth())
            track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f));

    auto out = renderEdit (*edit, renderSeconds, renderChannels);

    // The master pair carries the synth (through the bus) and the keyed tone; the drums play to pair 1.
    for (int c = 0; c < renderChannels; ++c)
        EXPECT_GT (out.getMagnitude (c, 0, out.getNumSamples()), 1.0e-4f) << c;
}

TEST (EditLoadRobustness, ATrackRoutedToAMissingTrackOrToItselfPlaysToTheMasterMix)
{
    auto engine = makeTestEngine();

    for (auto self : { false, true })
    {
        auto edit = Edit::createEmpty (*engine);
        auto* track = addToneTrack (*edit, 1000.0f);
        // Written straight into the state, so the bad destination is first dealt with when the
        // saved XML is loaded.
        track->state.setProperty (TrackOutput::outputTrackProperty, self ? track->itemID.toString() : "987654321",
                                  nullptr);

        juce::String error;
        auto loaded = Edit::createFromXml (*engine, edit->toXmlString(), error);
        ASSERT_NE (loaded, nullptr) << error;
        EXPECT_EQ (loaded->getAudioTracks()[0]->getOutput().getOutputName(), "Master");

        auto out = renderEdit (*loaded, 0.05);
        // The tone must arrive unchanged at full level, which rules out both silence and a track
        // that is mixed in twice.
        EXPECT_LT (maxErrorAgainstSine (out, 0, 1.0f, 1000.0, 48000.0), 1.0e-5f) << (self ? "self" : "missing");
    }
}
