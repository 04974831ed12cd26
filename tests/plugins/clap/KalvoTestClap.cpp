// Small CLAP plug-ins for Kalvo's tests, built from Kalvo's own ABI declarations:
// a stereo gain effect and a sine synth with notes, parameters, state and an X11
// editor that uses the host's timer and file-descriptor support.
//
// KALVO_TEST_CLAP_VARIANT: 0 both plug-ins; 1 a module listing 2000 gain
// descriptors; 2 a module whose entry refuses to initialise; 3 both plug-ins
// without an editor and without the call that reads a parameter's value.

#include "hosting/ClapAbi.h"
#include "TestClapStats.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef KALVO_TEST_CLAP_VARIANT
#define KALVO_TEST_CLAP_VARIANT 0
#endif

namespace
{
// One instance serves the whole module, so counts add up over all plug-in instances and outlive
// each of them.
KalvoTestClapStats stats;
constexpr bool bare = KALVO_TEST_CLAP_VARIANT == 3;

// The ids also index stats.values, which has 64 slots, so a new id has to stay below 64. Gain and
// synth share no id, which keeps their recorded values apart.
constexpr clap_id gainParam = 1, levelParam = 10, pitchParam = 11, extraParam = 12, toneParam = 13;
constexpr uint32_t synthWindowColour = 0x2e7d32;

const char* const gainFeatures[] = { "audio-effect", "stereo", nullptr };
const char* const synthFeatures[] = { "instrument", "synthesizer", nullptr };

// The bare module's plug-ins have ids and names of their own: both modules can be listed together.
constexpr const char* gainId = bare ? "com.kalvo.test.bare.gain" : "com.kalvo.test.gain";
constexpr const char* gainName = bare ? "Kalvo Test Bare Gain" : "Kalvo Test Gain";
constexpr const char* synthId = bare ? "com.kalvo.test.bare.synth" : "com.kalvo.test.synth";
constexpr const char* synthName = bare ? "Kalvo Test Bare Synth" : "Kalvo Test Synth";

const clap_plugin_descriptor_t gainDescriptor { CLAP_VERSION, gainId, gainName, "Kalvo Tests",   "",
                                                "",           "",     "1.0.0",  "A stereo gain", gainFeatures };

const clap_plugin_descriptor_t synthDescriptor { CLAP_VERSION, synthId, synthName, "Kalvo Tests",  "",
                                                 "",           "",      "1.0.0",   "A sine synth", synthFeatures };

// A negative key marks the voice as free. The phase is in radians and is never wrapped.
struct Voice
{
    int key = -1;
    double phase = 0.0;
};

// The object behind each clap_plugin_t given to the host. The struct is embedded here and its
// plugin_data points back to the whole object, so the host's pointer is valid just as long as this
// object lives.
struct TestPlugin
{
    clap_plugin_t plugin {};
    const clap_host_t* host = nullptr;
    bool isSynth = false;
    bool dead = false;
    bool active = false;
    double sampleRate = 48000.0;

    // Set while processing, read by the main thread's value calls.
    std::atomic<double> gain { 1.0 }, level { 0.5 }, pitch { 0.0 }, extra { 0.0 }, tone { 0.5 };
    // Controller 20 adds a parameter, 21 only changes values; the rescan is asked
    // for on the main thread.
    std::atomic<bool> hasExtraParam { false };
    // Zero means that nothing is pending. handleEvent stores the flags and pluginOnMainThread
    // takes them.
    std::atomic<uint32_t> pendingRescan { 0 };
    // Controller 23 switches to the other parameter set (as a preset might): level
    // and tone in place of level and pitch. The switch and its full rescan happen
    // on the main thread.
    std::atomic<bool> alternateSet { false }, switchSetPending { false };
    Voice voices[16];

