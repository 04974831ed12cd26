/*
 * Runs the plug-in on the audio thread. processBlock takes processingLock if it is free, cuts a
 * block longer than the scratch buffers into pieces and gives each to processBlockChunk. That one
 * builds the port buffers, transport and input events, calls the plug-in, copies scratch output
 * into the host's buffer and queues reported parameter changes in pluginToHost. Channels are
 * numbered straight through all ports of a direction, and the code that builds buffers and the
 * code that copies back must count them alike. sizeProcessingBuffers has to run beforehand, once
 * the port lists are settled.
 */
#include "hosting/CLAPPluginInstance.h"

#include <cmath>

namespace juce
{

namespace
{
clap_event_header_t makeHeader (uint32_t size, uint32_t time, uint16_t type) noexcept
{
    return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}

// Beats as a whole number of 1/2^31 steps, rounded to the nearest: 1.5 beats become 3221225472.
int64_t toFixedPoint (double value) noexcept { return (int64_t) std::llround (value * (double) CLAP_BEATTIME_FACTOR); }
} // namespace

// Message thread, under processingLock: nothing here runs while a block is processed.
void CLAPPluginInstance::sizeProcessingBuffers (int maximumBlockSize)
{
    // clear keeps the capacity, so the reserve here is what lets buildAudioBuffers refill the
    // vectors on the audio thread.
    inputBuffers.clear();
    inputBuffers.reserve (inputPortChannels.size());
    outputBuffers.clear();
    outputBuffers.reserve (outputPortChannels.size());
    inputChannelPointers.assign ((size_t) jmax (0, numInputChannels), nullptr);
    outputChannelPointers.assign ((size_t) jmax (0, numOutputChannels), nullptr);

    if (maximumBlockSize > 0)
    {
        // Sized for the wider direction, because ports of either direction fall back to this
        // buffer, and at least one channel, because the fallback clamps to the last one. Its
        // length is also the longest piece processBlock hands on.
        scratchInput.setSize (jmax (1, numInputChannels, numOutputChannels), maximumBlockSize);
        scratchInput.clear();
        scratchOutput.setSize (jmax (1, numOutputChannels), maximumBlockSize);
        scratchOutput.clear();
    }

    // Room for one value of every parameter besides the block's MIDI.
    const auto events = inputEventsPerBlock + parameterMap.size();
    // With 100 parameters that is 2148 events and 2148 * 64 + 65536 = 203008 bytes.
    inputEvents.reserve (events * bytesPerEvent + sysexBytesPerBlock, events);
}

void CLAPPluginInstance::processBlock (AudioBuffer<double>& buffer, MidiBuffer&)
{
    // No double-precision support is declared: silence.
    if (! buffer.hasBeenCleared())
        buffer.clear();
}

void CLAPPluginInstance::processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    // Never waits: while activation changes the block passes through untouched.
    if (! processingLock.tryEnter())
        return;

    if (activated && clapPlugin != nullptr && buffer.getNumSamples() > 0)
    {
        const auto total = buffer.getNumSamples();
        // With no scratch buffer the whole block counts as one piece.
        const auto maximum = scratchInput.getNumSamples() > 0 ? scratchInput.getNumSamples() : total;

        if (total <= maximum)
        {
            processBlockChunk (buffer, midi);
        }
        else
        {
            // The plug-in never gets more frames than it was activated for.
            for (int start = 0; start < total; start += maximum)
            {
                // With a maximum of 512, a block of 1200 frames runs as 512, 512 and 176.
                const auto length = jmin (maximum, total - start);
                // Refers to the host's own samples from start onwards, so what is written to the
                // piece lands in the host's block.
                AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
                chunkMidi.clear();

                // Times become relative to the piece: an event at 600 goes to the second piece at
                // 88. The range excludes its end, so an event on a border falls into one piece
                // only.
                for (const auto metadata : midi)
                    if (metadata.samplePosition >= start && metadata.samplePosition < start + length)
                        chunkMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition - start);

                processBlockChunk (piece, chunkMidi);
            }
        }
    }

    // Released by hand, so no path after a successful tryEnter may return before this line.
    processingLock.exit();
}

