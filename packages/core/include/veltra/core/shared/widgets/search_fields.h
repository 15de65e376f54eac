#pragma once
// The two search fields every module filters its lists with: a rounded bar over a text the caller owns, and a
// field that owns its text and reports every edit. Neither waits between keystrokes.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/platform/ui/animation.h"

namespace veltra::core {

class TextController;

inline constexpr double kSearchBarMaxWidth = 720;
// The bar's width for the width its parent offers.
double searchBarWidth(double offered, std::optional<double> maxWidth, std::optional<double> width);

class SearchBarWidget : public Gtk::Box {
 public:
  SearchBarWidget(std::shared_ptr<TextController> controller, const LoadedLocalizations& texts,
                  std::optional<double> maxWidth = std::nullopt, std::optional<double> width = std::nullopt);
  ~SearchBarWidget() override;
  // Another controller from the owner: the bar shows and edits that one.
  void setController(std::shared_ptr<TextController> controller);
  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& clearButton() { return clear_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  void attach();
  std::shared_ptr<TextController> controller_;
  std::uint64_t listener_ = 0;
  std::optional<double> maxWidth_, width_;
  Gtk::Box bar_;
  Gtk::Entry entry_;
  Gtk::Button clear_;
  bool syncing_ = false;
};

enum class SearchWidgetStyle { collapsed, outlined, filled };

class SearchWidget : public Gtk::Box {
 public:
  SearchWidget(SearchWidgetStyle style, std::function<void(const std::string&)> onChanged, bool showClearButton,
               const LoadedLocalizations& texts, std::vector<InputFormatter> inputFormatters = {},
               std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  void setStyle(SearchWidgetStyle style);
  bool opened() const { return opened_; }
  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& clearButton() { return clear_; }
  // The collapsed look's current width.
  double collapsedWidth() const;
  void clear();
  // "Search" / "Pesquisar", drawn in the field while it is empty.
  const std::string& hint() const { return hint_; }

 private:
  void refresh();
  bool drawHint(const Cairo::RefPtr<Cairo::Context>& cr);
  SearchWidgetStyle style_;
  std::string hint_;
  Gtk::Widget* icon_ = nullptr;
  std::function<void(const std::string&)> onChanged_;
  bool showClearButton_;
  bool opened_ = false;
  Gtk::Entry entry_;
  Gtk::Button clear_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::shared_ptr<platform::ui::AnimationController> widen_;
  bool clearing_ = false;
};

}  // namespace veltra::core