    // Editor
    bool guiCreated = false;
    Display* display = nullptr;
    Window window = 0;
    // CLAP_INVALID_ID here and -1 in fd mean "not registered"; guiDestroy unregisters only what
    // differs from them.
    clap_id timerId = CLAP_INVALID_ID;
    int fd = -1;
    uint32_t width = 0, height = 0;
};

// Callbacks that need nothing from the plug-in still go through here, so that a call after destroy
// is counted. Reading the dead flag works because pluginDestroy keeps the memory.
TestPlugin* self (const clap_plugin_t* p)
{
    auto* t = static_cast<TestPlugin*> (p->plugin_data);

    if (t->dead)
        ++stats.callsAfterDestroy;

    return t;
}

// Gives null when there is no host, no get_extension or no such extension, so callers check the
// result. The cast is unchecked: Ext has to be the struct that belongs to the id.
template <typename Ext>
const Ext* hostExtension (const TestPlugin& t, const char* id)
{
    return t.host != nullptr && t.host->get_extension != nullptr
               ? static_cast<const Ext*> (t.host->get_extension (t.host, id))
               : nullptr;
}

// Decides which parameters exist at this moment. The value, text and set calls all ask here, so
// they agree: id 11 answers on a synth until the sets are switched, after which it gives null and
// 13 answers instead.
std::atomic<double>* valueOf (TestPlugin& t, clap_id id)
{
    if (id == gainParam && ! t.isSynth)
        return &t.gain;
    if (id == levelParam && t.isSynth)
        return &t.level;
    if (id == pitchParam && t.isSynth && ! t.alternateSet)
        return &t.pitch;
    if (id == extraParam && t.isSynth && t.hasExtraParam && ! t.alternateSet)
        return &t.extra;
    if (id == toneParam && t.isSynth && t.alternateSet)
        return &t.tone;
    return nullptr;
}

// Ids that valueOf rejects are ignored, which also keeps the index into stats.values in range. The
// value is not clamped.
void setValue (TestPlugin& t, clap_id id, double value)
{
    if (auto* v = valueOf (t, id))
    {
        *v = value;
        stats.values[id] = value;
    }
}

// A controller 7 sets the synth's level and tells the host, inside a gesture.
void reportLevel (TestPlugin& t, double value, const clap_output_events_t* out)
{
    setValue (t, levelParam, value);

    // paramsFlush hands no output list to handleEvent; the level is then set without being
    // reported.
    if (out == nullptr)
        return;

    clap_event_param_gesture_t begin {
        { sizeof (begin), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0 }, levelParam
    };
    clap_event_param_value_t change {};
    change.header = { sizeof (change), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    change.param_id = levelParam;
    // In CLAP, -1 for note, channel and key is a wildcard: the change is for the parameter as a
    // whole, not for one note.
    change.note_id = -1;
    change.channel = change.key = -1;
    change.value = value;
    // The copy keeps the size, space and parameter id; only the type differs between the two
    // gesture events.
    auto end = begin;
    end.header.type = CLAP_EVENT_PARAM_GESTURE_END;
    // The order matters: the host has to see the value between the begin and the end to treat it
    // as part of the gesture.
    out->try_push (out, &begin.header);
    out->try_push (out, &change.header);
    out->try_push (out, &end.header);
}

// Common path for events from pluginProcess and paramsFlush.
void handleEvent (TestPlugin& t, const clap_event_header_t& h, const clap_output_events_t* out = nullptr)
{
    // Type numbers have a meaning only within their space, so another space may use the same
    // number for something else.
    if (h.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    if (h.type == CLAP_EVENT_PARAM_VALUE)
    {
        // The header is the first member of every CLAP event struct, so once the type is known the
        // reference can be cast to the full event.
        const auto& e = reinterpret_cast<const clap_event_param_value_t&> (h);
        ++stats.paramEventsSeen;
        setValue (t, e.param_id, e.value);
    }
    else if (h.type == CLAP_EVENT_NOTE_ON || h.type == CLAP_EVENT_NOTE_OFF)
    {
        const auto& e = reinterpret_cast<const clap_event_note_t&> (h);
        const auto on = h.type == CLAP_EVENT_NOTE_ON;
        (on ? stats.notesOn : stats.notesOff)++;
        stats.lastNoteTime = (int) h.time;

        // A note-on takes the first free voice and stops; a note-off goes on through the array and
        // frees every voice with its key. Key 60 started twice holds two voices, and one note-off
        // ends both. With all 16 in use, a note-on is counted but gets no voice.
        for (auto& v : t.voices)
        {
            if (on && v.key < 0)
            {
                v.key = e.key;
                v.phase = 0.0;
                break;
            }

            if (! on && v.key == e.key)
                v.key = -1;
        }
    }
    else if (h.type == CLAP_EVENT_MIDI)
    {
        const auto& e = reinterpret_cast<const clap_event_midi_t&> (h);
        ++stats.midiEvents;

        // Masking with 0xf0 drops the channel, so 0xb3 is a control change just like 0xb0. The
        // data byte 0 to 127 maps to 0.0 to 1.0; 64 gives about 0.504.
        if (t.isSynth && (e.data[0] & 0xf0) == 0xb0 && e.data[1] == 7)
            reportLevel (t, e.data[2] / 127.0, out);

        // Controller 22 asks the host for a restart.
        if (t.isSynth && (e.data[0] & 0xf0) == 0xb0 && e.data[1] == 22)
            t.host->request_restart (t.host);

        if (t.isSynth && (e.data[0] & 0xf0) == 0xb0 && (e.data[1] == 20 || e.data[1] == 21))
        {
            // Set before the callback is requested, so that the list already has the parameter
            // when the host rescans.
            if (e.data[1] == 20)
                t.hasExtraParam = true;

            // The flags have to be stored before request_callback, or the main thread could run
            // the callback and find nothing to do.
            t.pendingRescan = e.data[1] == 20 ? CLAP_PARAM_RESCAN_INFO : CLAP_PARAM_RESCAN_VALUES;
            t.host->request_callback (t.host);
        }

        if (t.isSynth && (e.data[0] & 0xf0) == 0xb0 && e.data[1] == 23)
        {
            // Only a flag: two of these controllers before the callback runs still give a single
            // switch.
            t.switchSetPending = true;
            t.host->request_callback (t.host);
        }
    }
}

//==============================================================================
// Parameters
// The synth's parameters in the order it lists them. With the added parameter it
// lists pitch before level, so that its order is not the order of the ids.
std::vector<clap_id> listedParameters (const TestPlugin& t)
{
    if (! t.isSynth)
        return { gainParam };
    // Tested before hasExtraParam because the extra parameter is hidden while the other set is in
    // use. The ids listed here have to match those that valueOf accepts, or the host would see
    // parameters whose values it can't read.
    if (t.alternateSet)
        return { levelParam, toneParam };
    if (t.hasExtraParam)
        return { pitchParam, extraParam, levelParam };
    return { levelParam, pitchParam };
}

uint32_t paramsCount (const clap_plugin_t* p) { return (uint32_t) listedParameters (*self (p)).size(); }

// The index is a position in the current list, not an id. With the added parameter, index 0 is
// pitch (id 11) and index 2 is level (id 10).
bool paramsInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
{
    const auto listed = listedParameters (*self (p));
    *info = {};

    if (index >= listed.size())
        return false;

    switch (listed[index])
    {
        // The last three numbers are minimum, maximum and default. The defaults equal the starting
        // values in TestPlugin, so a new instance reports what it really uses.
        case gainParam: *info = { gainParam, CLAP_PARAM_IS_AUTOMATABLE, nullptr, "Gain", "", 0.0, 2.0, 1.0 }; break;
        case levelParam: *info = { levelParam, CLAP_PARAM_IS_AUTOMATABLE, nullptr, "Level", "", 0.0, 1.0, 0.5 }; break;
        case toneParam: *info = { toneParam, CLAP_PARAM_IS_AUTOMATABLE, nullptr, "Tone", "", 0.0, 1.0, 0.5 }; break;
        case extraParam: *info = { extraParam, CLAP_PARAM_IS_AUTOMATABLE, nullptr, "Extra", "", 0.0, 1.0, 0.0 }; break;
        // Stepped, so the host treats it as whole numbers; pluginProcess reads it as semitones.
        case pitchParam:
            *info = { pitchParam, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, nullptr, "Pitch", "", -24.0, 24.0,
                      0.0 };
            break;
        default: return false;
    }

    return true;
}

bool paramsValue (const clap_plugin_t* p, clap_id id, double* out)
{
    if (auto* v = valueOf (*self (p), id))
    {
        *out = *v;
        return true;
    }

    return false;
}

bool paramsValueToText (const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity)
{
    if (valueOf (*self (p), id) == nullptr)
        return false;

    // snprintf cuts the text to the capacity and ends it with a null. A value of 0.5 becomes "0.50
    // units".
    std::snprintf (buffer, capacity, "%.2f units", value);
    return true;
}

// atof reads the leading number and stops at the unit, so text made by paramsValueToText comes
// back: "0.50 units" gives 0.5. Text that doesn't start with a number gives 0.
bool paramsTextToValue (const clap_plugin_t* p, clap_id id, const char* text, double* out)
{
    if (valueOf (*self (p), id) == nullptr)
        return false;

    *out = std::atof (text);
    return true;
}

// Takes parameter changes outside of pluginProcess. Events run through the same handler, so they
// also count in paramEventsSeen; flushedValues goes up for each event in the list, whatever its
// type.
void paramsFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*)
{
    auto* t = self (p);
    ++stats.flushes;

    for (uint32_t i = 0; i < in->size (in); ++i)
    {
        handleEvent (*t, *in->get (in, i));
        ++stats.flushedValues;
    }
}

const clap_plugin_params_t paramsExtension { paramsCount,       paramsInfo,        bare ? nullptr : paramsValue,
                                             paramsValueToText, paramsTextToValue, paramsFlush };

//==============================================================================
// Ports
uint32_t audioPortsCount (const clap_plugin_t* p, bool isInput) { return isInput && self (p)->isSynth ? 0 : 1; }

// Only index 0 exists, and the synth has no audio input. This has to agree with audioPortsCount.
bool audioPortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0 || (isInput && self (p)->isSynth))
        return false;

