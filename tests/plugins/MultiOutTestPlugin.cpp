// A test instrument with two stereo output buses: a steady tone on each pair,
// 300 Hz on channels 1/2 and 1200 Hz on channels 3/4, so a test can tell where
// each pair arrives. Its "level" parameter is saved with its state; "aux" (1 by
// default) scales the second pair alone, so a test can silence it.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class MultiOutTestPlugin : public juce::AudioProcessor
{
public:
    static constexpr double mainHz = 300.0, auxHz = 1200.0;

    MultiOutTestPlugin()
        : AudioProcessor (BusesProperties()
                              .withOutput ("Main", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Aux", juce::AudioChannelSet::stereo(), true))
    {
        // The processor owns both parameters once they are added; the members are only pointers
        // for reading and setting them.
        addParameter (level = new juce::AudioParameterFloat ({ "level", 1 }, "Level", 0.0f, 1.0f, 0.25f));
        addParameter (aux = new juce::AudioParameterFloat ({ "aux", 1 }, "Aux Level", 0.0f, 1.0f, 1.0f));
    }

    const juce::String getName() const override { return "Kalvo Test MultiOut"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Each output may be stereo or switched off, so a host can run the main pair alone; mono
        // and wider layouts are refused.
        for (const auto& bus : layout.outputBuses)
            if (! bus.isDisabled() && bus != juce::AudioChannelSet::stereo())
                return false;

        return layout.inputBuses.isEmpty();
    }

    void prepareToPlay (double sampleRate, int) override
    {
        rate = sampleRate;
        // Both tones start from phase zero after each prepare, so a render from here is
        // repeatable.
        mainPhase = auxPhase = 0.0;
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto gain = level->get();
        // Phase advance per sample in radians: at 48000 Hz the 300 Hz tone takes 160 samples for a
        // cycle and the 1200 Hz tone 40.
        const auto mainStep = juce::MathConstants<double>::twoPi * mainHz / rate;
        const auto auxStep = juce::MathConstants<double>::twoPi * auxHz / rate;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto mainValue = gain * (float) std::sin (mainPhase);
            // The level applies to both pairs, aux to this one only; with the defaults both tones
            // peak at 0.25.
            const auto auxValue = gain * aux->get() * (float) std::sin (auxPhase);
            // Wrapping at two pi keeps the phase small, so a long run does not lose precision in
            // the sine.
            mainPhase = std::fmod (mainPhase + mainStep, juce::MathConstants<double>::twoPi);
            auxPhase = std::fmod (auxPhase + auxStep, juce::MathConstants<double>::twoPi);

            // Loops over the channels the buffer really has, so with the second bus off nothing is
            // written past the first pair.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, c < 2 ? mainValue : auxValue);
        }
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
        // Only the level is written. Restoring a state therefore leaves aux at whatever value it
        // has.
        juce::MemoryOutputStream (data, false).writeFloat (level->get());
    }

    void setStateInformation (const void* data, int size) override
    {
        // Fewer than four bytes cannot hold the float, so such data leaves the level unchanged.
        if (size >= (int) sizeof (float))
            *level = juce::MemoryInputStream (data, (size_t) size, false).readFloat();
    }

private:
    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterFloat* aux = nullptr;
    // The rate has a usable value from the start, so the phase steps never divide by zero even
    // before prepareToPlay.
    double rate = 44100.0, mainPhase = 0.0, auxPhase = 0.0;
};
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MultiOutTestPlugin(); }
