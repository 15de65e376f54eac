#include "gst_library.h"

#include <dlfcn.h>

#include <iterator>

namespace veltra::platform::video::detail {

namespace {

struct Loaded {
  GstLibrary library;
  bool usable = false;
  std::string failure;
};

Loaded load() {
  Loaded result;
  if (auto failure = bindGstreamer({std::begin(kGstreamerFiles), std::end(kGstreamerFiles)}, result.library)) {
    result.failure = *failure;
    return result;
  }
  const GstLibrary& g = result.library;
  GError* error = nullptr;
  if (!g.is_initialized() && !g.init_check(nullptr, nullptr, &error)) {
    result.failure = std::string("GStreamer could not be initialised: ") + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return result;
  }
  result.usable = true;
  return result;
}

Loaded& loaded() {
  static Loaded library = load();
  return library;
}

}  // namespace

std::optional<std::string> bindGstreamer(const std::vector<std::string>& files, GstLibrary& g) {
  std::vector<void*> handles;
  for (const auto& file : files) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      return "The video library " + file + " could not be loaded: " + (why ? why : "unknown error");
    }
    handles.push_back(handle);
  }
  std::string missing;
  auto bind = [&](auto& function, const char* name) {
    for (void* handle : handles) {
      if (void* found = dlsym(handle, name)) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
        return;
      }
    }
    missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  bind(g.app_sink_pull_preroll, "gst_app_sink_pull_preroll");
  bind(g.app_sink_pull_sample, "gst_app_sink_pull_sample");
  bind(g.app_sink_set_callbacks, "gst_app_sink_set_callbacks");
  bind(g.bin_get_by_name, "gst_bin_get_by_name");
  bind(g.buffer_map, "gst_buffer_map");
  bind(g.buffer_unmap, "gst_buffer_unmap");
  bind(g.bus_set_sync_handler, "gst_bus_set_sync_handler");
  bind(g.caps_new_simple, "gst_caps_new_simple");
  bind(g.caps_set_simple, "gst_caps_set_simple");
  bind(g.clock_get_time, "gst_clock_get_time");
  bind(g.clock_id_unref, "gst_clock_id_unref");
  bind(g.clock_id_unschedule, "gst_clock_id_unschedule");
  bind(g.clock_id_wait_async, "gst_clock_id_wait_async");
  bind(g.clock_new_periodic_id, "gst_clock_new_periodic_id");
  bind(g.clock_new_single_shot_id, "gst_clock_new_single_shot_id");
  bind(g.debug_set_default_threshold, "gst_debug_set_default_threshold");
  bind(g.element_factory_make, "gst_element_factory_make");
  bind(g.element_get_bus, "gst_element_get_bus");
  bind(g.element_query_duration, "gst_element_query_duration");
  bind(g.element_query_position, "gst_element_query_position");
  bind(g.element_seek, "gst_element_seek");
  bind(g.element_set_state, "gst_element_set_state");
  bind(g.filename_to_uri, "gst_filename_to_uri");
  bind(g.fraction_get_type, "gst_fraction_get_type");
  bind(g.init_check, "gst_init_check");
  bind(g.is_initialized, "gst_is_initialized");
  bind(g.message_parse_error, "gst_message_parse_error");
  bind(g.mini_object_unref, "gst_mini_object_unref");
  bind(g.object_ref, "gst_object_ref");
  bind(g.object_ref_sink, "gst_object_ref_sink");
  bind(g.object_unref, "gst_object_unref");
  bind(g.pad_get_current_caps, "gst_pad_get_current_caps");
  bind(g.parse_bin_from_description, "gst_parse_bin_from_description");
  bind(g.sample_get_buffer, "gst_sample_get_buffer");
  bind(g.sample_get_caps, "gst_sample_get_caps");
  bind(g.sample_get_segment, "gst_sample_get_segment");
  bind(g.segment_to_stream_time, "gst_segment_to_stream_time");
  bind(g.system_clock_obtain, "gst_system_clock_obtain");
  bind(g.video_info_from_caps, "gst_video_info_from_caps");
  if (!missing.empty()) return "The video libraries lack " + missing;
  return std::nullopt;
}

const GstLibrary* loadGstreamer(std::string* failure) {
  Loaded& l = loaded();
  if (!l.usable && failure) *failure = l.failure;
  return l.usable ? &l.library : nullptr;
}

const GstLibrary& gst() { return loaded().library; }

}  // namespace veltra::platform::video::detail