void CLAPPluginInstance::processBlockChunk (AudioBuffer<float>& buffer, MidiBuffer& midi) noexcept
{
    // The plug-in writes through raw pointers, which JUCE does not notice; a buffer still marked
    // as cleared would be taken for silence later.
    buffer.setNotClear();
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();

    if (frames == 0)
        return;

    // Without known ports, or with scratch shorter than the block, the simple layout of one input
    // and one output further down is used.
    const auto portsBuilt =
        ! (inputPortChannels.empty() && outputPortChannels.empty()) && scratchInput.getNumSamples() >= frames;

    if (portsBuilt)
    {
        // The null argument keeps inputs out of the output scratch. Outputs pass
        // outputPortInPlace, which tells for each port whether it may write over the host's
        // channels.
        buildAudioBuffers (inputBuffers, inputPortChannels, inputChannelPointers, buffer, nullptr);
        buildAudioBuffers (outputBuffers, outputPortChannels, outputChannelPointers, buffer, &outputPortInPlace);
    }
    else
    {
        inputBuffers.clear();
        outputBuffers.clear();
    }

    const auto* transportEvent = fillTransport();
    generatePluginInputEvents (midi);

    clap_process_t process {};
    // -1 tells the plug-in that there is no steady sample clock.
    process.steady_time = -1;
    process.frames_count = (uint32_t) frames;
    process.transport = transportEvent;
    process.in_events = inputEvents.inputView();
    process.out_events = outputEvents.outputView();

    clap_audio_buffer_t hostIn {}, hostOut {};

    if (! inputBuffers.empty() || ! outputBuffers.empty())
    {
        process.audio_inputs = inputBuffers.empty() ? nullptr : inputBuffers.data();
        process.audio_inputs_count = (uint32_t) inputBuffers.size();
        process.audio_outputs = outputBuffers.empty() ? nullptr : outputBuffers.data();
        process.audio_outputs_count = (uint32_t) outputBuffers.size();
    }
    else
    {
        // The host's buffer as one input and one output.
        hostIn.data32 = const_cast<float**> (buffer.getArrayOfWritePointers());
        hostIn.channel_count = (uint32_t) channels;
        // Both share one channel array, so the plug-in works in place and nothing needs copying
        // back.
        hostOut = hostIn;
        process.audio_inputs = &hostIn;
        process.audio_inputs_count = numInputChannels >= 1 && channels > 0 ? 1 : 0;
        process.audio_outputs = &hostOut;
        process.audio_outputs_count = numOutputChannels >= 1 && channels > 0 ? 1 : 0;
    }

    clapPlugin->process (clapPlugin, &process);

    if (portsBuilt && ! outputPortInPlace.empty())
    {
        int channel = 0;

        for (size_t port = 0; port < outputPortChannels.size(); ++port)
        {
            // The channel count also advances over ports that need no copy. With two stereo ports
            // and only the second in scratch, channels 2 and 3 are copied.
            for (int c = 0; c < outputPortChannels[port]; ++c, ++channel)
            {
                if (port < outputPortInPlace.size() && ! outputPortInPlace[port] && channel < channels
                    && channel < scratchOutput.getNumChannels())
                    buffer.copyFrom (channel, 0, scratchOutput, channel, 0, frames);
            }
        }
    }

    readPluginOutputEvents();
}

// Fills one buffer per port, each pointing at its run of the flat pointer list: ports of 2 and 1
// channels take entries 0 to 1 and entry 2.
void CLAPPluginInstance::buildAudioBuffers (std::vector<clap_audio_buffer_t>& buffers,
                                            const std::vector<int>& portChannels, std::vector<float*>& pointers,
                                            AudioBuffer<float>& host, const std::vector<bool>* inPlace) noexcept
{
    buffers.clear();
    size_t j = 0;

    for (size_t port = 0; port < portChannels.size(); ++port)
    {
        const auto n = (size_t) portChannels[port];
        const auto first = j;
        const auto usesScratch = inPlace != nullptr && port < inPlace->size() && ! (*inPlace)[port];

        for (size_t c = 0; c < n && j < pointers.size(); ++c, ++j)
        {
            // The order matters: a port that may not work in place gets scratch even if the host
            // has that channel. A channel the host lacks gets spare memory, so the plug-in never
            // meets a null pointer there.
            if (usesScratch && (int) j < scratchOutput.getNumChannels())
            {
                pointers[j] = scratchOutput.getWritePointer ((int) j);
            }
            else if ((int) j < host.getNumChannels())
            {
                pointers[j] = host.getWritePointer ((int) j);
            }
            else
            {
                pointers[j] = scratchInput.getWritePointer (jmin ((int) j, scratchInput.getNumChannels() - 1));
            }
        }

        // Too few pointers for the whole port: it and the ports after it are left out, as a short
        // list would be read past its end.
        if (pointers.size() < first + n)
            break;

        // Capacity was reserved for every port, so this never allocates.
        buffers.push_back ({ pointers.data() + first, nullptr, (uint32_t) n, 0, 0 });
    }
}

