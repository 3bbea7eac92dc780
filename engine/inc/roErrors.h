#pragma once
#include <cstdint>

// Result codes of the render engine. Operations answer 0 or a negative
// code; the foundation's codes (zErrors.h) and the media library's are
// passed up unchanged. The engine's own range is -2000 to -999, declared
// as "tamb errors" when the module boots.

// Render programs and their lists.
constexpr int32_t roerr_operation_failed = -2001;     // an operation of the executed list failed
constexpr int32_t roerr_no_renderer = -2041;          // a render operation has no renderer
constexpr int32_t roerr_no_output_frame = -2042;      // a render operation lacks one of its output frames
constexpr int32_t roerr_unknown_source = -2071;       // no renderer is known for the requested source
constexpr int32_t roerr_source_no_frame = -2072;      // rendering one source produced no frame
constexpr int32_t roerr_render_overflow = -2073;      // the render entries overflow after one enlargement
constexpr int32_t roerr_no_mold = -2074;              // the mold registry holds no mold to ask
constexpr int32_t roerr_snapshot_no_frame = -2080;    // the snapshot has no frame
constexpr int32_t roerr_no_timing_entry = -2082;      // no timing entry for the key
constexpr int32_t roerr_no_scene_record = -2134;      // the scene record to evaluate is missing

// Renderer caches.
constexpr int32_t roerr_already_cached = -2010;  // the source ID has a renderer; the one given was released

// Frames and buffer groups.
constexpr int32_t roerr_no_frame_made = -2014;    // no frame could be made for the request
constexpr int32_t roerr_no_frame_for_key = -2015; // no frame in the pool under that frame key

// OpenGL frames and their contexts.
constexpr int32_t roerr_ogl_out_of_memory = -23;  // a frame's memory or a texture name cannot be had
constexpr int32_t roerr_ogl_no_context = -30;     // the context pool cannot make a context

// Pixel converters.
constexpr int32_t roerr_pixels_no_conversion = -2039;  // no conversion between these colour spaces
constexpr int32_t roerr_pixels_scale_failed = -2040;   // the scaler could not get the memory it needs
constexpr int32_t roerr_pixels_no_memory = -23;        // a converter's plane block or scale buffer could not be had

// Platform checks. The first three share their values with foundation
// codes; the application's start-up tells them apart by the call that
// answered them.
constexpr int32_t roerr_no_rectangle_textures = -51;   // the 3D system lacks rectangle textures
constexpr int32_t roerr_missing_3d_features = -54;     // it lacks another feature the renderers draw with
constexpr int32_t roerr_no_3d_system = -55;            // no display or context to draw with
constexpr int32_t roerr_no_video_group = -2061;        // no video buffer group could be made
constexpr int32_t roerr_shader_no_display = -2063;     // no display to check shaders on
constexpr int32_t roerr_shader_no_context = -2064;     // no context to check shaders with
constexpr int32_t roerr_no_shaders = -2065;            // no GLSL: the software chroma key is used

// Media consumers.
constexpr int32_t roerr_consumer_no_ring = -2049;          // the slot ring's memory is missing
constexpr int32_t roerr_consumer_no_source = -2050;        // Start without a source buffer
constexpr int32_t roerr_consumer_no_buffers = -2051;       // the buffers could not be allocated
constexpr int32_t roerr_consumer_no_thread = -2052;        // the consumer thread could not be made
constexpr int32_t roerr_consumer_not_started = -2053;      // PushSample before Start
constexpr int32_t roerr_consumer_no_outputs = -2054;       // statistics asked with no outputs
constexpr int32_t roerr_consumer_no_storage = -2055;       // a read step found no ring storage
constexpr int32_t roerr_consumer_empty_slot = -2056;       // a read step found a slot of length 0
constexpr int32_t roerr_consumer_no_stream = -2057;        // an output entry has no stream
constexpr int32_t roerr_consumer_rate_unknown = -2038;     // too few frame-rate samples, or none spanning a tick
constexpr int32_t roerr_video_no_source = -2090;           // the video consumer's Start without a source
constexpr int32_t roerr_video_no_buffers = -2091;          // PushSample without frame buffers
constexpr int32_t roerr_video_too_many_buffers = -2092;    // no free frame buffer and already more than 7
constexpr int32_t roerr_video_cannot_grow = -2093;         // the frame buffer group cannot grow
constexpr int32_t roerr_video_no_read_job = -2094;         // no room to keep an asynchronous read
constexpr int32_t roerr_video_no_workers = -2095;          // the consumer thread has no worker slots
constexpr int32_t roerr_video_no_conversion = -2096;       // no conversion state for a stream's size

// Audio mixing and output.
constexpr int32_t roerr_audio_no_source = -2008;  // levels asked for source ID 0
constexpr int32_t roerr_audio_no_level = -2009;   // the source has no level slot (not mixed lately)
constexpr int32_t roerr_audio_no_samples = -2135;     // reading out without destination or samples
constexpr int32_t roerr_audio_no_buffer = -2149;      // samples written before the device was opened
constexpr int32_t roerr_audio_no_device = -2150;      // the audio output device cannot be opened
constexpr int32_t roerr_audio_unknown_rate = -2152;   // an output buffer asked for at a rate other than 44,100 Hz

// Event, object, volume and filter accessors.
constexpr int32_t roerr_accessor_read_only = -2011;       // a change through an accessor holding only the read lock
constexpr int32_t roerr_no_object_accessor = -2021;       // no theater or record ID to point an object accessor at
constexpr int32_t roerr_no_build_accessor = -2022;        // the same for a build accessor
constexpr int32_t roerr_no_volume_accessor = -2023;       // the same for a volume accessor
constexpr int32_t roerr_no_veil_graphic = -2024;          // no "veil_graphic" child, and none made
constexpr int32_t roerr_veil_graphic_missing = -2025;     // GetVeilGraphic: the event has no "veil_graphic"
constexpr int32_t roerr_veil_event_missing = -2026;       // SetVeilGraphic: the event is gone
constexpr int32_t roerr_filter_list_missing = -2027;      // GetFilterList: no "filter_list" child
constexpr int32_t roerr_filter_event_missing = -2028;     // SetFilterList: the event is gone
constexpr int32_t roerr_transition_data_missing = -2029;  // GetTransitionData: no "transition_data" child
constexpr int32_t roerr_transition_event_missing = -2030; // SetTransitionData: the event is gone
constexpr int32_t roerr_no_float_parameter = -2031;       // no filter parameter at that index
constexpr int32_t roerr_not_float_parameter = -2032;      // the parameter is not of type 'flot'
constexpr int32_t roerr_no_image_parameter = -2033;
constexpr int32_t roerr_not_image_parameter = -2034;      // not of type 'imag'
constexpr int32_t roerr_no_vector_parameter = -2035;
constexpr int32_t roerr_not_vector_parameter = -2036;     // not of type 'vect'
constexpr int32_t roerr_no_filter_of_type = -2037;        // no filter of that type in the list

// Chroma key.
constexpr int32_t roerr_key_no_configuration = -29;  // no configuration id or state, or no context yet
