#pragma once
// Drag and drop: files from and to the desktop as text/uri-list, and the index arithmetic of reordering.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glibmm/refptr.h>

namespace Gdk {
class Pixbuf;
}
namespace Gtk {
class Widget;
}

namespace veltra::platform::ui {

inline constexpr const char* kUriListTarget = "text/uri-list";

// The URIs of a text/uri-list: one per line (CRLF or LF), blank lines and "#" comments left out.
std::vector<std::string> parseUriList(std::string_view text);
// The list as text/uri-list text (CRLF after every URI).
std::string formatUriList(const std::vector<std::string>& uris);
// The local paths of the file: URIs; other URIs are left out.
std::vector<std::string> localPaths(const std::vector<std::string>& uris);
// A local path as a file: URI (absolute paths only; others give an empty text).
std::string fileUri(const std::string& path);

// Where the row at `from` ends up when dropped before the row at `before` (0 .. count): the gap it leaves is
// closed first.
int reorderedIndex(int from, int before);
// The insertion point (0 .. count) for a drop at `y`, given each row's top and height in order: above a row's
// middle the drop goes before it.
int insertionIndex(const std::vector<std::pair<double, double>>& rows, double y);

// Moves one element; out-of-range indices leave the list alone.
template <class T>
bool moveItem(std::vector<T>& items, int from, int to) {
  int n = static_cast<int>(items.size());
  if (from < 0 || from >= n || to < 0 || to >= n) return false;
  if (from == to) return true;
  T item = std::move(items[static_cast<std::size_t>(from)]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(item));
  return true;
}

// The widget accepts files dropped from the desktop; `onFiles` gets their local paths (none: not called).
void acceptFileDrops(Gtk::Widget& widget, std::function<void(std::vector<std::string>)> onFiles);
// Drops from other programs with their hover notices: file URIs first, else the first content type of the list
// that the source offers, as bytes.
struct DropHandlers {
  // True when a drag enters the widget, false when it leaves or has been dropped.
  std::function<void(bool over)> onHover;
  std::function<void(std::vector<std::string> paths)> onFiles;
  std::vector<std::string> contentTypes;
  std::function<void(std::string type, std::vector<unsigned char> bytes)> onContents;
  // For a drag that starts in this program, from the widget given: true refuses it (nothing can be dropped).
  std::function<bool(Gtk::Widget& source)> refuseSource;
};
void acceptDrops(Gtk::Widget& widget, DropHandlers handlers);

// The widget can be dragged out to the desktop as the files `paths()` gives at the time of the drag.
void offerFileDrags(Gtk::Widget& widget, std::function<std::vector<std::string>()> paths);
// The same, and the contents of the dragged file in its own format (an image or video type), made only when a drop
// target that takes data rather than files asks; `bytes` throws when the file cannot be read.
struct DragContents {
  std::string type;
  std::function<std::vector<unsigned char>()> bytes;
};
void offerFileDrags(Gtk::Widget& widget, std::function<std::vector<std::string>()> paths, DragContents contents);

// Drags of an item inside this program (never to other programs): a text payload under a private target, shown
// under the pointer as an image held at its hot spot.
inline constexpr const char* kItemTarget = "application/x-veltra-item";
struct ItemDrag {
  std::function<std::string()> payload;
  // The image the pointer carries (none: the toolkit's default) and the point of it under the pointer.
  std::function<Glib::RefPtr<Gdk::Pixbuf>()> icon;
  int hotX = 0, hotY = 0;
  std::function<void()> onBegin;
  // Whether or not the item was dropped.
  std::function<void()> onEnd;
};
void offerItemDrags(Gtk::Widget& source, ItemDrag drag);
// Items dropped on the widget: `onDrop` gets the payload and the drop point in the widget's coordinates, and
// answers whether it took the item.
void acceptItemDrops(Gtk::Widget& target, std::function<bool(const std::string& payload, int x, int y)> onDrop);

}  // namespace veltra::platform::ui