    *info = {};
    info->id = isInput ? 0 : 1;
    std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "In" : "Out");
    info->channel_count = 2;
    info->port_type = "stereo";
    // No port is offered for in-place processing.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t audioPortsExtension { audioPortsCount, audioPortsGet };

uint32_t notePortsCount (const clap_plugin_t* p, bool isInput) { return isInput && self (p)->isSynth ? 1 : 0; }

bool notePortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info)
{
    if (index != 0 || ! isInput || ! self (p)->isSynth)
        return false;

    *info = {};
    // Notes are preferred as CLAP events, but MIDI has to be offered too: the controllers that
    // handleEvent reacts to arrive only as MIDI events.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    std::snprintf (info->name, sizeof (info->name), "Notes");
    return true;
}

const clap_plugin_note_ports_t notePortsExtension { notePortsCount, notePortsGet };

//==============================================================================
// State: two magic bytes and the values as doubles; read back in 3-byte pieces.
bool stateSave (const clap_plugin_t* p, const clap_ostream_t* stream)
{
    auto* t = self (p);
    // The second byte tells the plug-ins apart. The gain writes 2 + 8 = 10 bytes; the synth writes
    // 2 + 8 + 8 = 18, with level at offset 2 and pitch at offset 10. stateLoad relies on these
    // offsets.
    std::vector<char> bytes { 'K', t->isSynth ? 'S' : 'G' };
    auto append = [&bytes] (double v)
    {
        const auto* c = reinterpret_cast<const char*> (&v);
        bytes.insert (bytes.end(), c, c + sizeof (double));
    };

    if (t->isSynth)
    {
        append (t->level);
        append (t->pitch);
    }
    else
    {
        append (t->gain);
    }

    // A short write counts as a failure, as does a negative result.
    return stream->write (stream, bytes.data(), bytes.size()) == (int64_t) bytes.size();
}

