#pragma once
// A list of the workspace's side panel that comes back where it was scrolled to: the libraries are built again on
// every state, and each would otherwise jump back to the top.

#include <gtkmm/scrolledwindow.h>

#include <functional>

namespace veltra::match_analysis {

// `wanted`: where the list stood. Until the list is long enough to stand there again (pictures still coming),
// each new length takes it as far as it goes; a scroll of the user's ends the wait. Every later position is given
// to `remember` while `counts()` holds (not while the list is being taken down for the next one).
void keepLibraryScrollOffset(Gtk::ScrolledWindow& scroll, double wanted, std::function<void(double)> remember,
                             std::function<bool()> counts);

}  // namespace veltra::match_analysis
