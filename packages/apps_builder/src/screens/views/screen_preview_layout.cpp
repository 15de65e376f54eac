#include "veltra/apps_builder/screens/screen_preview_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>

#include "veltra/platform/regex/regex.h"

namespace veltra::apps_builder {

namespace {

// The child's extent along its parent's axis: the live share while dragged, its stored share, or an equal part.
double extentOf(const ScreenLayoutContainer& child, bool alongWidth, double total, std::size_t count,
                const std::optional<LiveResize>& live) {
  std::optional<ScreenContainerRect> rect;
  if (child.screenContainer) rect = child.screenContainer->rect;
  if (live && child.screenContainer && child.screenContainer->id == live->container) rect = live->rect;
  double share = rect ? (alongWidth ? rect->leftPercentage : rect->topPercentage) : 0;
  if (share <= 0) return total / static_cast<double>(count);
  return share * total;
}

}  // namespace

PreviewLayout layoutPreview(const ScreenLayout& layout, double width, double height, bool editing,
                            const std::optional<LiveResize>& live) {
  PreviewLayout out;
  std::function<void(const ScreenLayoutContainer&, PreviewRect)> place = [&](const ScreenLayoutContainer& node,
                                                                              PreviewRect area) {
    if (node.children.empty()) {
      if (node.screenContainer) out.leaves.push_back({*node.screenContainer, area, node.screenContainer->meta.padding});
      return;
    }
    bool sideBySide = node.type == ScreenContainerType::row;
    double gap = node.screenContainer ? node.screenContainer->meta.gap : 0;
    double divider = editing ? (sideBySide ? 1 : 2) : 0;
    double total = sideBySide ? width : height;
    double start = sideBySide ? area.x : area.y;
    double available = sideBySide ? area.width : area.height;
    double cursor = start;
    std::size_t n = node.children.size();
    std::vector<PreviewRect> areas;
    std::vector<double> extents;
    for (std::size_t i = 0; i < n; ++i) {
      double extent = i + 1 < n ? extentOf(node.children[i], sideBySide, total, n, live)
                                : std::max(0.0, start + available - cursor);
      extent = std::min(extent, std::max(0.0, start + available - cursor));
      PreviewRect r = sideBySide ? PreviewRect{cursor, area.y, extent, area.height}
                                 : PreviewRect{area.x, cursor, area.width, extent};
      areas.push_back(r);
      extents.push_back(extent);
      cursor += extent;
      if (i + 1 < n) {
        cursor += gap / 2;
        if (editing) {
          out.dividers.push_back(sideBySide ? PreviewRect{cursor, area.y, divider, area.height}
                                            : PreviewRect{area.x, cursor, area.width, divider});
        }
        cursor += divider + gap / 2;
      }
    }
    for (std::size_t i = 0; i < n; ++i) place(node.children[i], areas[i]);
    if (!editing) return;
    for (std::size_t i = 1; i < n; ++i) {
      const auto& a = node.children[i - 1];
      const auto& b = node.children[i];
      if (!a.screenContainer || !b.screenContainer) continue;
      PreviewHandle h;
      h.first = *a.screenContainer;
      h.second = *b.screenContainer;
      h.sideBySide = sideBySide;
      h.total = total;
      h.pairStart = sideBySide ? areas[i - 1].x : areas[i - 1].y;
      h.boundary = extents[i - 1];
      double spacing = gap + divider;
      // Two siblings share the whole extent; summing the parts would drift by rounding.
      h.pairExtent = n == 2 ? available : extents[i - 1] + spacing + extents[i];
      // Centred on the divider line at every depth, from the laid-out extents: offsets summed down the tree
      // would drift off the line as soon as the shares are set.
      double line = h.pairStart + h.boundary + gap / 2 + divider / 2;
      if (sideBySide) {
        h.rect = {line - kHandleShort / 2, area.y + area.height / 2 - kHandleLong / 2, kHandleShort, kHandleLong};
      } else {
        h.rect = {area.x + area.width / 2 - kHandleLong / 2, line - kHandleShort / 2, kHandleLong, kHandleShort};
      }
      out.handles.push_back(h);
    }
  };
  place(layout.rootContainer, PreviewRect{0, 0, width, height});
  return out;
}

double draggedShare(const PreviewHandle& handle, double moved) {
  if (handle.pairExtent <= 0) return 0.5;
  double share = (handle.boundary + moved) / handle.pairExtent;
  return std::clamp(share, kLowestShare, 1 - kLowestShare);
}

std::pair<ScreenContainerRect, ScreenContainerRect> resizedRects(const PreviewHandle& handle, double share) {
  double scale = handle.total > 0 && handle.pairExtent != handle.total ? handle.pairExtent / handle.total : 1;
  auto first = handle.first.rect;
  auto second = handle.second.rect;
  if (handle.sideBySide) {
    first.leftPercentage = share * scale;
    second.leftPercentage = (1 - share) * scale;
  } else {
    first.topPercentage = share * scale;
    second.topPercentage = (1 - share) * scale;
  }
  return {first, second};
}

ScreensTopBarShape screensTopBarShape(int pageWidth) { return {pageWidth < 1200, pageWidth > 800}; }

int layoutPickerColumns(bool portrait) { return portrait ? 3 : 2; }

double layoutPickerCellHeight(double availableHeight) {
  if (!std::isfinite(availableHeight)) return 50;
  return std::max(24.0, 50 + (availableHeight - 520) * 50 / 390);
}

namespace appearance_field {

std::string textOf(double value) {
  if (!std::isfinite(value)) return "0";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(6) << value;
  std::string text = out.str();
  text = text.substr(0, text.find('.'));
  return text == "-0" ? "0" : text;
}

double fromSlider(double position) { return std::round(std::clamp(position, 0.0, 100.0)); }

std::optional<double> fromText(const std::string& text) {
  // Only a plain decimal number reads; no hexadecimal, infinity or trailing words.
  static const platform::regex::Regex number(R"(\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*)");
  if (!number.matches(text)) return std::nullopt;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (!std::isfinite(value)) return value > 0 ? std::optional<double>(100.0) : std::optional<double>(0.0);
  return std::clamp(value, 0.0, 100.0);
}

}  // namespace appearance_field

}  // namespace veltra::apps_builder