bool stateLoad (const clap_plugin_t* p, const clap_istream_t* stream)
{
    auto* t = self (p);
    std::vector<char> bytes;
    // The small chunk makes the host's stream keep its place over many reads: 18 bytes take six
    // full reads and a seventh that returns 0.
    char chunk[3];

    for (;;)
    {
        const auto n = stream->read (stream, chunk, sizeof (chunk));

        // Zero is the end of the stream and a negative number an error. Both end the loop, and the
        // size check below decides whether enough arrived.
        if (n <= 0)
            break;

        bytes.insert (bytes.end(), chunk, chunk + n);
    }

    // Checked before any value is set, so a rejected state leaves the plug-in as it was.
    const auto expected = t->isSynth ? 18u : 10u;

    if (bytes.size() != expected || bytes[0] != 'K')
        return false;

    auto read = [&bytes] (size_t at)
    {
        double v;
        // Copied rather than cast, since offsets 2 and 10 are not aligned for a double.
        std::memcpy (&v, bytes.data() + at, sizeof (double));
        return v;
    };

    if (t->isSynth)
    {
        // Set through setValue so that the stats show the restored values too.
        setValue (*t, levelParam, read (2));
        setValue (*t, pitchParam, read (10));
    }
    else
    {
        setValue (*t, gainParam, read (2));
    }

    return true;
}

const clap_plugin_state_t stateExtension { stateSave, stateLoad };

