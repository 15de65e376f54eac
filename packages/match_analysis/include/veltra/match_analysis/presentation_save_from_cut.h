#pragma once
// Saving one cut of a project as an individual presentation save, from the cut's options: earlier individual
// saves of the project are replaced, so the user is asked first when there are any.

#include <functional>
#include <memory>
#include <optional>

#include "veltra/match_analysis/match_analysis_service.h"

namespace Gtk {
class Widget;
}

namespace veltra::match_analysis {

// The new save; none when the user declined to replace the project's individual saves (nothing written then).
Future<std::optional<PresentationSaveDto>> saveIndividualFromVideoCut(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                                      Tsid projectId, Tsid cutId,
                                                                      std::function<Future<bool>()> confirmOverwrite);

// The same over a view: the shared confirmation dialog asks, and the window's message host tells the outcome.
Future<void> presentationSaveFromVideoCut(Gtk::Widget& context, std::shared_ptr<MatchAnalysisServicePrivate> service,
                                          Tsid projectId, Tsid cutId);

}  // namespace veltra::match_analysis
