#include "library_scroll.h"

#include <gtkmm/adjustment.h>

#include <algorithm>
#include <memory>
#include <optional>
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

void keepLibraryScrollOffset(Gtk::ScrolledWindow& scroll, double wanted, std::function<void(double)> remember,
                             std::function<bool()> counts) {
  // The adjustment lives as long as the list; its handlers hold it by a plain pointer.
  Gtk::Adjustment* adjustment = scroll.get_vadjustment().get();
  struct Restore {
    double wanted = 0;
    bool pending = false;
    std::optional<double> set;
  };
  auto restore = std::make_shared<Restore>();
  restore->wanted = wanted;
  restore->pending = wanted > 0;
  connectHandler(adjustment->signal_changed(), [adjustment, restore] {
    if (!restore->pending || adjustment->get_page_size() <= 0) return;
    double end = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
    restore->set = std::min(restore->wanted, end);
    adjustment->set_value(*restore->set);
    if (end >= restore->wanted) restore->pending = false;
  });
  connectHandler(adjustment->signal_value_changed(),
      [adjustment, restore, remember = std::move(remember), counts = std::move(counts)] {
        if (!counts()) return;
        double value = adjustment->get_value();
        if (restore->pending) {
          if (!restore->set || value == *restore->set) return;
          restore->pending = false;
        }
        remember(value);
      });
}

}  // namespace veltra::match_analysis
