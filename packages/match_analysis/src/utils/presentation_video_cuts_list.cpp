#include "veltra/match_analysis/presentation_video_cuts_list.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/models.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

namespace {
platform::logging::Logger& logger() {
  static platform::logging::Logger l{"PresentationVideoCutsList"};
  return l;
}

std::optional<double> screenHeightOf(Gtk::Widget& widget) {
  auto screen = widget.get_screen();
  if (!screen) return std::nullopt;
  return static_cast<double>(screen->get_height());
}
}  // namespace

PresentationVideoCutsList::PresentationVideoCutsList(std::shared_ptr<const MatchAnalysisLocalizations> texts, Events events,
                                                     ItemBuilder itemBuilder)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      texts_(std::move(texts)),
      events_(std::move(events)),
      itemBuilder_(std::move(itemBuilder)) {
  get_style_context()->add_class("ma-presentation-cuts");
  // Its own width and height wherever it is placed.
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  auto items = std::make_shared<std::vector<PresentationCutItem>>();
  list_ = Gtk::manage(new core::CachedReorderableListView<PresentationCutItem>(
      items,
      [this](const PresentationCutItem* cut, int index) -> Gtk::Widget* {
        if (!cut) {
          auto* empty = Gtk::manage(new Gtk::Box());
          empty->set_name("empty-video-cut-" + std::to_string(index));
          empty->set_size_request(0, 0);
          return empty;
        }
        const bool notLast = index + 1 < static_cast<int>(list_ ? list_->cachedList().size() : 0);
        PresentationCutItem copy = *cut;
        auto onDelete = [this, copy, alive = std::weak_ptr<bool>(alive_)] {
          if (!alive.expired()) askToRemove(copy);
        };
        return itemBuilder_ ? itemBuilder_(*cut, index, notLast, onDelete) : defaultItem(*cut, index, notLast, onDelete);
      },
      [this](int oldIndex, int newIndex) {
        if (events_.reorder) events_.reorder(oldIndex, newIndex);
      }));
  auto* scrolled = Gtk::manage(new Gtk::ScrolledWindow());
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled->add(*list_);
  pack_start(*scrolled, true, true);
  resize(0);
}

void PresentationVideoCutsList::setCuts(std::shared_ptr<std::vector<PresentationCutItem>> cuts) {
  if (!cuts) cuts = std::make_shared<std::vector<PresentationCutItem>>();
  resize(cuts->size());
  list_->setItems(std::move(cuts));
  list_->show_all();
}

void PresentationVideoCutsList::resize(std::size_t count) {
  auto screen = screenHeightOf(*this);
  if (!screen) logger().warning("Error getting screen height");
  set_size_request(kWidth, static_cast<int>(presentationVideoCutsListHeight(count, screen)));
}

void PresentationVideoCutsList::askToRemove(const PresentationCutItem& cut) {
  core::ConfirmDialogOptions options;
  options.title = texts_->deleteCut();
  // Only the presentation's entry goes: the cut stays in the project.
  options.message = texts_->removeCutFromPresentationConfirmation(cut.name);
  options.cancelLabel = texts_->cancel();
  options.confirmLabel = texts_->confirm();
  options.isDanger = true;
  options.cancelButtonKey = "ma_remove_cut_cancel";
  options.confirmButtonKey = "ma_remove_cut_confirm";
  std::weak_ptr<bool> alive = alive_;
  const auto id = cut.id;
  core::showConfirmDialog(*this, std::move(options)).onComplete([this, alive, id](const platform::async::Future<std::optional<bool>>& answer) {
    if (alive.expired() || answer.hasError() || answer.result() != std::optional<bool>(true)) return;
    if (events_.remove) events_.remove(id);
  });
}

Gtk::Widget* PresentationVideoCutsList::defaultItem(const PresentationCutItem& cut, int index, bool notLast,
                                                    std::function<void()> onDelete) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_name("presentation-video-cut-" + std::to_string(index));
  row->set_size_request(-1, kRowHeight);
  row->set_border_width(8);
  if (notLast) row->get_style_context()->add_class("ma-presentation-cut-divided");
  auto* number = Gtk::manage(new Gtk::Label(std::to_string(index + 1)));
  row->pack_start(*number, false, false);
  auto* name = Gtk::manage(new Gtk::Label(cut.name));
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(*name, true, true);
  auto* remove = Gtk::manage(new Gtk::Button());
  remove->set_relief(Gtk::RELIEF_NONE);
  remove->set_name("presentation-video-cut-delete-" + std::to_string(index));
  remove->add(*Gtk::manage(new core::IconLabel(core::outlinedDeleteIcon(), 20)));
  remove->signal_clicked().connect(onDelete);
  row->pack_end(*remove, false, false);
  return row;
}

}  // namespace veltra::match_analysis
