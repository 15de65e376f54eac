#pragma once
// The side sheet that creates a folder (at a divider's top level or under a folder) or gives a folder a new name.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/dossier/create_folder_bloc.h"

namespace Gtk {
class Widget;
}

namespace veltra::dossier::hierarchies {
class ManageFoldersHierarchiesBloc;
}

namespace veltra::dossier::create_folder {

inline constexpr int kFolderNameMaxLength = 30;

struct CreateFolderSheetOptions {
  Tsid dividerId;
  std::optional<Tsid> folderId;
  std::optional<std::string> folderName;  // given: the sheet edits that folder's name
  std::function<void()> onSuccess;
  std::optional<Tsid> parentFolderId;
  std::vector<std::string> foldersNamesInSameLevel;
  bool addBackIconButton = false;
  // The editor the sheet opens over: its updates pause while the sheet is open.
  std::shared_ptr<hierarchies::ManageFoldersHierarchiesBloc> editor;
};

// Completes when the sheet has closed, however it closed.
platform::async::Future<void> openCreateFolderModalSideSheet(Gtk::Widget& context,
                                                             std::shared_ptr<DossierServicePrivate> service,
                                                             CreateFolderSheetOptions options);

}  // namespace veltra::dossier::create_folder