// Null without a play head or position, which CLAP reads as a free-running host. Otherwise points
// at a member that the next call overwrites.
const clap_event_transport_t* CLAPPluginInstance::fillTransport() noexcept
{
    transport = {};
    transport.header = makeHeader (sizeof (clap_event_transport_t), 0, CLAP_EVENT_TRANSPORT);
    // Placeholder values: the matching flags stay off until the play head supplies real ones.
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    auto* head = getPlayHead();

    if (head == nullptr)
        return nullptr;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return nullptr;

    if (auto bpm = position->getBpm())
    {
        transport.tempo = *bpm;
        transport.flags |= CLAP_TRANSPORT_HAS_TEMPO;
    }

    if (auto sig = position->getTimeSignature())
    {
        transport.tsig_num = (uint16_t) sig->numerator;
        transport.tsig_denom = (uint16_t) sig->denominator;
        transport.flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    }

    if (auto ppq = position->getPpqPosition())
    {
        transport.song_pos_beats = toFixedPoint (*ppq);
        transport.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    }

    if (auto seconds = position->getTimeInSeconds())
    {
        transport.song_pos_seconds = (int64_t) std::llround (*seconds * (double) CLAP_SECTIME_FACTOR);
        transport.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    }

    if (auto barStart = position->getPpqPositionOfLastBarStart())
        transport.bar_start = toFixedPoint (*barStart);

    if (position->getIsPlaying())
        transport.flags |= CLAP_TRANSPORT_IS_PLAYING;

    if (position->getIsRecording())
        transport.flags |= CLAP_TRANSPORT_IS_RECORDING;

    if (position->getIsLooping())
    {
        transport.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;

        if (auto loop = position->getLoopPoints())
        {
            // The loop is given in beats only; its fields in seconds stay 0.
            transport.loop_start_beats = toFixedPoint (loop->ppqStart);
            transport.loop_end_beats = toFixedPoint (loop->ppqEnd);
        }
    }

    return &transport;
}

// Parameter values go in first, at time 0, and MIDI follows in the buffer's time order, which
// keeps the list sorted as CLAP requires. Emptying the queue here means that the first piece of a
// split block takes the waiting values.
void CLAPPluginInstance::generatePluginInputEvents (const MidiBuffer& midi) noexcept
{
    inputEvents.clear();
    outputEvents.clear();

    hostToPlugin.consume (
        [this] (clap_id id, const HostToPluginParamQueueValue& v, void* cookie)
        {
            clap_event_param_value_t event {};
            event.header = makeHeader (sizeof (event), 0, CLAP_EVENT_PARAM_VALUE);
            event.param_id = id;
            event.cookie = cookie;
            event.note_id = -1;
            event.port_index = 0;
            event.channel = -1;
            event.key = -1;
            event.value = v.value;
            inputEvents.push (event.header);
        });

    addMidiEvents (midi);
}

void CLAPPluginInstance::addMidiEvents (const MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const auto time = (uint32_t) jmax (0, metadata.samplePosition);

        // JUCE counts a note-on with velocity 0 as a note-off, so the bytes 0x90 60 0 go out as
        // NOTE_OFF for key 60.
        if (message.isNoteOnOrOff())
        {
            clap_event_note_t note {};
            const auto on = message.isNoteOn();
            note.header = makeHeader (sizeof (note), time, (uint16_t) (on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF));
            note.note_id = -1;
            note.port_index = 0;
            // JUCE counts channels from 1, CLAP from 0.
            note.channel = (int16_t) (message.getChannel() - 1);
            note.key = (int16_t) message.getNoteNumber();
            note.velocity = on ? message.getVelocity() / 127.0 : (metadata.numBytes > 2 ? metadata.data[2] : 0) / 127.0;
            inputEvents.push (note.header);
        }
        else
        {
            clap_event_midi_t event {};
            event.header = makeHeader (sizeof (event), time, CLAP_EVENT_MIDI);
            event.port_index = 0;

            // The event starts zeroed, so a two-byte message leaves its third byte 0.
            for (int i = 0; i < 3 && i < metadata.numBytes; ++i)
                event.data[i] = metadata.data[i];

            inputEvents.push (event.header);
        }
    }
}

void CLAPPluginInstance::readPluginOutputEvents() noexcept
{
    for (uint32_t i = 0; i < outputEvents.size(); ++i)
    {
        const auto* header = outputEvents.get (i);

        // Type numbers have the meanings used below only within the core event space.
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        PluginToHostParamQueueValue v;

        // The size is checked before the cast, so a short event is never read beyond its end.
        if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof (clap_event_param_value_t))
        {
            const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);
            v.hasValue = true;
            // Narrowed to float because the queue packs the value into the upper 32 bits of one
            // 64-bit word, beside the flags.
            v.value = (float) event.value;
            pluginToHost.write (event.param_id, v);
        }
        else if ((header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
                 && header->size >= sizeof (clap_event_param_gesture_t))
        {
            const auto& event = *reinterpret_cast<const clap_event_param_gesture_t*> (header);
            v.hasGesture = true;
            v.gestureBegins = header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
            pluginToHost.write (event.param_id, v);
        }
    }
}

} // namespace juce
