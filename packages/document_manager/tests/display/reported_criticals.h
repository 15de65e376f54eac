#pragma once
// Counts the criticals the toolkit and its object system report while alive, each a failure of the running test.

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

namespace veltra::document_manager::view_testing {

struct ReportedCriticals {
  int count = 0;
  std::vector<guint> handlers;
  std::vector<std::string> domains{"Gtk", "GLib-GObject"};
  ReportedCriticals() {
    for (const auto& domain : domains) {
      handlers.push_back(g_log_set_handler(
          domain.c_str(), GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
          [](const gchar* from, GLogLevelFlags, const gchar* message, gpointer self) {
            ++static_cast<ReportedCriticals*>(self)->count;
            ADD_FAILURE() << from << "-CRITICAL: " << message;
          },
          this));
    }
  }
  ~ReportedCriticals() {
    for (std::size_t i = 0; i < handlers.size(); ++i) g_log_remove_handler(domains[i].c_str(), handlers[i]);
  }
  ReportedCriticals(const ReportedCriticals&) = delete;
  ReportedCriticals& operator=(const ReportedCriticals&) = delete;
};

}  // namespace veltra::document_manager::view_testing
