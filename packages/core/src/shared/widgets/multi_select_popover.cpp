#include "veltra/core/shared/widgets/multi_select_popover.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <glibmm/markup.h>
#include <glibmm/ustring.h>

#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::core {

using platform::ui::connectHandler;

namespace {
std::string foldedForSearch(const std::string& text) { return normalize(text); }
}  // namespace

bool multiSelectOptionMatches(const MultiSelectOption& option, const std::string& typed) {
  std::string wanted = foldedForSearch(typed);
  if (wanted.empty()) return true;
  if (foldedForSearch(option.text).find(wanted) != std::string::npos) return true;
  return option.secondLine && foldedForSearch(*option.secondLine).find(wanted) != std::string::npos;
}

MultiSelectPopover::MultiSelectPopover(Gtk::Widget& relativeTo, std::vector<MultiSelectOption> options,
                                       const std::string& searchHint, const std::string& confirmLabel,
                                       std::function<void(std::vector<std::size_t>)> onConfirm)
    : Gtk::Popover(relativeTo), options_(std::move(options)), onConfirm_(std::move(onConfirm)), confirm_(confirmLabel) {
  set_position(Gtk::POS_BOTTOM);
  box_.set_border_width(8);
  search_.set_placeholder_text(searchHint);
  box_.pack_start(search_, Gtk::PACK_SHRINK);
  for (const auto& option : options_) {
    auto* check = Gtk::manage(new Gtk::CheckButton());
    auto* text = Gtk::manage(new Gtk::Label());
    std::string markup = Glib::Markup::escape_text(option.text);
    if (option.secondLine) markup += "\n<small>" + Glib::Markup::escape_text(*option.secondLine) + "</small>";
    text->set_markup(markup);
    text->set_xalign(0);
    check->add(*text);
    checks_.push_back(check);
    rows_.pack_start(*check, Gtk::PACK_SHRINK);
  }
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_min_content_height(std::min<int>(400, 32 * static_cast<int>(std::max<std::size_t>(options_.size(), 1))));
  // With the search and the button the pop-up stays within 500.
  scroll_.set_max_content_height(400);
  scroll_.set_propagate_natural_height(true);
  scroll_.add(rows_);
  box_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  empty_.set_name("multi_select_empty");
  empty_.set_no_show_all(true);
  empty_.set_margin_top(16);
  empty_.set_margin_bottom(16);
  box_.pack_start(empty_, Gtk::PACK_SHRINK);
  confirm_.get_style_context()->add_class("suggested-action");
  box_.pack_start(confirm_, Gtk::PACK_SHRINK);
  add(box_);
  connectHandler(search_.signal_search_changed(), [this] { filter(); });
  connectHandler(search_.signal_changed(), [this] { filter(); });
  connectHandler(confirm_.signal_clicked(), [this] {
    auto chosen = chosenOptions();
    popdown();
    if (onConfirm_) onConfirm_(chosen);
  });
  box_.show_all();
  filter();
}

void MultiSelectPopover::setChosen(const std::vector<std::size_t>& chosen) {
  for (auto i : chosen) {
    if (i < checks_.size()) checks_[i]->set_active(true);
  }
}

void MultiSelectPopover::setEmptyTexts(std::string noResults, std::string noOptions) {
  noResults_ = std::move(noResults);
  noOptions_ = std::move(noOptions);
  filter();
}

void MultiSelectPopover::filter() {
  std::string typed = search_.get_text();
  bool any = false;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const bool shown = multiSelectOptionMatches(options_[i], typed);
    checks_[i]->set_visible(shown);
    any = any || shown;
  }
  const std::string& line = typed.empty() ? noOptions_ : noResults_;
  empty_.set_text(line);
  empty_.set_visible(!any && !line.empty());
}

std::vector<std::size_t> MultiSelectPopover::shownOptions() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < checks_.size(); ++i) {
    if (checks_[i]->get_visible()) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> MultiSelectPopover::chosenOptions() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < checks_.size(); ++i) {
    if (checks_[i]->get_active()) out.push_back(i);
  }
  return out;
}

}  // namespace veltra::core
