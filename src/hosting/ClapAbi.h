/*
 * Defines data layouts and tables of function pointers that host and plug-in read directly from
 * each other's memory. A clap_plugin_entry yields a factory, the factory makes a clap_plugin for a
 * given clap_host, and each side then finds the other's optional tables by passing an id string to
 * get_extension. For a block, clap_process brings together audio buffers, transport and event
 * lists. Events of different types share one list: each begins with clap_event_header, whose
 * space, type and size tell the reader what to cast it to.
 */
#pragma once

// Kalvo's declarations of the CLAP plug-in ABI (version 1.2.7): the plain C
// structures, constants and extension identifiers that Kalvo and its test
// plug-ins use, written from the published interface. Field order, types and
// values must stay exactly as the standard defines them: plug-ins built against
// the standard's own headers exchange these structures with Kalvo.

#include <cstddef>
#include <cstdint>

extern "C"
{
    //==============================================================================
    // Versions, ids and sizes

    struct clap_version
    {
        uint32_t major;
        uint32_t minor;
        uint32_t revision;
    };
    using clap_version_t = clap_version;

    inline constexpr clap_version_t CLAP_VERSION { 1, 2, 7 };

    using clap_id = uint32_t;
    // All bits set. refreshParameterList skips a parameter that reports it.
    inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

    // These two set the length of arrays inside the structures below, so another value would move
    // every field after such an array.
    inline constexpr int CLAP_NAME_SIZE = 256;
    inline constexpr int CLAP_PATH_SIZE = 1024;

    using clap_beattime = int64_t;
    using clap_sectime = int64_t;
    // Fixed point with 31 fractional bits: one beat is 2147483648, half a beat 1073741824. That no
    // longer fits a signed 32-bit integer, hence the 64-bit type.
    inline constexpr int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
    // Equal to the beat factor, but for seconds; each position is scaled by the factor of its own
    // unit.
    inline constexpr int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

    //==============================================================================
    // Events

    struct clap_event_header
    {
        uint32_t size; // of the whole event, this header included
        uint32_t time; // sample offset in the block
        // Has to be looked at before type, since another space may use the same type numbers for
        // other events.
        uint16_t space_id;
        uint16_t type;
        uint32_t flags;
    };
    using clap_event_header_t = clap_event_header;

    inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

    // Values of clap_event_header::type within the core space. They cross the binary border, so
    // they can't be renumbered.
    enum
    {
        CLAP_EVENT_NOTE_ON = 0,
        CLAP_EVENT_NOTE_OFF = 1,
        CLAP_EVENT_NOTE_CHOKE = 2,
        CLAP_EVENT_NOTE_END = 3,
        CLAP_EVENT_NOTE_EXPRESSION = 4,
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        // Begin and end bracket one user movement, such as a knob drag; the values in between
        // travel as PARAM_VALUE events.
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
        CLAP_EVENT_MIDI = 10,
        CLAP_EVENT_MIDI_SYSEX = 11,
        CLAP_EVENT_MIDI2 = 12,
    };

    struct clap_event_note
    {
        clap_event_header_t header;
        // -1 when the sender gives the note no id, as addMidiEvents does; port, channel and key
        // then identify it.
        int32_t note_id;
        int16_t port_index;
        // Counts from 0, so MIDI channel 1 is 0 here.
        int16_t channel;
        int16_t key;
        // From 0 to 1, not 0 to 127.
        double velocity;
    };
    using clap_event_note_t = clap_event_note;

    struct clap_event_param_value
    {
        clap_event_header_t header;
        clap_id param_id;
        // The pointer the plug-in gave out in clap_param_info, handed back so that it can find the
        // parameter without a search. It may be null; param_id still identifies the parameter.
        void* cookie;
        // -1 here and in channel and key means no restriction, so the value applies to the
        // parameter as a whole.
        int32_t note_id;
        int16_t port_index;
        int16_t channel;
        int16_t key;
        // In the parameter's own units, between min_value and max_value, and not normalised.
        double value;
    };
    using clap_event_param_value_t = clap_event_param_value;

    // Carries no value; whether the gesture begins or ends is told by header.type alone.
    struct clap_event_param_gesture
    {
        clap_event_header_t header;
        clap_id param_id;
    };
    using clap_event_param_gesture_t = clap_event_param_gesture;

    // Bits for clap_event_transport::flags. The HAS bits say which fields may be relied on, the IS
    // bits describe the state: a known tempo while playing gives 1 + 16 = 17.
    enum
    {
        CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
        CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
        CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
        CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
        CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
        CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
        CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
        CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
    };

    struct clap_event_transport
    {
        clap_event_header_t header;
        // Separate from header.flags; the transport bits belong here.
        uint32_t flags;
        clap_beattime song_pos_beats;
        clap_sectime song_pos_seconds;
        double tempo;
        // Tempo change per sample. fillTransport leaves it 0, so the tempo holds steady through
        // the block.
        double tempo_inc;
        clap_beattime loop_start_beats;
        clap_beattime loop_end_beats;
        clap_sectime loop_start_seconds;
        clap_sectime loop_end_seconds;
        clap_beattime bar_start;
        int32_t bar_number;
        uint16_t tsig_num;
        uint16_t tsig_denom;
    };
    using clap_event_transport_t = clap_event_transport;

    struct clap_event_midi
    {
        clap_event_header_t header;
        uint16_t port_index;
        // Status byte first; bytes that a shorter message does not use are 0.
        uint8_t data[3];
    };
    using clap_event_midi_t = clap_event_midi;

    struct clap_event_midi_sysex
    {
        clap_event_header_t header;
        uint16_t port_index;
        // Points outside the event, so copying the structure does not copy the message. The bytes
        // are counted by the size field below and not by header.size.
        const uint8_t* buffer;
        uint32_t size;
    };
    using clap_event_midi_sysex_t = clap_event_midi_sysex;

    struct clap_input_events
    {
        // Belongs to whoever implements the list; the caller only passes the list pointer back.
        void* ctx;
        uint32_t (*size) (const clap_input_events* list);
        // Returns the header alone; the rest of the event follows it in memory, up to header.size
        // bytes. Events come in order of time.
        const clap_event_header_t* (*get) (const clap_input_events* list, uint32_t index);
    };
    using clap_input_events_t = clap_input_events;

    struct clap_output_events
    {
        void* ctx;
        // The event stays the caller's, so a list that accepts it has to copy it. False means it
        // was not taken, for instance for lack of room.
        bool (*try_push) (const clap_output_events* list, const clap_event_header_t* event);
    };
    using clap_output_events_t = clap_output_events;

    //==============================================================================
    // Processing

    struct clap_audio_buffer
    {
        // One pointer per channel. A buffer is given in either 32-bit or 64-bit form; the
        // processing code fills this one and leaves data64 null.
        float** data32;
        double** data64;
        uint32_t channel_count;
        uint32_t latency;
        // One bit per channel that holds a single value throughout the block; 0 makes no such
        // promise.
        uint64_t constant_mask;
    };
    using clap_audio_buffer_t = clap_audio_buffer;

    using clap_process_status = int32_t;
    enum
    {
        // The error is 0, so a zero result must not be read as success here.
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };

    // Valid for one process call only: processBlockChunk builds it on the stack, and a plug-in
    // must not keep pointers from it.
    struct clap_process
    {
        int64_t steady_time;
        uint32_t frames_count;
        const clap_event_transport_t* transport;
        const clap_audio_buffer_t* audio_inputs;
        // Not const, unlike the inputs, because the plug-in may set fields such as constant_mask
        // for its outputs.
        clap_audio_buffer_t* audio_outputs;
        // Counts ports, not channels: one stereo input makes this 1, with a channel_count of 2.
        uint32_t audio_inputs_count;
        uint32_t audio_outputs_count;
        const clap_input_events_t* in_events;
        const clap_output_events_t* out_events;
    };
    using clap_process_t = clap_process;

    //==============================================================================
    // Host, plug-in, factory and entry

    struct clap_host
    {
        // Bears the name of its own type, so inside the structure that name means the member; the
        // type is therefore written with its _t alias.
        clap_version_t clap_version;
        // Callbacks receive only the clap_host pointer; through this field the host gets back to
        // its own object.
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        // Null when the host lacks the extension. Otherwise the id decides which table the untyped
        // pointer is cast to, so a mismatch goes unnoticed by the compiler.
        const void* (*get_extension) (const clap_host* host, const char* extension_id);
        void (*request_restart) (const clap_host* host);
        void (*request_process) (const clap_host* host);
        void (*request_callback) (const clap_host* host);
    };
    using clap_host_t = clap_host;

    struct clap_plugin_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // ends with a null pointer
    };
    using clap_plugin_descriptor_t = clap_plugin_descriptor;

    // Calls follow a fixed order: init, activate, start_processing, any number of process calls,
    // then stop_processing, deactivate and destroy. Most extensions are to be fetched only after
    // init has succeeded.
    struct clap_plugin
    {
        const clap_plugin_descriptor_t* desc;
        void* plugin_data;
        bool (*init) (const clap_plugin* plugin);
        void (*destroy) (const clap_plugin* plugin);
        // max_frames_count is a promise that holds until deactivate; processBlock splits longer
        // blocks to keep it.
        bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                          uint32_t max_frames_count);
        void (*deactivate) (const clap_plugin* plugin);
        bool (*start_processing) (const clap_plugin* plugin);
        void (*stop_processing) (const clap_plugin* plugin);
        void (*reset) (const clap_plugin* plugin);
        clap_process_status (*process) (const clap_plugin* plugin, const clap_process_t* process);
        const void* (*get_extension) (const clap_plugin* plugin, const char* id);
        // The host's answer to request_callback, made on the main thread.
        void (*on_main_thread) (const clap_plugin* plugin);
    };
    using clap_plugin_t = clap_plugin;

    // Ids are compared by content, not by address, since host and plug-in are separate binaries
    // with their own copies. The same goes for the extension ids further down.
    inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

    struct clap_plugin_factory
    {
        uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
        const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory* factory, uint32_t index);
        // Null when the plug-in is refused. The plug-in keeps the host pointer, so that record
        // must outlive it.
        const clap_plugin_t* (*create_plugin) (const clap_plugin_factory* factory, const clap_host_t* host,
                                               const char* plugin_id);
    };
    using clap_plugin_factory_t = clap_plugin_factory;

    // The way into a plug-in binary: init has to succeed before get_factory is used, and deinit
    // comes last.
    struct clap_plugin_entry
    {
        clap_version_t clap_version;
        bool (*init) (const char* plugin_path);
        void (*deinit)();
        const void* (*get_factory) (const char* factory_id);
    };
    using clap_plugin_entry_t = clap_plugin_entry;

    //==============================================================================
    // Streams

    struct clap_istream
    {
        void* ctx;
        // Returns the number of bytes read, which may be fewer than asked for, 0 at the end and a
        // negative number on error. Callers therefore read in a loop.
        int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
    };
    using clap_istream_t = clap_istream;

    struct clap_ostream
    {
        void* ctx;
        // Returns how many bytes were taken, or a negative number on error; a caller has to be
        // ready to write the rest again.
        int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
    };
    using clap_ostream_t = clap_ostream;

    //==============================================================================
    // Extensions

    inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";
    inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
    inline constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
    inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
    inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
    inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
    inline constexpr const char* CLAP_EXT_STATE = "clap.state";
    inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
    inline constexpr const char* CLAP_EXT_LOG = "clap.log";

    // Parameters
    enum
    {
        CLAP_PARAM_IS_STEPPED = 1 << 0,
        CLAP_PARAM_IS_PERIODIC = 1 << 1,
        CLAP_PARAM_IS_HIDDEN = 1 << 2,
        CLAP_PARAM_IS_READONLY = 1 << 3,
        CLAP_PARAM_IS_BYPASS = 1 << 4,
        CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    };
    using clap_param_info_flags = uint32_t;

    // The texts are arrays inside the structure, so a plain copy holds them too, at 1320 bytes
    // each: 16 up to name, 1280 of text and 24 for the three numbers.
    struct clap_param_info
    {
        // Identifies the parameter across rescans. Its index does not, since a rescan may bring
        // another order.
        clap_id id;
        clap_param_info_flags flags;
        void* cookie;
        char name[CLAP_NAME_SIZE];
        char module[CLAP_PATH_SIZE];
        double min_value;
        double max_value;
        double default_value;
    };
    using clap_param_info_t = clap_param_info;

    struct clap_plugin_params
    {
        uint32_t (*count) (const clap_plugin_t* plugin);
        bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
        // False leaves no usable value in out_value.
        bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
        bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                               uint32_t out_buffer_capacity);
        bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                               double* out_value);
        // Delivers parameter events without audio and must not overlap process, which is why
        // parameterFlush holds processingLock around it.
        void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
    };
    using clap_plugin_params_t = clap_plugin_params;

    // Bits that may be combined. ALL is a bit of its own and not the sum of the others, so 8 does
    // not contain VALUES and has to be tested for separately.
    enum
    {
        CLAP_PARAM_RESCAN_VALUES = 1 << 0,
        CLAP_PARAM_RESCAN_TEXT = 1 << 1,
        CLAP_PARAM_RESCAN_INFO = 1 << 2,
        CLAP_PARAM_RESCAN_ALL = 1 << 3,
    };
    using clap_param_rescan_flags = uint32_t;
    using clap_param_clear_flags = uint32_t;

    // Filled in by the host and called by the plug-in, the reverse of clap_plugin_params.
    struct clap_host_params
    {
        void (*rescan) (const clap_host_t* host, clap_param_rescan_flags flags);
        void (*clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
        void (*request_flush) (const clap_host_t* host);
    };
    using clap_host_params_t = clap_host_params;

    // Audio ports
    struct clap_audio_port_info
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t flags;
        uint32_t channel_count;
        const char* port_type;
        // Id of the port in the other direction that can share this one's memory, or
        // CLAP_INVALID_ID when there is none.
        clap_id in_place_pair;
    };
    using clap_audio_port_info_t = clap_audio_port_info;

    struct clap_plugin_audio_ports
    {
        // Inputs and outputs are two separate lists, each indexed from 0.
        uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
        bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
    };
    using clap_plugin_audio_ports_t = clap_plugin_audio_ports;

    // Note ports
    enum
    {
        CLAP_NOTE_DIALECT_CLAP = 1 << 0,
        CLAP_NOTE_DIALECT_MIDI = 1 << 1,
        CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
        CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
    };

    struct clap_note_port_info
    {
        clap_id id;
        // A mask of every dialect the port understands, while preferred_dialect names one of them.
        uint32_t supported_dialects;
        uint32_t preferred_dialect;
        char name[CLAP_NAME_SIZE];
    };
    using clap_note_port_info_t = clap_note_port_info;

    struct clap_plugin_note_ports
    {
        uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
        bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
    };
    using clap_plugin_note_ports_t = clap_plugin_note_ports;

    struct clap_host_note_ports
    {
        uint32_t (*supported_dialects) (const clap_host_t* host);
        void (*rescan) (const clap_host_t* host, uint32_t flags);
    };
    using clap_host_note_ports_t = clap_host_note_ports;

    // Gui
    inline constexpr const char* CLAP_WINDOW_API_WIN32 = "win32";
    inline constexpr const char* CLAP_WINDOW_API_COCOA = "cocoa";
    inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";
    inline constexpr const char* CLAP_WINDOW_API_WAYLAND = "wayland";

    using clap_hwnd = void*;
    using clap_nsview = void*;
    using clap_xwnd = unsigned long;

    struct clap_window
    {
        const char* api;
        // One handle shares this storage under several names; api says which member to read.
        union
        {
            clap_nsview cocoa;
            clap_xwnd x11;
            clap_hwnd win32;
            void* ptr;
        };
    };
    using clap_window_t = clap_window;

    struct clap_gui_resize_hints
    {
        bool can_resize_horizontally;
        bool can_resize_vertically;
        // The two ratio fields below have a meaning only when this is true; 16 and 9 then stand
        // for 16:9.
        bool preserve_aspect_ratio;
        uint32_t aspect_ratio_width;
        uint32_t aspect_ratio_height;
    };
    using clap_gui_resize_hints_t = clap_gui_resize_hints;

    // create comes before the size, parent and show calls, and destroy ends the editor; only the
    // two questions about the window api make sense earlier.
    struct clap_plugin_gui
    {
        bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
        bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
        void (*destroy) (const clap_plugin_t* plugin);
        bool (*set_scale) (const clap_plugin_t* plugin, double scale);
        bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
        bool (*can_resize) (const clap_plugin_t* plugin);
        bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
        // Width and height go in as the wanted size and come back as the nearest one the plug-in
        // accepts, ready for set_size.
        bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
        bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
        bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
        bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
        void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
        bool (*show) (const clap_plugin_t* plugin);
        bool (*hide) (const clap_plugin_t* plugin);
    };
    using clap_plugin_gui_t = clap_plugin_gui;

    struct clap_host_gui
    {
        void (*resize_hints_changed) (const clap_host_t* host);
        // True means that the request was accepted, not that the window has its new size already.
        bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
        bool (*request_show) (const clap_host_t* host);
        bool (*request_hide) (const clap_host_t* host);
        void (*closed) (const clap_host_t* host, bool was_destroyed);
    };
    using clap_host_gui_t = clap_host_gui;

    // Timer support
    struct clap_plugin_timer_support
    {
        void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
    };
    using clap_plugin_timer_support_t = clap_plugin_timer_support;

    struct clap_host_timer_support
    {
        // The host picks the id and writes it to timer_id; on_timer and unregister_timer then use
        // it.
        bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
    };
    using clap_host_timer_support_t = clap_host_timer_support;

    // Posix file descriptors
    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    using clap_posix_fd_flags_t = uint32_t;

    struct clap_plugin_posix_fd_support
    {
        void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    };
    using clap_plugin_posix_fd_support_t = clap_plugin_posix_fd_support;

    struct clap_host_posix_fd_support
    {
        bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        // Replaces the flags of a descriptor that is already registered.
        bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool (*unregister_fd) (const clap_host_t* host, int fd);
    };
    using clap_host_posix_fd_support_t = clap_host_posix_fd_support;

    // State
    struct clap_plugin_state
    {
        bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
        bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
    };
    using clap_plugin_state_t = clap_plugin_state;

    struct clap_host_state
    {
        void (*mark_dirty) (const clap_host_t* host);
    };
    using clap_host_state_t = clap_host_state;

    // Latency
    struct clap_plugin_latency
    {
        // In samples.
        uint32_t (*get) (const clap_plugin_t* plugin);
    };
    using clap_plugin_latency_t = clap_plugin_latency;

    struct clap_host_latency
    {
        void (*changed) (const clap_host_t* host);
    };
    using clap_host_latency_t = clap_host_latency;

    // Log
    using clap_log_severity = int32_t;
    enum
    {
        // Values rise with severity, so a threshold can be a plain comparison.
        CLAP_LOG_DEBUG = 0,
        CLAP_LOG_INFO = 1,
        CLAP_LOG_WARNING = 2,
        CLAP_LOG_ERROR = 3,
        CLAP_LOG_FATAL = 4,
    };

    struct clap_host_log
    {
        void (*log) (const clap_host_t* host, clap_log_severity severity, const char* msg);
    };
    using clap_host_log_t = clap_host_log;
}

// Layouts the standard fixes (x86-64).
static_assert (sizeof (clap_event_header) == 16);
// Fields up to key end at 26; 6 bytes of padding bring velocity to 32, and its 8 bytes make 40.
static_assert (sizeof (clap_event_note) == 40);
// Two gaps: 4 bytes after param_id put cookie at 24, and 6 after key put value at 48.
static_assert (sizeof (clap_event_param_value) == 56);
// flags ends at 20 and is padded to 24; nine 8-byte fields reach 96, and bar_number with the time
// signature adds 8.
static_assert (sizeof (clap_event_transport) == 104);
// 16 + 2 + 3 = 21 bytes, rounded up to 24 by the header's 4-byte alignment.
static_assert (sizeof (clap_event_midi) == 24);
