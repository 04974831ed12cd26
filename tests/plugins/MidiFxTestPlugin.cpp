// A test MIDI effect without audio: transposes notes by its "transpose"
// parameter (saved with its state) and passes every other message on.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class MidiFxTestPlugin : public juce::AudioProcessor
{
public:
    // Empty bus properties give the processor no audio inputs or outputs.
    MidiFxTestPlugin() : AudioProcessor (BusesProperties())
    {
        // addParameter takes ownership, so the raw pointer stays valid for the processor's life
        // and is not deleted here.
        addParameter (transpose = new juce::AudioParameterInt ({ "transpose", 1 }, "Transpose", -24, 24, 0));
    }

    const juce::String getName() const override { return "Kalvo Test MidiFx"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }

    // Reserves 8192 bytes up front, so that processBlock need not grow the buffer for ordinary
    // blocks.
    void prepareToPlay (double, int) override { scratch.ensureSize (8192); }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        // After the swap at the end of the previous block this holds that block's input, which
        // would otherwise be played again.
        scratch.clear();
        const auto shift = transpose->get();

        for (const auto metadata : midi)
        {
            auto message = metadata.getMessage();

            // Note-offs move with their note-ons, or transposed notes would hang. The result is
            // held to 0 to 127: note 120 shifted by 24 becomes 127, not 144.
            if (message.isNoteOnOrOff())
                message.setNoteNumber (juce::jlimit (0, 127, message.getNoteNumber() + shift));

            // Keeps the sample position, so events stay in order and in time.
            scratch.addEvent (message, metadata.samplePosition);
        }

        midi.swapWith (scratch); // both keep their capacity: no allocation here
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& data) override
    {
        // The false makes the stream replace the block's contents instead of appending to them.
        juce::MemoryOutputStream (data, false).writeInt (transpose->get());
    }

    void setStateInformation (const void* data, int size) override
    {
        // Data shorter than one int is ignored and the parameter keeps its value.
        if (size >= (int) sizeof (int))
            *transpose = juce::MemoryInputStream (data, (size_t) size, false).readInt();
    }

private:
    juce::AudioParameterInt* transpose = nullptr;
    juce::MidiBuffer scratch;
};
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MidiFxTestPlugin(); }