//==============================================================================
// Editor (synth only): an X11 window inside the host's window.
void pumpDisplay (TestPlugin& t)
{
    if (t.display == nullptr)
        return;

    // The events are read and dropped. Asking XPending first keeps XNextEvent from blocking the
    // host's thread when the queue is empty.
    while (XPending (t.display) > 0)
    {
        XEvent event;
        XNextEvent (t.display, &event);
    }
}

bool guiIsApiSupported (const clap_plugin_t* p, const char* api, bool floating)
{
    self (p);
    return ! floating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0;
}

bool guiPreferredApi (const clap_plugin_t* p, const char** api, bool* floating)
{
    self (p);
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}

// Opens the connection and registers with the host, but makes no window: that needs the parent
// from guiSetParent. A failure leaves guiCreated false, so no guiDestroy is due.
bool guiCreate (const clap_plugin_t* p, const char* api, bool floating)
{
    auto* t = self (p);

    if (t->guiCreated || floating || std::strcmp (api, CLAP_WINDOW_API_X11) != 0)
        return false;

    // A connection of its own, so the editor has its own descriptor and event queue. A null name
    // takes the display from the environment.
    t->display = XOpenDisplay (nullptr);

    if (t->display == nullptr)
        return false;

    t->guiCreated = true;
    t->width = 320;
    t->height = 200;
    ++stats.guiCreates;

    // Timer and descriptor support are both optional; the editor is created without them if the
    // host has neither.
    if (auto* timers = hostExtension<clap_host_timer_support_t> (*t, CLAP_EXT_TIMER_SUPPORT))
        timers->register_timer (t->host, kalvoTestClapTimerMs, &t->timerId);

    if (auto* fds = hostExtension<clap_host_posix_fd_support_t> (*t, CLAP_EXT_POSIX_FD_SUPPORT))
    {
        t->fd = ConnectionNumber (t->display);

        // Back to -1 when the host refuses, so that guiDestroy doesn't unregister a descriptor the
        // host never took.
        if (! fds->register_fd (t->host, t->fd, CLAP_POSIX_FD_READ))
            t->fd = -1;
    }

    return true;
}

void guiDestroy (const clap_plugin_t* p)
{
    auto* t = self (p);

    if (! t->guiCreated)
    {
        ++stats.callsAfterDestroy;
        return;
    }

    // The timer and the descriptor go first. Closing the display closes the descriptor, and the
    // host must not be left watching a closed one.
    if (auto* timers = hostExtension<clap_host_timer_support_t> (*t, CLAP_EXT_TIMER_SUPPORT);
        timers != nullptr && t->timerId != CLAP_INVALID_ID)
        timers->unregister_timer (t->host, t->timerId);

    if (auto* fds = hostExtension<clap_host_posix_fd_support_t> (*t, CLAP_EXT_POSIX_FD_SUPPORT);
        fds != nullptr && t->fd >= 0)
        fds->unregister_fd (t->host, t->fd);

    // Needs the connection, so it comes before XCloseDisplay.
    if (t->window != 0)
        XDestroyWindow (t->display, t->window);

    XCloseDisplay (t->display);
    // Back to the starting state, so that guiCreate can open the editor again.
    t->display = nullptr;
    t->window = 0;
    t->timerId = CLAP_INVALID_ID;
    t->fd = -1;
    t->guiCreated = false;
    ++stats.guiDestroys;
}

// Gate for the gui calls that need an editor. A call without one is counted and gets null; if the
// plug-in is destroyed as well, that call counts twice, once in self and once here.
TestPlugin* withGui (const clap_plugin_t* p)
{
    auto* t = self (p);

    if (! t->guiCreated)
        ++stats.callsAfterDestroy;

    return t->guiCreated ? t : nullptr;
}

bool guiSetScale (const clap_plugin_t* p, double) { return withGui (p) != nullptr; }

bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    auto* t = withGui (p);

    if (t == nullptr)
        return false;

    *width = t->width;
    *height = t->height;
    return true;
}

bool guiCanResize (const clap_plugin_t* p) { return withGui (p) != nullptr; }
bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t*) { return withGui (p) != nullptr; }
// Leaves the size as the host passed it, so any size is accepted.
bool guiAdjustSize (const clap_plugin_t* p, uint32_t*, uint32_t*) { return withGui (p) != nullptr; }

