#pragma once
// The designer's "open form" on a table card: a form over the table and the tables reachable from it, through a
// data view made for it and never stored, opened on the documents module's route for such forms.

#include <any>
#include <functional>
#include <string>
#include <vector>

#include <veltra/persistence/data_sources/data_source.h>
#include <veltra/platform/router/router.h>

namespace veltra::dynamic_database_manager {

namespace ds = persistence::data_sources;
using platform::tsid::Tsid;

inline constexpr const char* kNoColumnsForForm = "There are no columns available to open a form.";
inline constexpr const char* kTransientDataViewPrefix = "Transient Data View";
inline constexpr const char* kFormTransientRouteName = "document_manager-form-transient";

// The active, non-system columns of the schema tables among `reachable`, in table order and column order.
std::vector<Tsid> transientFormColumnIds(const std::vector<ds::DataSourceTablePtr>& schema,
                                         const std::vector<Tsid>& reachable);

// Whether a tap at `offsetX` from a card's centre lies on the open-form glyph: the first of the card's icons,
// drawn `iconsWidth` wide ending 16 before the card's right edge.
bool onOpenFormGlyph(double offsetX, double cardWidth, double iconsWidth, double formGlyphWidth);
// Whether it lies on the open-details glyph: the last of the card's icons, ending 16 before the right edge.
bool onOpenDetailsGlyph(double offsetX, double cardWidth, double detailsGlyphWidth);

struct OpenTransientFormDeps {
  // The user-defined database's data source; none shows the no-columns error.
  std::function<ds::DataSourcePtr()> source;
  std::function<Tsid()> newId;
  // Pushes the named route and completes once it is closed.
  std::function<platform::async::Future<std::any>(std::string name, platform::router::Parameters path, std::any extra)>
      push;
  // Whether the screen that asked is still shown.
  std::function<bool()> shown;
  std::function<void(const std::string&)> showError;
};
// Completes once the form is closed (or at once when nothing opens).
platform::async::Future<void> openTransientForm(OpenTransientFormDeps deps, Tsid tableId);

}  // namespace veltra::dynamic_database_manager
