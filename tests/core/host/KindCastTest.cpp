/*
 * Proves that kindCast, which works from class tags, gives the same pointer as dynamic_cast for
 * composition nodes, plug-ins and modulation sources. Each of these three families has a list of
 * its classes, and the tests make objects through the family's own factory. Each object goes with
 * its list to one shared checker, which tries the listed classes on it one after another. An
 * object whose exact class is not in the list fails there, so a class added to a factory has to be
 * added to its list too.
 */
#include "audio/BuiltInPlugin.h"
#include "audio/MixerChannelPlugin.h"
#include "audio/MonoDuplicatorPlugin.h"
#include "audio/RecordingCapturePlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "audio/UtilityPlugin.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SampleSourcePlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "audio/samples/TapewalkPlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/io/OscInputNode.h"
#include "composition/io/OscOutputNode.h"
#include "composition/nodes/GroupInputNode.h"
#include "composition/nodes/GroupNode.h"
#include "composition/nodes/GroupOutputNode.h"
#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModSourceFactory.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "composition/style/StyleLearner.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/Latch.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"
#include "core/host/KalvoEngine.h"
#include "engine/Edit.h"
#include "engine/PluginManager.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/MidiTapPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/RackInstance.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "song/playback/SongAudioCapturePlugin.h"
#include "song/playback/SongAutomationPlugin.h"
#include "song/playback/SongMidiOutputPlugin.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace kalvo;

namespace
{

// Holds no data: it carries a pack of classes as a type, so that a function template can deduce
// the pack from an argument written as NodeClasses {}.
template <typename... Classes>
struct ClassList
{
};

using NodeClasses =
    ClassList<CompositionNode, Pattern, Generator, PluginNode, MixerNode, SampleSourceNode, DecodedSampleNode, Waveform,
              Slicer, Granular, Rhythm, Sequencer, MidiOutputNode, MidiInputNode, GroupNode, GroupInputNode,
              GroupOutputNode, LiveCode, OscInputNode, OscOutputNode, AudioInputNode, MidiSplitterNode, MidiCCOutNode,
              Transformer, ProbabilityGate, TransposeTransformer, VelocityScaler, SetMidiChannel, MidiRoundRobin,
              NoteDelay, GateLength, Latch, Strum, NoteFilter, ChordGenerator, Arpeggiator, EuclideanRhythm, Humanize,
              ScaleQuantizer, RandomTranspose, MarkovChain, StyleLearner>;

using PluginClasses =
    ClassList<engine::Plugin, engine::AuxReturnPlugin, engine::AuxSendPlugin, engine::ChorusPlugin,
              engine::CompressorPlugin, engine::DelayPlugin, engine::EqualiserPlugin, engine::ExternalPlugin,
              engine::FourOscPlugin, engine::LevelMeterPlugin, engine::LowPassPlugin, MidiTapPlugin,
              engine::PhaserPlugin, engine::RackInstance, engine::ReverbPlugin, engine::SamplerPlugin,
              engine::ToneGeneratorPlugin, engine::VolumeAndPanPlugin, BuiltInPlugin, MixerChannelPlugin,
              MonoDuplicatorPlugin, RecordingCapturePlugin, SpectrumCapturePlugin, UtilityPlugin, DromkoPlugin,
              LirunePlugin, MasteringChainPlugin, SampleSourcePlugin, GranularPlugin, SlicerPlugin, TapewalkPlugin,
              TaboraPlugin, song::SongAudioCapturePlugin, song::SongAutomationPlugin, song::SongMidiOutputPlugin,
              song::SongPlaybackPlugin>;

using SourceClasses = ClassList<ModSource, LFOSource, EnvelopeSource, StepSequencerSource, RandomSource, MeteredSource,
                                EnvelopeFollowerSource, AudioSidechainSource, MacroKnobSource, MidiSource,
                                MiniNotationSource, OscSource, AutomationSource>;

/** For one object: every class of the list answers kindCast exactly as dynamic_cast
    does, and exactly one class's tag is the object's own, the class typeid names. */
template <typename Root, typename... Classes>
void expectTagsMatchTheLanguage (Root& object, ClassList<Classes...>, const juce::String& label)
{
    // Counts the listed classes whose tag is the object's. Zero means the object answers with a
    // tag that no listed class has. Two would mean that two listed classes share a tag, as happens
    // when a listed subclass declares none and inherits the one of its base.
    int ownTags = 0;

    // The argument is a typed null pointer that only tells the lambda which class to test; it is
    // never dereferenced.
    auto checkOne = [&] (auto* typeMarker)
    {
        using Class = std::remove_pointer_t<decltype (typeMarker)>;
        // Comparing the pointers, not just whether they are null, also catches a cast that
        // succeeds but lands on a different address.
        EXPECT_EQ (kindCast<Class> (&object), dynamic_cast<Class*> (&object))
            << label << " as " << typeid (Class).name();
        // Asks the same through a pointer to const, which has to give a pointer to const with the
        // same answer.
        EXPECT_EQ (kindCast<Class> (static_cast<const Root*> (&object)), dynamic_cast<const Class*> (&object)) << label;

        // Tags are told apart by their address, so each tagged class needs a static object of its
        // own.
        if (&object.getClassTag() == &Class::classTag)
        {
            ++ownTags;
            // typeid names the exact dynamic type. A subclass without a tag would match its base's
            // tag above and fail here: a DerivedTransformer carries the tag of
            // TransposeTransformer, but its typeid is another.
            EXPECT_TRUE (typeid (object) == typeid (Class)) << label << " carries the tag of " << typeid (Class).name();
        }
    };

    (checkOne (static_cast<Classes*> (nullptr)), ...);
    // Checked after the whole list was tried, because only then is the count final.
    EXPECT_EQ (ownTags, 1) << label << " (" << typeid (object).name() << ") has no tag of its own";
}

/** A node made elsewhere with a catalogue code is not taken for that code's class. */
struct ForeignPatternCodeNode : public CompositionNode
{
    // The base gets the pattern code although this class is no Pattern, so a cast that went by the
    // code would accept it. With no tag declared here, the object answers with the tag of
    // CompositionNode.
    ForeignPatternCodeNode() : CompositionNode (NodeType::pattern) {}
    void advance (double) override {}
    void reset() override {}
};

/** A subclass that declares no tag answers as its tagged base. */
struct DerivedTransformer : public TransposeTransformer
{
};

} // namespace