// May come before guiSetParent: the size is stored, and the window is then created with it.
bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
{
    auto* t = withGui (p);

    if (t == nullptr)
        return false;

    t->width = width;
    t->height = height;
    stats.lastSetSizeWidth = (int) width;
    stats.lastSetSizeHeight = (int) height;

    if (t->window != 0)
    {
        XResizeWindow (t->display, t->window, width, height);
        // Xlib buffers requests; without the flush the resize could wait until something else
        // sends the buffer.
        XFlush (t->display);
    }

    return true;
}

bool guiSetParent (const clap_plugin_t* p, const clap_window_t* parent)
{
    auto* t = withGui (p);

    // A second parent is refused while a window exists, so the first window is never lost track
    // of.
    if (t == nullptr || parent == nullptr || std::strcmp (parent->api, CLAP_WINDOW_API_X11) != 0 || t->window != 0)
        return false;

    // A child at the top left of the host's window, without a border. It stays unmapped until
    // guiShow.
    t->window =
        XCreateSimpleWindow (t->display, (Window) parent->x11, 0, 0, t->width, t->height, 0, 0, synthWindowColour);
    // Selecting these events gives the connection something to read, which is what leads the host
    // to call onFd.
    XSelectInput (t->display, t->window, ExposureMask | StructureNotifyMask);
    XFlush (t->display);
    ++stats.guiSetParents;
    return t->window != 0;
}

bool guiSetTransient (const clap_plugin_t* p, const clap_window_t*) { return withGui (p) != nullptr; }
void guiSuggestTitle (const clap_plugin_t* p, const char*) { withGui (p); }

bool guiShow (const clap_plugin_t* p)
{
    auto* t = withGui (p);

    if (t == nullptr || t->window == 0)
        return false;

    XMapWindow (t->display, t->window);
    XFlush (t->display);
    ++stats.guiShows;
    return true;
}

// Succeeds and is counted even before there is a window.
bool guiHide (const clap_plugin_t* p)
{
    auto* t = withGui (p);

    if (t == nullptr)
        return false;

    if (t->window != 0)
    {
        XUnmapWindow (t->display, t->window);
        XFlush (t->display);
    }

    ++stats.guiHides;
    return true;
}

const clap_plugin_gui_t guiExtension { guiIsApiSupported, guiPreferredApi, guiCreate,       guiDestroy,    guiSetScale,
                                       guiGetSize,        guiCanResize,    guiResizeHints,  guiAdjustSize, guiSetSize,
                                       guiSetParent,      guiSetTransient, guiSuggestTitle, guiShow,       guiHide };

// The id needs no check, as only one timer is registered. A tick after guiDestroy counts as a
// stray call, not as a tick.
void onTimer (const clap_plugin_t* p, clap_id)
{
    if (withGui (p) != nullptr)
        ++stats.timerTicks;
}

const clap_plugin_timer_support_t timerExtension { onTimer };

void onFd (const clap_plugin_t* p, int, clap_posix_fd_flags_t)
{
    if (auto* t = withGui (p))
    {
        ++stats.fdCallbacks;
        pumpDisplay (*t);
    }
}

const clap_plugin_posix_fd_support_t fdExtension { onFd };

//==============================================================================
bool pluginInit (const clap_plugin_t* p)
{
    auto* t = self (p);

    if (auto* log = hostExtension<clap_host_log_t> (*t, CLAP_EXT_LOG))
        log->log (t->host, CLAP_LOG_INFO, t->isSynth ? "Kalvo Test Synth initialised" : "Kalvo Test Gain initialised");

    // Writes each value back to itself so that stats.values shows the starting values. setValue
    // drops the ids this plug-in lacks, so the gain records only id 1 and the synth only 10 and
    // 11.
    setValue (*t, gainParam, t->gain);
    setValue (*t, levelParam, t->level);
    setValue (*t, pitchParam, t->pitch);
    return true;
}

std::vector<std::unique_ptr<TestPlugin>>& destroyedPlugins()
{
    static std::vector<std::unique_ptr<TestPlugin>> plugins;
    return plugins;
}

void pluginDestroy (const clap_plugin_t* p)
{
    auto* t = self (p);

    if (t->guiCreated)
        ++stats.callsAfterDestroy; // the host must take the editor down first

    // Kept until the library is unloaded, so that a host calling a destroyed plug-in
    // is counted, not undefined.
    t->dead = true;
    ++stats.pluginsDestroyed;
    // Takes over the object that factoryCreate made with new.
    destroyedPlugins().emplace_back (t);
}

