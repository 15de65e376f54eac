#pragma once
// GStreamer, loaded at the first video rather than with the program: no first screen plays one, and the library
// with its own tree (the base, app and video libraries, orc, the unwinder, elfutils) took milliseconds of every start.
// The player calls the library only through gst(), once loadGstreamer() has succeeded.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <optional>
#include <string>
#include <vector>

namespace veltra::platform::video::detail {

// The libraries, each a name the dynamic loader searches for: the core first.
inline constexpr const char* kGstreamerFiles[] = {"libgstreamer-1.0.so.0", "libgstapp-1.0.so.0", "libgstvideo-1.0.so.0"};

// Every GStreamer function the player calls, by its name without the "gst_" prefix.
struct GstLibrary {
  decltype(&::gst_app_sink_pull_preroll) app_sink_pull_preroll = nullptr;
  decltype(&::gst_app_sink_pull_sample) app_sink_pull_sample = nullptr;
  decltype(&::gst_app_sink_set_callbacks) app_sink_set_callbacks = nullptr;
  decltype(&::gst_bin_get_by_name) bin_get_by_name = nullptr;
  decltype(&::gst_buffer_map) buffer_map = nullptr;
  decltype(&::gst_buffer_unmap) buffer_unmap = nullptr;
  decltype(&::gst_bus_set_sync_handler) bus_set_sync_handler = nullptr;
  decltype(&::gst_caps_new_simple) caps_new_simple = nullptr;
  decltype(&::gst_caps_set_simple) caps_set_simple = nullptr;
  decltype(&::gst_clock_get_time) clock_get_time = nullptr;
  decltype(&::gst_clock_id_unref) clock_id_unref = nullptr;
  decltype(&::gst_clock_id_unschedule) clock_id_unschedule = nullptr;
  decltype(&::gst_clock_id_wait_async) clock_id_wait_async = nullptr;
  decltype(&::gst_clock_new_periodic_id) clock_new_periodic_id = nullptr;
  decltype(&::gst_clock_new_single_shot_id) clock_new_single_shot_id = nullptr;
  decltype(&::gst_debug_set_default_threshold) debug_set_default_threshold = nullptr;
  decltype(&::gst_element_factory_make) element_factory_make = nullptr;
  decltype(&::gst_element_get_bus) element_get_bus = nullptr;
  decltype(&::gst_element_query_duration) element_query_duration = nullptr;
  decltype(&::gst_element_query_position) element_query_position = nullptr;
  decltype(&::gst_element_seek) element_seek = nullptr;
  decltype(&::gst_element_set_state) element_set_state = nullptr;
  decltype(&::gst_filename_to_uri) filename_to_uri = nullptr;
  decltype(&::gst_fraction_get_type) fraction_get_type = nullptr;
  decltype(&::gst_init_check) init_check = nullptr;
  decltype(&::gst_is_initialized) is_initialized = nullptr;
  decltype(&::gst_message_parse_error) message_parse_error = nullptr;
  decltype(&::gst_mini_object_unref) mini_object_unref = nullptr;
  decltype(&::gst_object_ref) object_ref = nullptr;
  decltype(&::gst_object_ref_sink) object_ref_sink = nullptr;
  decltype(&::gst_object_unref) object_unref = nullptr;
  decltype(&::gst_pad_get_current_caps) pad_get_current_caps = nullptr;
  decltype(&::gst_parse_bin_from_description) parse_bin_from_description = nullptr;
  decltype(&::gst_sample_get_buffer) sample_get_buffer = nullptr;
  decltype(&::gst_sample_get_caps) sample_get_caps = nullptr;
  decltype(&::gst_sample_get_segment) sample_get_segment = nullptr;
  decltype(&::gst_segment_to_stream_time) segment_to_stream_time = nullptr;
  decltype(&::gst_system_clock_obtain) system_clock_obtain = nullptr;
  decltype(&::gst_video_info_from_caps) video_info_from_caps = nullptr;
};

// Loads `files` (the core first) and binds every function of `library` from them: why it cannot, or nothing. The
// files stay loaded.
std::optional<std::string> bindGstreamer(const std::vector<std::string>& files, GstLibrary& library);

// Loads the libraries and initialises GStreamer, once per process: null when that cannot be done, with why in
// `failure`. Safe from any thread.
const GstLibrary* loadGstreamer(std::string* failure = nullptr);

// The loaded library; only after loadGstreamer() has returned it.
const GstLibrary& gst();

}  // namespace veltra::platform::video::detail
