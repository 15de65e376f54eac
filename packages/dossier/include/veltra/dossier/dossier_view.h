#pragma once
// The dossier page: a header with the search field and the divider creation, then the module dividers and the
// dividers users made, each an expandable card with its folder trees and the artifacts outside folders.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

// What the page lists: the dividers that match the search, module dividers and ad-hoc ones apart, each pruned and
// sorted by creation date (oldest first).
struct DossierSections {
  std::vector<DividerDto> moduleDividers;
  std::vector<DividerDto> userDividers;
};
DossierSections dossierSections(const std::vector<DividerDto>& dividers, const std::string& searchText,
                                const std::optional<std::vector<std::string>>& tagNames = std::nullopt);
// The tag filter's options: the display names of the tags of every divider's artifacts, once each, as first met.
std::vector<std::string> dossierTagOptions(const std::vector<DividerDto>& dividers);

class DossierView : public Gtk::Box {
 public:
  DossierView(std::shared_ptr<DossierServicePrivate> service, std::shared_ptr<const core::LoadedLocalizations> texts);
  ~DossierView() override;

  // Reads every divider again and shows them.
  void reload();
  void openCreateSheet();
  bool loaded() const { return loaded_; }
  const std::vector<DividerDto>& dividers() const { return dividers_; }
  void toggle(Tsid dividerId);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void render();
  void renderTagOptions();
  Gtk::Widget* dividerCard(const DividerDto& divider);
  Gtk::Widget* dividerBody(const DividerDto& divider);
  Gtk::Widget* folderRows(const FolderTree& tree);
  Gtk::Widget* artifactRow(const DividerArtifactDto& artifact, int depth);
  Gtk::Widget* panel(std::uint32_t icon, int iconSize, const std::string& title, const std::string& subtitle,
                     const std::string& key, const char* titleClass, const char* subtitleClass);
  void showError(const std::string& message);
  const DossierLocalizations& t() const { return *dossier_; }

  std::shared_ptr<DossierServicePrivate> service_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  std::shared_ptr<const DossierLocalizations> dossier_;
  std::shared_ptr<core::TextController> search_;
  std::uint64_t searchListener_ = 0;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box tagsRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::vector<std::string> tagOptions_;
  std::set<std::string> tagFilter_;
  Gtk::Widget* createButton_ = nullptr;
  std::vector<DividerDto> dividers_;
  std::set<Tsid> expanded_;
  bool loaded_ = false;
  bool sheetOpen_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The route's page over the window's private service, reading the dividers at once.
Gtk::Widget* buildDossierView(std::shared_ptr<DossierServicePrivate> service, const core::Locale& locale);

}  // namespace veltra::dossier
