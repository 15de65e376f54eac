#include "veltra/match_analysis/project_management/workspace_chrome.h"

#include <algorithm>

namespace veltra::match_analysis {

WorkspaceColumnWidths workspaceColumnWidths(int width, bool railShown, bool sidePanelShown) {
  WorkspaceColumnWidths out;
  int w = std::max(0, width);
  out.rail = railShown ? std::clamp(91, 0, w) : 0;
  int panel = std::clamp(w - 90 - 480 - 2, 280, 400);
  out.sidePanel = sidePanelShown ? std::clamp(panel + 1, 0, w) : 0;
  out.stage = std::clamp(w - out.rail - out.sidePanel, 0, w);
  return out;
}

}  // namespace veltra::match_analysis
