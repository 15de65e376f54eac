#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/regex/regex.h"
#include "veltra/platform/ui/svg.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::apps_builder {

namespace {

Color fromCore(core::Color c) { return Color::fromArgb(c.value); }
void source(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedRect(cairo_t* cr, const PreviewRect& r, double radius) {
  double x = r.x, y = r.y, w = r.width, h = r.height;
  radius = std::min({radius, w / 2, h / 2});
  platform::ui::roundedRectPath(cr, x, y, w, h, radius);
}

void text(cairo_t* cr, const std::string& value, double x, double y, double maxWidth, double size, PangoWeight weight,
          const Color& color, bool centred = false) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "Inter");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, value.c_str(), -1);
  pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  if (centred) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  source(cr, color);
  cairo_move_to(cr, x, y - h / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

void text(cairo_t* cr, const std::string& value, double x, double y, double maxWidth, double size, bool bold,
          const Color& color, bool centred = false) {
  text(cr, value, x, y, maxWidth, size, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL, color, centred);
}

// A glyph of the outlined icon font, centred in the square at (x, y).
void glyph(cairo_t* cr, std::uint32_t codePoint, double x, double y, double size, const Color& color) {
  char utf8[8] = {};
  g_unichar_to_utf8(static_cast<gunichar>(codePoint), utf8);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, core::kOutlinedSymbolsFont);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, utf8, -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  source(cr, color);
  cairo_move_to(cr, x + (size - w) / 2.0, y + (size - h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

constexpr std::uint32_t kMenuGlyph = 0xE5D2;
constexpr std::uint32_t kExpandLessGlyph = 0xE5CE;
constexpr std::uint32_t kExpandMoreGlyph = 0xE5CF;
constexpr std::uint32_t kLogoutGlyph = 0xE9BA;
constexpr std::uint32_t kChevronLeftGlyph = 0xE5CB;
constexpr std::uint32_t kChevronRightGlyph = 0xE5CC;

// The picture's size without decoding its pixels, or none when it does not read.
struct RasterProbe {
  int width = 0;
  int height = 0;
};
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<RasterProbe*>(data);
  probe->width = width;
  probe->height = height;
  // Decode nothing beyond the header.
  gdk_pixbuf_loader_set_size(loader, 1, 1);
}
GdkPixbuf* decodeRaster(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// A PNG names its size in its first chunk: read there, before any decoder allocates the picture.
std::optional<RasterProbe> pngHeaderSize(const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin())) return std::nullopt;
  auto big = [&bytes](std::size_t at) {
    return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | static_cast<std::uint32_t>(bytes[at + 3]);
  };
  std::uint32_t w = big(16), h = big(20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
  return RasterProbe{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<RasterProbe> probeRaster(const std::vector<std::uint8_t>& bytes) {
  if (auto header = pngHeaderSize(bytes);
      header && static_cast<std::int64_t>(header->width) * header->height > kIconPixelCap) {
    return header;
  }
  RasterProbe probe;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &probe);
  GError* error = nullptr;
  bool ok = true;
  // Fed a little at a time, so the size is known from the header before any pixels are decoded.
  constexpr std::size_t kStep = 256;
  for (std::size_t at = 0; ok && at < bytes.size() && probe.width <= 0; at += kStep) {
    ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(kStep, bytes.size() - at), &error);
  }
  bool large = static_cast<std::int64_t>(probe.width) * probe.height > kIconPixelCap;
  gdk_pixbuf_loader_close(loader, nullptr);
  if (error) g_error_free(error);
  g_object_unref(loader);
  if (probe.width <= 0 || probe.height <= 0) return std::nullopt;
  if (!large) {
    GdkPixbuf* decoded = decodeRaster(bytes);
    if (!decoded) return std::nullopt;
    g_object_unref(decoded);
  }
  return probe;
}
// Without regard to case, unlike a plain name check: an "SVG" picture taken for a raster one would still be read as
// SVG by the raster loader, which sniffs the bytes, and so skip the check of what it refers to outside itself.
bool isSvg(const EntryIconDto& icon) {
  std::string e = icon.extension;
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e == "svg";
}

// A picture crossed out: the icon cannot be shown.
void missingIcon(cairo_t* cr, double x, double y, double size, const Color& color) {
  source(cr, color);
  cairo_set_line_width(cr, 2);
  cairo_rectangle(cr, x + size * 0.15, y + size * 0.15, size * 0.7, size * 0.7);
  cairo_move_to(cr, x + size * 0.1, y + size * 0.9);
  cairo_line_to(cr, x + size * 0.9, y + size * 0.1);
  cairo_stroke(cr);
}

void drawIcon(cairo_t* cr, const std::optional<EntryIconDto>& icon, double x, double y, double size,
              const Color& color) {
  if (!icon) {
    // No icon chosen: the default logo.
    static const std::optional<platform::ui::SvgPicture> logo = []() -> std::optional<platform::ui::SvgPicture> {
      try {
        return platform::ui::SvgPicture::fromFile(core::assetFile("assets/packages/apps_builder/assets/default_navbar_logo.svg"));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }();
    if (logo) {
      logo->draw(cr, x, y, size, size);
    } else {
      missingIcon(cr, x, y, size, color);
    }
    return;
  }
  if (iconProblem(*icon)) {
    missingIcon(cr, x, y, size, color);
    return;
  }
  const auto& bytes = *icon->bytes;
  if (isSvg(*icon)) {
    try {
      auto picture = platform::ui::SvgPicture::fromData(std::string(bytes.begin(), bytes.end()));
      picture.draw(cr, x, y, size, size);
    } catch (const std::exception&) {
      missingIcon(cr, x, y, size, color);
    }
    return;
  }
  GdkPixbuf* pixbuf = decodeRaster(bytes);
  if (!pixbuf) {
    missingIcon(cr, x, y, size, color);
    return;
  }
  double w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  double scale = size / std::max(w, h);
  cairo_save(cr);
  cairo_translate(cr, x + (size - w * scale) / 2, y + (size - h * scale) / 2);
  cairo_scale(cr, scale, scale);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  g_object_unref(pixbuf);
}

constexpr std::uint32_t kLogoutRed = 0xFFBA1A1A;
constexpr const char* kDevicePicture = "assets/packages/apps_builder/assets/device.svg";

std::string initialOf(const std::string& title) {
  if (title.empty()) return "";
  auto c = static_cast<unsigned char>(title[0]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
  std::string first = title.substr(0, len);
  if (len == 1) first[0] = static_cast<char>(std::toupper(c));
  return first;
}

}  // namespace

DeviceGeometry devicePreviewGeometry(double availableWidth, bool upright) {
  double s = std::max(60.0, (availableWidth - 160) * 0.2);
  double d = 0.106 * s;
  DeviceGeometry g;
  g.upright = upright;
  double w = upright ? s : s / kDeviceRatio;
  double h = upright ? s / kDeviceRatio : s;
  g.device = PreviewRect{(availableWidth - w) / 2, 0, w, h};
  double sw = upright ? s - d : s / kDeviceRatio - d;
  double sh = upright ? s / kDeviceRatio - d : s - d;
  double ax = upright ? -0.08 : 0.0, ay = upright ? 0.025 : 0.01;
  g.screen = PreviewRect{g.device.x + (w - sw) / 2 * (1 + ax), g.device.y + (h - sh) / 2 * (1 + ay), sw, sh};
  return g;
}

DeviceGeometry previewDeviceIn(double dashboardWidth, double areaWidth, bool upright) {
  auto g = devicePreviewGeometry(dashboardWidth, upright);
  double shift = (areaWidth - dashboardWidth) / 2;
  g.device.x += shift;
  g.screen.x += shift;
  g.device.y += 8;
  g.screen.y += 8;
  return g;
}

std::pair<double, double> previewPointOf(const DeviceGeometry& device, double pageX, double pageY) {
  return {device.screen.x + pageX / kPreviewPageScale, device.screen.y + pageY / kPreviewPageScale};
}

int clampedBottomIndex(int index, std::size_t rootCount) {
  if (rootCount == 0) return 0;
  return std::clamp(index, 0, static_cast<int>(rootCount) - 1);
}

BarViewState openedOnPath(const BarViewState& state, const ActiveEntryPath& path) {
  BarViewState next = state;
  next.open.insert(path.ancestorIds().begin(), path.ancestorIds().end());
  return next;
}

BarPage layoutBarPage(const NavigationBarDto& bar, double width, double height, const BarViewState& state,
                      const BarLabels& labels, const EntryRoutes& entryRoutes, const std::vector<std::string>& routeNames) {
  BarPage page;
  const auto& roots = bar.childrenOf(bar.id);
  switch (bar.type) {
    case NavigationBarType::verticalLeft:
    case NavigationBarType::verticalRight: {
      bool extended = state.extended || bar.behavior == NavigationDisplayBehavior::expanded;
      double w = state.hidden ? 0 : extended ? kBarExtendedWidth : kBarCollapsedWidth;
      bool left = bar.type == NavigationBarType::verticalLeft;
      page.bar = PreviewRect{left ? 0 : width - w, 0, w, height};
      if (state.hidden) {
        page.body = PreviewRect{0, 0, width, height};
        break;
      }
      page.body = PreviewRect{left ? w : 0, 0, width - w, height};
      double x = page.bar.x + 17;
      double y = 16;
      if (bar.behavior == NavigationDisplayBehavior::collapsed) {
        BarTile menu;
        menu.kind = BarTileKind::menuButton;
        menu.rect = PreviewRect{x, y, 48, 24};
        page.tiles.push_back(menu);
      }
      y += 24 + 16;
      page.logo = PreviewRect{x, y, 48, 48};
      y += 48 + 24;
      double tileWidth = w - 34;
      const ActiveEntryPath path = ActiveEntryPath::fromRouteNames(routeNames, entryRoutes, bar.entries);
      // The entries scroll between the header and the footer: laid out from the list's top, then moved up by the
      // scroll.
      const double footerTop = height - 2 * kTileHeight - 20;
      page.entriesArea = PreviewRect{page.bar.x, y, w, std::max(0.0, footerTop - y)};
      const double listTop = y;
      // Depth first through open submenus; a parent seen again is not walked twice.
      std::set<Tsid> walked;
      std::function<void(const std::vector<NavigationEntryDto>&, int)> list = [&](const std::vector<NavigationEntryDto>& entries,
                                                                                     int level) {
        for (const auto& e : entries) {
          BarTile t;
          t.kind = e.type == NavigationEntryType::submenu ? BarTileKind::submenu : BarTileKind::entry;
          t.id = e.id;
          t.title = e.title;
          t.icon = e.icon;
          t.level = level;
          t.open = t.kind == BarTileKind::submenu && state.open.count(e.id);
          // A submenu is never drawn as active, even when its id is the route's.
          t.active = t.kind == BarTileKind::entry && path.isActive(e.id);
          // Each open submenu above keeps an inner margin of 4 at the left and right of its children.
          double margin = extended ? 4.0 * level : 0;
          t.rect = PreviewRect{x + margin, y, tileWidth - 2 * margin, kTileHeight};
          page.tiles.push_back(t);
          y += kTileHeight + 4;
          if (t.open && walked.insert(e.id).second) list(bar.childrenOf(e.id), level + 1);
        }
      };
      list(roots, 0);
      // Each open submenu holds its header and children on a ground of its own, lighter the deeper it lies.
      for (std::size_t i = 0; i < page.tiles.size(); ++i) {
        const BarTile& head = page.tiles[i];
        if (head.kind != BarTileKind::submenu || !head.open) continue;
        std::size_t last = i;
        while (last + 1 < page.tiles.size() && page.tiles[last + 1].level > head.level &&
               (page.tiles[last + 1].kind == BarTileKind::entry || page.tiles[last + 1].kind == BarTileKind::submenu))
          ++last;
        const PreviewRect& end = page.tiles[last].rect;
        const double bottom = end.y + end.height + (extended ? 4 : 0);
        page.expansions.push_back({PreviewRect{head.rect.x, head.rect.y, head.rect.width, bottom - head.rect.y},
                                   head.level + 1});
      }
      page.entriesHeight = page.tiles.empty() ? 0 : y - 4 - listTop;
      if (!page.expansions.empty()) {
        const auto& last = page.expansions.back().rect;
        page.entriesHeight = std::max(page.entriesHeight, last.y + last.height - listTop);
      }
      const double scroll = std::clamp(state.scroll, 0.0, std::max(0.0, page.entriesHeight - page.entriesArea.height));
      auto listed = [](const BarTile& t) { return t.kind == BarTileKind::entry || t.kind == BarTileKind::submenu; };
      for (auto& t : page.tiles)
        if (listed(t)) t.rect.y -= scroll;
      for (auto& e : page.expansions) e.rect.y -= scroll;
      // Only what shows in the list's area is kept.
      const PreviewRect& area = page.entriesArea;
      std::erase_if(page.tiles, [&](const BarTile& t) {
        return listed(t) && (t.rect.y + t.rect.height <= area.y || t.rect.y >= area.y + area.height);
      });
      std::erase_if(page.expansions, [&](const BarExpansion& e) {
        return e.rect.y + e.rect.height <= area.y || e.rect.y >= area.y + area.height;
      });
      // The footer: the connection, then the logout.
      BarTile connection;
      connection.kind = BarTileKind::connectivity;
      connection.title = extended ? (labels.online ? labels.connected : labels.disconnected) : "";
      connection.rect = PreviewRect{x, height - 2 * kTileHeight - 20, tileWidth, kTileHeight};
      page.tiles.push_back(connection);
      BarTile logout;
      logout.kind = BarTileKind::logout;
      logout.title = extended ? labels.logout : "";
      logout.rect = PreviewRect{x, height - kTileHeight - 16, tileWidth, kTileHeight};
      page.tiles.push_back(logout);
      for (auto& t : page.tiles)
        t.hovered = state.hoveredKind == t.kind && state.hoveredId == t.id;
      break;
    }
    case NavigationBarType::horizontalTop: {
      page.bar = PreviewRect{0, 0, width, kHorizontalBarHeight};
      page.body = PreviewRect{0, kHorizontalBarHeight, width, height - kHorizontalBarHeight};
      // The logo at the start, the menu button at the end; the open drawer takes the button's place.
      if (!state.extended) {
        BarTile menu;
        menu.kind = BarTileKind::menuButton;
        menu.rect = PreviewRect{width - 56, (kHorizontalBarHeight - 40) / 2, 40, 40};
        page.tiles.push_back(menu);
      }
      page.logo = PreviewRect{16, (kHorizontalBarHeight - 48) / 2, 48, 48};
      if (state.extended) {
        // The page's drawer over it: a close button, the way back while inside a submenu, and the current list.
        page.drawer = PreviewRect{0, 0, std::min(kDrawerWidth, width), height};
        BarTile close;
        close.kind = BarTileKind::drawerClose;
        close.rect = PreviewRect{page.drawer.width - 56, 16, 40, 40};
        page.tiles.push_back(close);
        double y = 72;
        const auto& path = state.drawerPath;
        if (!path.empty()) {
          BarTile back;
          back.kind = BarTileKind::drawerBack;
          std::string above = labels.navigationBar;
          if (path.size() >= 2) {
            for (const auto& list : bar.entries) {
              for (const auto& e : list.second) {
                if (e.id == path[path.size() - 2]) above = e.title;
              }
            }
          }
          back.title = labels.goBackTo + " " + above;
          back.rect = PreviewRect{16, y, page.drawer.width - 32, 40};
          page.tiles.push_back(back);
          y += 40;
        }
        y += 16;
        const auto& shown = path.empty() ? roots : bar.childrenOf(path.back());
        double inset = path.empty() ? 24 : 16;
        for (const auto& e : shown) {
          if (y + kTileHeight > height) break;
          BarTile t;
          t.kind = e.type == NavigationEntryType::submenu ? BarTileKind::submenu : BarTileKind::entry;
          t.id = e.id;
          t.title = e.title;
          t.icon = e.icon;
          t.level = static_cast<int>(path.size());
          t.rect = PreviewRect{inset, y, page.drawer.width - inset - 24, kTileHeight};
          page.tiles.push_back(t);
          y += kTileHeight + 4;
        }
      }
      break;
    }
    case NavigationBarType::horizontalBottom: {
      page.bar = PreviewRect{0, height - kHorizontalBarHeight, width, kHorizontalBarHeight};
      page.body = PreviewRect{0, 0, width, height - kHorizontalBarHeight};
      int selected = clampedBottomIndex(state.bottomIndex, roots.size());
      double slot = roots.empty() ? width : width / static_cast<double>(roots.size());
      for (std::size_t i = 0; i < roots.size(); ++i) {
        BarTile t;
        t.kind = roots[i].type == NavigationEntryType::submenu ? BarTileKind::submenu : BarTileKind::entry;
        t.id = roots[i].id;
        t.title = roots[i].title;
        t.icon = roots[i].icon;
        t.selected = static_cast<int>(i) == selected;
        t.rect = PreviewRect{slot * static_cast<double>(i), page.bar.y, slot, kHorizontalBarHeight};
        page.tiles.push_back(t);
      }
      // The chosen submenu's list above the bar: a header with the way back and a cross, then its children.
      if (roots.empty() || state.listClosed) break;
      const auto& root = roots[static_cast<std::size_t>(selected)];
      if (root.type != NavigationEntryType::submenu || !bar.entries.count(root.id)) break;
      Tsid current = state.listPath.empty() ? root.id : state.listPath.back();
      std::string title = root.title;
      for (const auto& list : bar.entries) {
        for (const auto& e : list.second) {
          if (e.id == current) title = e.title;
        }
      }
      const auto& children = bar.childrenOf(current);
      double h = bar.entries.count(current) ? kListRowHeight * static_cast<double>(children.size() + 1) : kListRowHeight;
      h = std::min(h, page.bar.y);
      page.list = PreviewRect{0, page.bar.y - h, width, h};
      page.listTitle = title;
      if (!state.listPath.empty()) {
        BarTile back;
        back.kind = BarTileKind::listBack;
        back.rect = PreviewRect{8, page.list.y + 8, 56, kListRowHeight - 16};
        page.tiles.push_back(back);
      }
      BarTile close;
      close.kind = BarTileKind::listClose;
      close.rect = PreviewRect{width - 64, page.list.y + 8, 56, kListRowHeight - 16};
      page.tiles.push_back(close);
      double y = page.list.y + kListRowHeight;
      for (const auto& e : children) {
        if (y + kListRowHeight > page.bar.y + 0.5) break;
        BarTile t;
        t.kind = e.type == NavigationEntryType::submenu ? BarTileKind::submenu : BarTileKind::entry;
        t.id = e.id;
        t.title = e.title;
        t.icon = e.icon;
        t.inList = true;
        t.level = static_cast<int>(state.listPath.size()) + 1;
        t.rect = PreviewRect{0, y, width, kListRowHeight};
        page.tiles.push_back(t);
        y += kListRowHeight;
      }
      break;
    }
  }
  return page;
}

const BarTile* tileAt(const BarPage& page, double x, double y) {
  const auto& area = page.entriesArea;
  const bool inEntries = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
  for (auto it = page.tiles.rbegin(); it != page.tiles.rend(); ++it) {
    const auto& r = it->rect;
    // An entry scrolled partly under the header or the footer is reached only where it shows.
    const bool listed = it->kind == BarTileKind::entry || it->kind == BarTileKind::submenu;
    if (listed && area.height > 0 && !inEntries) continue;
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return &*it;
  }
  return nullptr;
}

BarViewState scrolledBy(const BarViewState& state, const BarPage& page, double dy) {
  BarViewState next = state;
  const double most = std::max(0.0, page.entriesHeight - page.entriesArea.height);
  next.scroll = std::clamp(std::clamp(state.scroll, 0.0, most) + dy, 0.0, most);
  return next;
}

BarViewState hoveredAt(const BarViewState& state, const BarPage& page, double x, double y) {
  BarViewState next = state;
  const BarTile* tile = tileAt(page, x, y);
  const bool hovers = tile && (tile->kind == BarTileKind::entry || tile->kind == BarTileKind::submenu ||
                               tile->kind == BarTileKind::logout || tile->kind == BarTileKind::menuButton);
  next.hoveredKind = hovers ? std::optional<BarTileKind>(tile->kind) : std::nullopt;
  next.hoveredId = hovers ? tile->id : std::nullopt;
  return next;
}

namespace {

// A destination of the bottom bar chosen: its list opens again, from its top when it is another one.
void chooseDestination(BarViewState& next, const BarTile& tile, const NavigationBarDto& bar) {
  const auto& roots = bar.childrenOf(bar.id);
  int before = clampedBottomIndex(next.bottomIndex, roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (roots[i].id == tile.id) next.bottomIndex = static_cast<int>(i);
  }
  if (clampedBottomIndex(next.bottomIndex, roots.size()) != before) next.listPath.clear();
  next.listClosed = false;
}

}  // namespace

BarViewState tapped(const BarViewState& state, const BarTile& tile, const NavigationBarDto& bar) {
  BarViewState next = state;
  switch (tile.kind) {
    case BarTileKind::menuButton:
      next.extended = !state.extended;
      next.drawerPath.clear();
      break;
    case BarTileKind::drawerClose:
      next.extended = false;
      next.drawerPath.clear();
      break;
    case BarTileKind::drawerBack:
      if (!next.drawerPath.empty()) next.drawerPath.pop_back();
      break;
    case BarTileKind::listClose:
      next.listClosed = true;
      break;
    case BarTileKind::listBack:
      if (!next.listPath.empty()) next.listPath.pop_back();
      break;
    case BarTileKind::submenu:
      if (bar.type == NavigationBarType::horizontalTop) {
        if (state.extended && tile.id) next.drawerPath.push_back(*tile.id);
      } else if (bar.type == NavigationBarType::horizontalBottom) {
        if (tile.inList) {
          if (tile.id) next.listPath.push_back(*tile.id);
        } else {
          chooseDestination(next, tile, bar);
        }
      } else if (tile.id) {
        if (next.open.count(*tile.id)) next.open.erase(*tile.id);
        else next.open.insert(*tile.id);
      }
      break;
    case BarTileKind::entry:
      if (bar.type == NavigationBarType::horizontalBottom && !tile.inList) chooseDestination(next, tile, bar);
      break;
    case BarTileKind::logout:
    case BarTileKind::connectivity:
      break;
  }
  return next;
}

namespace {
bool isVertical(const NavigationBarDto& bar) {
  return bar.type == NavigationBarType::verticalLeft || bar.type == NavigationBarType::verticalRight;
}
}  // namespace

BarViewState pressedBesideTheBar(const BarViewState& state, const BarPage& page, const NavigationBarDto& bar, double x,
                                 double y) {
  const auto& r = page.bar;
  const bool onTheBar = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  if (onTheBar || !state.extended || !isVertical(bar) || bar.behavior != NavigationDisplayBehavior::collapsed) return state;
  BarViewState next = state;
  next.extended = false;
  return next;
}

BarViewState withBehaviourOf(const BarViewState& state, const NavigationBarDto& before, const NavigationBarDto& now) {
  if (before.behavior == now.behavior || !isVertical(now)) return state;
  BarViewState next = state;
  next.extended = false;
  return next;
}

NavigationBarDto withSchemeColors(const NavigationBarDto& bar) {
  const auto& scheme = core::mainTheme().colorScheme;
  return bar.copyWith(bar.backgroundColor.value_or(fromCore(scheme.surface)), bar.textColor.value_or(fromCore(scheme.onSurface)),
                      bar.hoverBackgroundColor.value_or(fromCore(scheme.inversePrimary)),
                      bar.hoverTextColor.value_or(fromCore(scheme.primary)));
}

core::ColorScheme navigationBarScheme(const core::ColorScheme& base, const NavigationBarConfigurations& confs) {
  auto scheme = base;
  auto set = [](core::Color& role, const std::optional<Color>& c) {
    if (c) role = core::Color(c->toArgb());
  };
  set(scheme.surface, confs.backgroundColor);
  set(scheme.onSurface, confs.textColor);
  set(scheme.inversePrimary, confs.hoverBackgroundColor);
  set(scheme.tertiary, confs.hoverTextColor);
  return scheme;
}

std::optional<std::string> iconProblem(const EntryIconDto& icon) {
  if (!icon.bytes) return std::string("The icon is not available on this device");
  const auto& bytes = *icon.bytes;
  if (isSvg(icon)) {
    std::string svg(bytes.begin(), bytes.end());
    // Only references inside the picture itself; anything else would be read from outside it.
    static const platform::regex::Regex outside(R"re((?:xlink:)?href\s*=\s*["']\s*([^"'#][^"']*)["'])re",
                                                {.ignoreCase = true});
    if (outside.contains(svg)) return std::string("The icon refers to files outside it");
    try {
      auto picture = platform::ui::SvgPicture::fromData(svg);
      if (picture.width() * picture.height() > static_cast<double>(kIconPixelCap)) return std::string("The icon is too large");
    } catch (const std::exception&) {
      return std::string("The icon could not be read");
    }
    return std::nullopt;
  }
  auto probe = probeRaster(bytes);
  if (!probe) return std::string("The icon could not be read");
  if (static_cast<std::int64_t>(probe->width) * probe->height > kIconPixelCap) return std::string("The icon is too large");
  return std::nullopt;
}

void paintEntryIcon(cairo_t* cr, const std::optional<EntryIconDto>& icon, double x, double y, double size,
                    const Color& color) {
  drawIcon(cr, icon, x, y, size, color);
}

void paintDevicePreview(cairo_t* cr, const DeviceGeometry& device, const NavigationBarDto& input, const BarViewState& state,
                        const BarLabels& labels, const EntryRoutes& entryRoutes, const std::vector<std::string>& routeNames) {
  auto bar = withSchemeColors(input);
  const auto& scheme = core::mainTheme().colorScheme;
  // The device: its picture, turned a quarter turn counter-clockwise when lying.
  cairo_save(cr);
  static const std::optional<platform::ui::SvgPicture> picture = []() -> std::optional<platform::ui::SvgPicture> {
    try {
      return platform::ui::SvgPicture::fromFile(core::assetFile(kDevicePicture));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }();
  if (picture) {
    const auto& d = device.device;
    cairo_save(cr);
    cairo_translate(cr, d.x + d.width / 2, d.y + d.height / 2);
    if (!device.upright) cairo_rotate(cr, -M_PI / 2);
    double w = device.upright ? d.width : d.height, h = device.upright ? d.height : d.width;
    picture->draw(cr, -w / 2, -h / 2, w, h);
    cairo_restore(cr);
  } else {
    roundedRect(cr, device.device, 18);
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
    cairo_fill(cr);
  }
  roundedRect(cr, device.screen, 10);
  source(cr, fromCore(scheme.surface));
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  cairo_translate(cr, device.screen.x, device.screen.y);
  cairo_scale(cr, 1 / kPreviewPageScale, 1 / kPreviewPageScale);
  double pw = device.screen.width * kPreviewPageScale, ph = device.screen.height * kPreviewPageScale;
  auto page = layoutBarPage(bar, pw, ph, state, labels, entryRoutes, routeNames);
  // The placeholder body: five bands of blocks.
  auto block = fromCore(scheme.surfaceContainerHighest);
  block.a = 0.3;
  // Every band has its gap below it, the last one too.
  double inset = 16, band = (page.body.height - 2 * inset - 5 * 16) / 5;
  for (int i = 0; i < 5; ++i) {
    double y = page.body.y + inset + i * (band + 16);
    int columns = i == 0 ? 1 : i == 1 ? 4 : 2;
    double cw = (page.body.width - 2 * inset) / columns;
    for (int c = 0; c < columns; ++c) {
      double margin = columns == 1 ? 0 : 16;
      roundedRect(cr, PreviewRect{page.body.x + inset + c * cw + margin, y, cw - 2 * margin, band}, 8);
      source(cr, block);
      cairo_fill(cr);
    }
  }
  // The bar.
  source(cr, *bar.backgroundColor);
  cairo_rectangle(cr, page.bar.x, page.bar.y, page.bar.width, page.bar.height);
  cairo_fill(cr);
  // A horizontal bar is parted from the page by a thin line on its inner edge.
  if (bar.type == NavigationBarType::horizontalTop || bar.type == NavigationBarType::horizontalBottom) {
    const double edge = bar.type == NavigationBarType::horizontalTop ? page.bar.y + page.bar.height - 1 : page.bar.y;
    source(cr, fromCore(scheme.outlineVariant));
    cairo_rectangle(cr, page.bar.x, edge, page.bar.width, 1);
    cairo_fill(cr);
  }
  bool vertical = bar.type == NavigationBarType::verticalLeft || bar.type == NavigationBarType::verticalRight;
  bool extended = state.extended || bar.behavior == NavigationDisplayBehavior::expanded;
  if (page.logo.width > 0) {
    drawIcon(cr, bar.icon, page.logo.x, page.logo.y, 48, *bar.textColor);
    // Only a wide vertical bar names itself; the top bar shows its logo alone.
    if (vertical && extended) {
      text(cr, bar.navigationBarText, page.logo.x + 60, page.logo.y + 24, 220, 22, false, *bar.textColor);
    }
  }
  if (page.drawer.width > 0) {
    // The drawer over a dimmed page.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.32);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
    source(cr, *bar.backgroundColor);
    cairo_rectangle(cr, page.drawer.x, page.drawer.y, page.drawer.width, page.drawer.height);
    cairo_fill(cr);
  }
  if (page.list.height > 0) {
    // The list's header on the highest container colour with its rounded top, then rows on the bar's colour.
    const auto& l = page.list;
    double hh = std::min(kListRowHeight, l.height);
    cairo_new_path(cr);
    cairo_arc(cr, l.x + 16, l.y + 16, 16, M_PI, 1.5 * M_PI);
    cairo_arc(cr, l.x + l.width - 16, l.y + 16, 16, 1.5 * M_PI, 2 * M_PI);
    cairo_line_to(cr, l.x + l.width, l.y + hh);
    cairo_line_to(cr, l.x, l.y + hh);
    cairo_close_path(cr);
    source(cr, fromCore(scheme.surfaceContainerHighest));
    cairo_fill(cr);
    source(cr, *bar.backgroundColor);
    cairo_rectangle(cr, l.x, l.y + hh, l.width, l.height - hh);
    cairo_fill(cr);
    text(cr, page.listTitle, l.x + 72, l.y + hh / 2, l.width - 144, 24, false, *bar.textColor, true);
  }
  // A vertical bar's entries show only in the area they scroll in.
  const bool clipsEntries = vertical && page.entriesArea.height > 0;
  auto clipToEntries = [&] {
    cairo_save(cr);
    cairo_rectangle(cr, page.entriesArea.x, page.entriesArea.y, page.entriesArea.width, page.entriesArea.height);
    cairo_clip(cr);
  };
  if (clipsEntries) clipToEntries();
  for (const auto& e : page.expansions) {
    // White laid over the highlight colour, 0.15 more for each level.
    Color ground = *bar.hoverBackgroundColor;
    const double white = std::min(0.15 * e.step, 1.0);
    ground.r = ground.r * (1 - white) + white;
    ground.g = ground.g * (1 - white) + white;
    ground.b = ground.b * (1 - white) + white;
    roundedRect(cr, e.rect, 8);
    source(cr, ground);
    cairo_fill(cr);
  }
  if (clipsEntries) cairo_restore(cr);
  for (const auto& t : page.tiles) {
    const auto& r = t.rect;
    const bool listed = t.kind == BarTileKind::entry || t.kind == BarTileKind::submenu;
    if (clipsEntries && listed) clipToEntries();
    Color content = t.selected || t.active || t.hovered ? *bar.hoverTextColor : *bar.textColor;
    if (t.hovered && !t.active) {
      // The pointer's highlight, rounded as the active one.
      roundedRect(cr, r, 8);
      source(cr, *bar.hoverBackgroundColor);
      cairo_fill(cr);
    }
    if (t.active) {
      roundedRect(cr, r, 8);
      source(cr, *bar.hoverBackgroundColor);
      cairo_fill(cr);
    } else if (t.selected) {
      roundedRect(cr, PreviewRect{r.x + 8, r.y + 8, r.width - 16, r.height - 16}, 8);
      source(cr, *bar.hoverBackgroundColor);
      cairo_fill(cr);
    }
    switch (t.kind) {
      case BarTileKind::menuButton:
        if (vertical) {
          glyph(cr, kMenuGlyph, r.x + 12, r.y, 24, *bar.textColor);
        } else {
          source(cr, *bar.textColor);
          for (int i = 0; i < 3; ++i) cairo_rectangle(cr, r.x + 12, r.y + 4 + i * 8, 24, 3);
          cairo_fill(cr);
        }
        break;
      case BarTileKind::logout:
        glyph(cr, kLogoutGlyph, r.x + 12, r.y + (r.height - 24) / 2, 24, Color::fromArgb(kLogoutRed));
        if (!t.title.empty())
          text(cr, t.title, r.x + 48, r.y + r.height / 2, r.width - 56, 18, true,
               t.hovered ? *bar.hoverTextColor : Color::fromArgb(kLogoutRed));
        break;
      case BarTileKind::connectivity: {
        try {
          static const auto on = platform::ui::SvgPicture::fromFile(core::assetFile("assets/connectivity_on.svg"));
          static const auto off = platform::ui::SvgPicture::fromFile(core::assetFile("assets/connectivity_off.svg"));
          (labels.online ? on : off).draw(cr, r.x + 12, r.y + 12, 24, 24, labels.online ? 0xFF48C865u : 0xFFDC2626u);
        } catch (const std::exception&) {
          // Without the pictures the tile keeps its text.
        }
        if (!t.title.empty()) text(cr, t.title, r.x + 48, r.y + r.height / 2, r.width - 56, 16, false, *bar.textColor);
        break;
      }
      case BarTileKind::drawerClose:
        source(cr, *bar.textColor);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, r.x + 10, r.y + 10);
        cairo_line_to(cr, r.x + 30, r.y + 30);
        cairo_move_to(cr, r.x + 30, r.y + 10);
        cairo_line_to(cr, r.x + 10, r.y + 30);
        cairo_stroke(cr);
        break;
      case BarTileKind::listClose:
        source(cr, *bar.textColor);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, r.x + 18, r.y + r.height / 2 - 10);
        cairo_line_to(cr, r.x + 38, r.y + r.height / 2 + 10);
        cairo_move_to(cr, r.x + 38, r.y + r.height / 2 - 10);
        cairo_line_to(cr, r.x + 18, r.y + r.height / 2 + 10);
        cairo_stroke(cr);
        break;
      case BarTileKind::listBack:
        glyph(cr, kChevronLeftGlyph, r.x + (r.width - 24) / 2, r.y + (r.height - 24) / 2, 24, *bar.textColor);
        break;
      case BarTileKind::drawerBack:
        glyph(cr, kChevronLeftGlyph, r.x, r.y + (r.height - 24) / 2, 24, *bar.hoverTextColor);
        text(cr, t.title, r.x + 32, r.y + r.height / 2, r.width - 32, 20, true, *bar.hoverTextColor);
        break;
      case BarTileKind::entry:
      case BarTileKind::submenu: {
        // A submenu's arrow stands at the row's end, as far in as the icon at its start.
        auto arrow = [&](double inset, const Color& color) {
          const double x = r.x + r.width - inset - 24;
          glyph(cr, kChevronRightGlyph, x, r.y + (r.height - 24) / 2, 24, color);
          return x;
        };
        if (t.inList) {
          if (t.icon) drawIcon(cr, t.icon, r.x + 16, r.y + (r.height - 24) / 2, 24, *bar.textColor);
          const double labelX = r.x + (t.icon ? 56 : 16);
          double labelEnd = r.x + r.width - 16;
          if (t.kind == BarTileKind::submenu) labelEnd = arrow(16, *bar.textColor) - 8;
          text(cr, t.title, labelX, r.y + r.height / 2, labelEnd - labelX, 20, false, *bar.textColor);
          source(cr, fromCore(scheme.outlineVariant));
          cairo_rectangle(cr, r.x, r.y + r.height - 1, r.width, 1);
          cairo_fill(cr);
          break;
        }
        bool horizontal = bar.type == NavigationBarType::horizontalBottom;
        double iconX = horizontal ? r.x + r.width / 2 - 12 : r.x + 12;
        double iconY = horizontal ? r.y + 10 : r.y + 12;
        if (t.icon) {
          drawIcon(cr, t.icon, iconX, iconY, 24, content);
        } else if (vertical) {
          text(cr, initialOf(t.title), iconX, iconY + 12, 24, 16, true, content, true);
        } else if (horizontal) {
          // The destination's initial keeps the text colour; only its label shows the choice.
          text(cr, initialOf(t.title), iconX, iconY + 12, 24, 16, true, *bar.textColor, true);
        }
        if (horizontal) {
          text(cr, t.title, r.x + 4, r.y + 56, r.width - 8, 16, t.selected ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL,
               content, true);
        } else if (!vertical) {
          double labelEnd = r.x + r.width - 8;
          if (t.kind == BarTileKind::submenu) labelEnd = arrow(12, content) - 8;
          text(cr, t.title, r.x + 48, r.y + r.height / 2, labelEnd - (r.x + 48), 18, t.level == 0, content);
        } else if (extended) {
          double labelWidth = r.width - 56;
          if (t.kind == BarTileKind::submenu) {
            // The arrow, then a gap of 24 less 4 a level: the arrows of every level stand in one column.
            const double arrowX = r.x + r.width - (24 - 4.0 * t.level) - 24;
            glyph(cr, t.open ? kExpandLessGlyph : kExpandMoreGlyph, arrowX, r.y + (r.height - 24) / 2, 24, content);
            labelWidth = arrowX - 8 - (r.x + 48);
          }
          text(cr, t.title, r.x + 48, r.y + r.height / 2, labelWidth, 18, t.level == 0, content);
        }
        break;
      }
    }
    if (clipsEntries && listed) cairo_restore(cr);
  }
  cairo_restore(cr);
}

}  // namespace veltra::apps_builder
