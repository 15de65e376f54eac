#include "veltra/platform/ui/drag_drop.h"

#include <glib.h>
#include <gdkmm/dragcontext.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/widget.h>

#include <memory>

namespace veltra::platform::ui {

std::vector<std::string> parseUriList(std::string_view text) {
  std::vector<std::string> uris;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.front() != '#') uris.emplace_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return uris;
}

std::string formatUriList(const std::vector<std::string>& uris) {
  std::string out;
  for (const auto& uri : uris) out += uri + "\r\n";
  return out;
}

std::vector<std::string> localPaths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) continue;
    paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

std::string fileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return {};
  std::string out(uri);
  g_free(uri);
  return out;
}

int reorderedIndex(int from, int before) { return before > from ? before - 1 : before; }

int insertionIndex(const std::vector<std::pair<double, double>>& rows, double y) {
  int index = 0;
  for (const auto& [top, height] : rows) {
    if (y < top + height / 2) return index;
    ++index;
  }
  return index;
}

void acceptFileDrops(Gtk::Widget& widget, std::function<void(std::vector<std::string>)> onFiles) {
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kUriListTarget, Gtk::TargetFlags(0), 0)};
  widget.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
  widget.signal_drag_data_received().connect(
      [onFiles = std::move(onFiles)](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                     const Gtk::SelectionData& data, guint, guint time) {
        auto paths = localPaths(parseUriList(data.get_data_as_string()));
        context->drag_finish(!paths.empty(), false, time);
        if (!paths.empty()) onFiles(std::move(paths));
      });
}

void acceptDrops(Gtk::Widget& widget, DropHandlers handlers) {
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kUriListTarget, Gtk::TargetFlags(0), 0)};
  for (const auto& type : handlers.contentTypes) targets.emplace_back(type, Gtk::TargetFlags(0), 0);
  widget.drag_dest_set(targets, Gtk::DestDefaults(0), Gdk::ACTION_COPY);
  auto shared = std::make_shared<DropHandlers>(std::move(handlers));
  auto over = std::make_shared<bool>(false);
  auto hover = [shared, over](bool now) {
    if (*over == now) return;
    *over = now;
    if (shared->onHover) shared->onHover(now);
  };
  // A drag that starts in this program has a source widget here.
  auto internal = [shared](const Glib::RefPtr<Gdk::DragContext>& context) {
    GtkWidget* source = gtk_drag_get_source_widget(context->gobj());
    return source && shared->refuseSource && shared->refuseSource(*Glib::wrap(source));
  };
  Gtk::Widget* self = &widget;
  widget.signal_drag_motion().connect(
      [self, hover, internal](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        hover(true);
        bool copy = !internal(context) && (context->get_actions() & Gdk::ACTION_COPY) &&
                    !self->drag_dest_find_target(context).empty();
        context->drag_status(copy ? Gdk::ACTION_COPY : Gdk::DragAction(0), time);
        return true;
      },
      false);
  widget.signal_drag_leave().connect([hover](const Glib::RefPtr<Gdk::DragContext>&, guint) { hover(false); });
  widget.signal_drag_drop().connect(
      [self, hover, internal](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        hover(false);
        std::string target = internal(context) ? std::string() : std::string(self->drag_dest_find_target(context));
        if (target.empty() || target == "NONE") {
          context->drag_finish(false, false, time);
          return true;
        }
        self->drag_get_data(context, target, time);
        return true;
      },
      false);
  widget.signal_drag_data_received().connect([shared](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                                      const Gtk::SelectionData& data, guint, guint time) {
    std::string target = data.get_target();
    if (target == kUriListTarget) {
      auto paths = localPaths(parseUriList(data.get_data_as_string()));
      context->drag_finish(!paths.empty(), false, time);
      if (!paths.empty() && shared->onFiles) shared->onFiles(std::move(paths));
      return;
    }
    int length = data.get_length();
    const guint8* bytes = data.get_data();
    bool ok = length > 0 && bytes != nullptr;
    context->drag_finish(ok, false, time);
    if (ok && shared->onContents) {
      shared->onContents(target, std::vector<unsigned char>(bytes, bytes + length));
    }
  });
}

void offerFileDrags(Gtk::Widget& widget, std::function<std::vector<std::string>()> paths) {
  offerFileDrags(widget, std::move(paths), DragContents{});
}

void offerFileDrags(Gtk::Widget& widget, std::function<std::vector<std::string>()> paths, DragContents contents) {
  constexpr guint kFiles = 0, kContents = 1;
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kUriListTarget, Gtk::TargetFlags(0), kFiles)};
  if (!contents.type.empty() && contents.bytes) {
    targets.emplace_back(contents.type, Gtk::TargetFlags(0), kContents);
  }
  widget.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
  widget.signal_drag_data_get().connect(
      [paths = std::move(paths), contents = std::move(contents)](const Glib::RefPtr<Gdk::DragContext>&,
                                                                 Gtk::SelectionData& data, guint info, guint) {
        if (info == kContents) {
          try {
            auto bytes = contents.bytes();
            data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(bytes.data()), static_cast<int>(bytes.size()));
          } catch (const std::exception&) {
            // Nothing is set: the drop target gets no data rather than a broken file (the source logs why).
          }
          return;
        }
        std::vector<std::string> uris;
        for (const auto& p : paths()) {
          auto uri = fileUri(p);
          if (!uri.empty()) uris.push_back(uri);
        }
        data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(formatUriList(uris).data()),
                 static_cast<int>(formatUriList(uris).size()));
      });
}

void offerItemDrags(Gtk::Widget& source, ItemDrag drag) {
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kItemTarget, Gtk::TARGET_SAME_APP, 0)};
  source.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  auto shared = std::make_shared<ItemDrag>(std::move(drag));
  source.signal_drag_begin().connect([shared](const Glib::RefPtr<Gdk::DragContext>& context) {
    if (shared->icon) {
      if (auto pixbuf = shared->icon()) context->set_icon(pixbuf, shared->hotX, shared->hotY);
    }
    if (shared->onBegin) shared->onBegin();
  });
  source.signal_drag_end().connect([shared](const Glib::RefPtr<Gdk::DragContext>&) {
    if (shared->onEnd) shared->onEnd();
  });
  source.signal_drag_data_get().connect(
      [shared](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        const std::string payload = shared->payload ? shared->payload() : std::string();
        data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(payload.data()), static_cast<int>(payload.size()));
      });
}

void acceptItemDrops(Gtk::Widget& target, std::function<bool(const std::string& payload, int x, int y)> onDrop) {
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kItemTarget, Gtk::TARGET_SAME_APP, 0)};
  // The drop asks for the data itself and finishes once it is handled (the default would finish twice).
  target.drag_dest_set(targets, Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_HIGHLIGHT, Gdk::ACTION_MOVE);
  target.signal_drag_drop().connect(
      [&target](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        target.drag_get_data(context, kItemTarget, time);
        return true;
      },
      false);
  target.signal_drag_data_received().connect(
      [onDrop = std::move(onDrop)](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                   const Gtk::SelectionData& data, guint, guint time) {
        bool taken = false;
        if (data.get_length() >= 0 && onDrop) {
          const guint8* bytes = data.get_data();
          taken = onDrop(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(data.get_length())), x, y);
        }
        context->drag_finish(taken, false, time);
      });
}

}  // namespace veltra::platform::ui