bool pluginActivate (const clap_plugin_t* p, double sampleRate, uint32_t, uint32_t)
{
    auto* t = self (p);
    t->sampleRate = sampleRate;
    t->active = true;
    ++stats.activations;
    return true;
}

void pluginDeactivate (const clap_plugin_t* p)
{
    self (p)->active = false;
    ++stats.deactivations;
}

// Refuses to start unless the plug-in has been activated.
bool pluginStartProcessing (const clap_plugin_t* p) { return self (p)->active; }
void pluginStopProcessing (const clap_plugin_t* p) { self (p); }
void pluginReset (const clap_plugin_t* p) { self (p); }

// Renders frame by frame and applies events in between, so that a change takes effect on its exact
// sample.
clap_process_status pluginProcess (const clap_plugin_t* p, const clap_process_t* process)
{
    auto* t = self (p);
    ++stats.processCalls;
    const auto frames = process->frames_count;
    stats.lastFramesCount = (int) frames;

    if ((int) frames > stats.maxFramesCount)
        stats.maxFramesCount = (int) frames;

    const auto* in = process->in_events;
    const auto numEvents = in != nullptr ? in->size (in) : 0;
    uint32_t nextEvent = 0;

    if (process->audio_outputs_count == 0)
        return CLAP_PROCESS_CONTINUE;

    auto& out = process->audio_outputs[0];
    const auto* input = process->audio_inputs_count > 0 ? &process->audio_inputs[0] : nullptr;

    for (uint32_t i = 0; i < frames; ++i)
    {
        // Applies all events due by frame i before that frame is rendered: one at time 32 is heard
        // from sample 32 on. It stops at the first later event, so the list has to be sorted by
        // time.
        while (nextEvent < numEvents)
        {
            const auto* h = in->get (in, nextEvent);

            if (h == nullptr || h->time > i)
                break;

            handleEvent (*t, *h, process->out_events);
            ++nextEvent;
        }

        for (uint32_t c = 0; c < out.channel_count; ++c)
        {
            float sample = 0.0f;

            if (t->isSynth)
            {
                // Voices are added without scaling: four at level 0.5 can peak at 2.0. The phase
                // is only read here, so all channels get the same sample.
                for (auto& v : t->voices)
                    if (v.key >= 0)
                        sample += (float) (t->level * std::sin (v.phase));
            }
            else if (input != nullptr && c < input->channel_count)
            {
                sample = (float) (input->data32[c][i] * t->gain);
            }

            out.data32[c][i] = sample;
        }

        // Advanced once per frame, after all channels; inside the channel loop a stereo output
        // would double the pitch. Key 69 with pitch 0 gives 440 Hz, and pitch 12 gives 880 Hz.
        if (t->isSynth)
            for (auto& v : t->voices)
                if (v.key >= 0)
                    v.phase += 2.0 * M_PI * 440.0 * std::pow (2.0, (v.key + t->pitch - 69) / 12.0) / t->sampleRate;
    }

    // Events timed past the last frame are still applied, so that none is lost. The index moves on
    // even for a null event, which keeps the loop finite.
    while (nextEvent < numEvents)
        if (const auto* h = in->get (in, nextEvent++))
            handleEvent (*t, *h, process->out_events);

    return CLAP_PROCESS_CONTINUE;
}

const void* pluginExtension (const clap_plugin_t* p, const char* id)
{
    auto* t = self (p);
    // std::string can't be built from a null pointer. Using a string also makes the tests below
    // compare text rather than addresses.
    const std::string ext (id != nullptr ? id : "");

    if (ext == CLAP_EXT_PARAMS)
        return &paramsExtension;
    if (ext == CLAP_EXT_AUDIO_PORTS)
        return &audioPortsExtension;
    if (ext == CLAP_EXT_NOTE_PORTS && t->isSynth)
        return &notePortsExtension;
    if (ext == CLAP_EXT_STATE)
        return &stateExtension;
    // The timer and descriptor extensions follow the same condition as the editor, since only the
    // editor uses them.
    if (ext == CLAP_EXT_GUI && t->isSynth && ! bare)
        return &guiExtension;
    if (ext == CLAP_EXT_TIMER_SUPPORT && t->isSynth && ! bare)
        return &timerExtension;
    if (ext == CLAP_EXT_POSIX_FD_SUPPORT && t->isSynth && ! bare)
        return &fdExtension;
    return nullptr;
}

