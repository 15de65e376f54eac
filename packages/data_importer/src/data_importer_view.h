#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>

#include "veltra/core/shared/app_configurations/app_configurations.h"

namespace veltra::data_importer {

// The CSS class of the theme's small headline text style.
inline constexpr const char* kHeadlineSmallCssClass = "headline-small";

// A plain page: the module's name in the small headline style, with the theme's 24-pixel padding on every side.
class DataImporterView : public Gtk::Box {
 public:
  explicit DataImporterView(std::shared_ptr<core::AppConfigurations> configurations);
  ~DataImporterView() override;

  const Gtk::Label& title() const { return title_; }

 private:
  void showTitle();

  std::shared_ptr<core::AppConfigurations> configurations_;
  core::AppConfigurations::ListenerId listener_ = 0;
  Gtk::Label title_;
};

}  // namespace veltra::data_importer
