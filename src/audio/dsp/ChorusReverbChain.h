#pragma once

#include "audio/dsp/StereoChorus.h"

namespace kalvo
{

/** The effect stages after the voices of the wavetable and vocal synths: an
    optional StereoChorus, then an optional juce::Reverb whose wet level is the
    mix and dry level 1 - mix (width 1, never frozen). Audio thread after prepare.
*/
class ChorusReverbChain
{
public:
    struct Settings
    {
        bool chorusEnabled = false;
        float chorusSpeed = 0.5f, chorusDepth = 0.3f, chorusMix = 0.3f;
        bool reverbEnabled = false;
        float reverbSize = 0.5f, reverbDamping = 0.5f, reverbMix = 0.3f;
    };

    /** Message thread: the rate, cleared lines and the reverb's parameters from the settings. */
    void prepare (double sampleRate, const Settings&);

    /** Runs the enabled stages over the block in place; stereo or mono reverb by channel count. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const Settings&) noexcept;

private:
    void setReverbParameters (const Settings&) noexcept;

    StereoChorus chorus;
    juce::Reverb reverb;
};

} // namespace kalvo