void pluginOnMainThread (const clap_plugin_t* p)
{
    auto* t = self (p);
    ++stats.mainThreadCallbacks;

    // The exchange takes the flags and clears them in one step, so a callback that came for
    // another reason asks for no second rescan.
    if (const auto flags = t->pendingRescan.exchange (0); flags != 0)
        if (auto* params = hostExtension<clap_host_params_t> (*t, CLAP_EXT_PARAMS))
            params->rescan (t->host, flags);

    if (t->switchSetPending.exchange (false))
    {
        // Switched before the rescan, so that the host reads the new list. The next controller 23
        // switches back.
        t->alternateSet = ! t->alternateSet;
        ++stats.parameterSetSwitches;

        if (auto* params = hostExtension<clap_host_params_t> (*t, CLAP_EXT_PARAMS))
            params->rescan (t->host, CLAP_PARAM_RESCAN_ALL);
    }
}

//==============================================================================
// Factory and entry
std::vector<std::string> manyIds;
// Each descriptor's id points into a string in manyIds, so manyIds must not change once these are
// filled.
std::vector<clap_plugin_descriptor_t> manyDescriptors;

uint32_t factoryCount (const clap_plugin_factory_t*)
{
    // In the module with many descriptors this is 0 until entryInit has filled the list.
    return KALVO_TEST_CLAP_VARIANT == 1 ? (uint32_t) manyDescriptors.size() : 2;
}

const clap_plugin_descriptor_t* factoryDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    if (KALVO_TEST_CLAP_VARIANT == 1)
        return index < manyDescriptors.size() ? &manyDescriptors[index] : nullptr;

    return index == 0 ? &gainDescriptor : index == 1 ? &synthDescriptor : nullptr;
}

// Returns null for an unknown id. The new plug-in is owned by the host until it calls destroy.
const clap_plugin_t* factoryCreate (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    const clap_plugin_descriptor_t* descriptor = nullptr;

    for (uint32_t i = 0; i < factoryCount (nullptr); ++i)
        if (std::strcmp (factoryDescriptor (nullptr, i)->id, id) == 0)
            descriptor = factoryDescriptor (nullptr, i);

    if (descriptor == nullptr)
        return nullptr;

    auto* t = new TestPlugin();
    t->host = host;
    // Compares addresses, not ids: the descriptors in manyDescriptors are copies of the gain's, so
    // each of them creates a gain.
    t->isSynth = descriptor == &synthDescriptor;
    // The values follow the field order of clap_plugin_t; the second is plugin_data, which self
    // reads.
    t->plugin = { descriptor,
                  t,
                  pluginInit,
                  pluginDestroy,
                  pluginActivate,
                  pluginDeactivate,
                  pluginStartProcessing,
                  pluginStopProcessing,
                  pluginReset,
                  pluginProcess,
                  pluginExtension,
                  pluginOnMainThread };
    ++stats.pluginsCreated;
    return &t->plugin;
}

const clap_plugin_factory_t factory { factoryCount, factoryDescriptor, factoryCreate };

bool entryInit (const char*)
{
    ++stats.entryInits;

    if (KALVO_TEST_CLAP_VARIANT == 2)
        return false;

    // entryDeinit keeps the list, so the check for empty stops a second init from growing it to
    // 4000.
    if (KALVO_TEST_CLAP_VARIANT == 1 && manyDescriptors.empty())
    {
        for (int i = 0; i < 2000; ++i)
            manyIds.push_back ("com.kalvo.test.many." + std::to_string (i));

        // A second loop, after all ids exist: a growing vector moves its strings, which could
        // leave pointers taken earlier dangling.
        for (auto& id : manyIds)
        {
            auto d = gainDescriptor;
            d.id = id.c_str();
            manyDescriptors.push_back (d);
        }
    }

    return true;
}

void entryDeinit() {}

const void* entryFactory (const char* id)
{
    return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C"
{
    // A const object has internal linkage by default. This extern declaration, with default
    // visibility, lets the host find the symbol even if the module is built with hidden symbols.
    __attribute__ ((visibility ("default"))) extern const clap_plugin_entry_t clap_entry;
    const clap_plugin_entry_t clap_entry { CLAP_VERSION, entryInit, entryDeinit, entryFactory };

    // The pointer is valid only while the module stays loaded.
    __attribute__ ((visibility ("default"))) KalvoTestClapStats* kalvo_test_clap_stats() { return &stats; }
}
