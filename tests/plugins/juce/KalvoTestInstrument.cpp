// A small JUCE instrument for Kalvo's hosting tests, built as VST3 and LV2: a sine
// voice, two parameters and a state that carries them.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Plays one note at a time: activeNote is the sounding key, or -1 for silence, and a new note
// replaces the old one.
class KalvoTestInstrument : public juce::AudioProcessor
{
public:
    KalvoTestInstrument()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter gives ownership to the base class; the raw pointers are kept for reading
        // and must not be deleted.
        addParameter (level = new juce::AudioParameterFloat ({ "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
        addParameter (octave = new juce::AudioParameterInt ({ "octave", 1 }, "Octave", -2, 2, 0));
    }

    const juce::String getName() const override { return "KalvoTestInstrument"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    // Clears the note, so that one held before a restart doesn't sound on.
    void prepareToPlay (double sampleRate, int) override
    {
        rate = sampleRate;
        activeNote = -1;
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        auto position = 0;

        // Each stretch up to an event is rendered before the event is applied. With a note-on at
        // sample 100 of 512, samples 0 to 99 use the old note and 100 to 511 the new one. The last
        // stretch is rendered after the loop.
        for (const auto metadata : midi)
        {
            render (buffer, position, metadata.samplePosition);
            position = metadata.samplePosition;
            const auto message = metadata.getMessage();

            // Only the note-off of the sounding key ends it: with 60 held, then 64 played,
            // releasing 60 leaves 64 sounding.
            if (message.isNoteOn())
                activeNote = message.getNoteNumber();
            else if (message.isNoteOff() && message.getNoteNumber() == activeNote)
                activeNote = -1;
        }

        render (buffer, position, buffer.getNumSamples());
    }

    void getStateInformation (juce::MemoryBlock& block) override
    {
        juce::XmlElement xml ("KalvoTestInstrument");
        xml.setAttribute ("level", (double) level->get());
        xml.setAttribute ("octave", octave->get());
        copyXmlToBinary (xml, block);
    }

    void setStateInformation (const void* data, int size) override
    {
        // Data that can't be read as this XML gives null and leaves the parameters alone. A
        // missing attribute falls back to the parameter's default.
        if (auto xml = getXmlFromBinary (data, size))
        {
            *level = (float) xml->getDoubleAttribute ("level", 0.5);
            *octave = xml->getIntAttribute ("octave", 0);
        }
    }

private:
    // Renders from up to but not including to, so neighbouring stretches don't overlap and equal
    // bounds render nothing.
    void render (juce::AudioBuffer<float>& buffer, int from, int to)
    {
        if (activeNote < 0)
            return;

        // An octave is 12 notes: note 69 with octave 1 becomes 81, or 880 Hz.
        const auto frequency = juce::MidiMessage::getMidiNoteInHertz (activeNote + 12 * octave->get());

        for (int i = from; i < to; ++i)
        {
            const auto sample = level->get() * (float) std::sin (phase);
            // Moves on once per sample, not per channel, and carries over between blocks so that
            // the sine has no jumps at their edges.
            phase += juce::MathConstants<double>::twoPi * frequency / rate;

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, sample);
        }
    }

    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterInt* octave = nullptr;
    double rate = 48000.0, phase = 0.0;
    int activeNote = -1;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KalvoTestInstrument(); }