TEST (KindCast, EveryCatalogueNodeAnswersExactlyItsOwnClass)
{
    const auto& factory = NodeFactory::getDefault();
    int made = 0;

    // Walks the codes from 0 up to midiCCOut, so a code numbered above midiCCOut would not be
    // visited; the bound has to follow the highest code.
    for (int code = 0; code <= NodeType::midiCCOut; ++code)
    {
        // The transformer code alone does not name one class, so transformers are made by name in
        // the second loop. Codes the factory cannot create are passed over.
        if (code == NodeType::transformer || ! factory.canCreate (code))
            continue;

        auto node = factory.createNew (code);
        // An ASSERT rather than an EXPECT, since the node is dereferenced on the next line.
        ASSERT_NE (node, nullptr) << code;
        expectTagsMatchTheLanguage (*node, NodeClasses {}, NodeType::getName (code));
        ++made;
    }

    // All transformers share one code, and the name passed beside it picks the class.
    for (auto& name : Transformer::getTransformerTypeNames())
    {
        auto node = factory.createNew (NodeType::transformer, name);
        ASSERT_NE (node, nullptr) << name;
        expectTagsMatchTheLanguage (*node, NodeClasses {}, name);
        ++made;
    }

    // With an empty catalogue both loops would pass without checking anything; this makes that
    // case fail.
    EXPECT_GT (made, 0);
}

TEST (KindCast, NodesMadeOutsideTheCatalogueAreNotTakenForACatalogueClass)
{
    ForeignPatternCodeNode foreign;
    // The pointer is first widened to the root class, so that kindCast has to decide from the
    // object and not from the static type.
    EXPECT_EQ (kindCast<Pattern> (static_cast<CompositionNode*> (&foreign)), nullptr);
    EXPECT_EQ (&foreign.getClassTag(), &CompositionNode::classTag);

    DerivedTransformer derived;
    CompositionNode* asNode = &derived;
    // The object answers with the tag of TransposeTransformer, so the cast to that class and the
    // one to its parent Transformer both succeed.
    EXPECT_EQ (kindCast<TransposeTransformer> (asNode), &derived);
    EXPECT_EQ (kindCast<Transformer> (asNode), &derived);
    // A class beside it under the same parent must be refused, even though both are transformers.
    EXPECT_EQ (kindCast<VelocityScaler> (asNode), nullptr);

    // A null pointer gives null, as it does with dynamic_cast.
    EXPECT_EQ (kindCast<MixerNode> (static_cast<CompositionNode*> (nullptr)), nullptr);
}

TEST (KindCast, EveryRegisteredPluginTypeAnswersExactlyItsOwnClass)
{
    auto engine = engine::test::makeTestEngine();
    // Has to come before the type IDs are read below, so that Kalvo's own plug-in types are among
    // them.
    KalvoEngine::registerBuiltInPluginTypes (*engine);
    auto edit = engine::Edit::createEmpty (*engine);
    int made = 0;

    for (auto& type : engine->getPluginManager().getBuiltInTypeIDs())
    {
        if (type == engine::ExternalPlugin::xmlTypeName)
            continue; // needs a hosted plug-in; its class is checked through the list on every other object

        // The smallest state that names a plug-in: a tree with the plug-in tag and the type
        // property, from which the manager picks the class to make.
        juce::ValueTree state (engine::Plugin::pluginTag);
        state.setProperty (engine::Plugin::typeProperty, type, nullptr);
        auto plugin = engine->getPluginManager().createPlugin ({ *edit, state, true });
        ASSERT_NE (plugin, nullptr) << type;
        expectTagsMatchTheLanguage (*plugin, PluginClasses {}, type);
        ++made;
    }

    // A lower bound and not an equality, because the list of types may hold more than Kalvo's own.
    EXPECT_GE (made, (int) KalvoEngine::builtInPluginTypeIDs.size());
}

TEST (KindCast, EveryModulationSourceKindAnswersExactlyItsOwnClass)
{
    int made = 0;

    // Kinds are numbered from 0 without gaps, and the first kind with an empty name ends the loop.
    for (int kind = 0; ModSourceFactory::getTypeName (kind).isNotEmpty(); ++kind)
    {
        auto source = ModSourceFactory::create (kind);
        ASSERT_NE (source, nullptr) << kind;
        expectTagsMatchTheLanguage (*source, SourceClasses {}, ModSourceFactory::getTypeName (kind));
        ++made;
    }

    // Ties the loop to the enum: automation has to be the last kind. If a kind in between lost its
    // name, the loop would stop early and the count would fall short here.
    EXPECT_EQ (made, ModSource::automation + 1);
}
