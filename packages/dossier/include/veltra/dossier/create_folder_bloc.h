#pragma once
// The create-and-edit folder sheet's state: the names on the folder's level, the check of a new name against them,
// and the outcome of the last submission to the dossier service.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/editor_texts.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::dossier::create_folder {

enum class CreateFolderMode { create, edit };
enum class CreateFolderStatus { none, success, failure };

// "create" or "edit".
std::string modeName(CreateFolderMode mode);
const std::string& headerTitle(CreateFolderMode mode, const DossierEditorTexts& texts);
const std::string& primaryButtonText(CreateFolderMode mode, const DossierEditorTexts& texts);

struct CreateFolderBlocModel {
  Tsid dividerId;
  std::optional<Tsid> parentFolderId;
  std::vector<std::string> foldersNamesInSameLevel;
  std::optional<std::string> createFolderError;
  std::optional<Tsid> folderId;
  std::optional<std::string> folderName;
  CreateFolderMode mode = CreateFolderMode::create;

  CreateFolderBlocModel copyWith(std::optional<std::vector<std::string>> names,
                                 std::optional<core::Wrapped<std::string>> error = std::nullopt) const;
  // Whether a sibling's name equals the given one once both are normalised.
  bool nameIsTaken(const std::string& name) const;
  // The sibling names read again from a divider's folders; none when the parent is no longer among them.
  std::optional<CreateFolderBlocModel> withSiblingNamesFrom(const std::vector<DividerFolderDto>& folders) const;
  friend bool operator==(const CreateFolderBlocModel&, const CreateFolderBlocModel&) = default;
};

// What the confirm button and shortcut need: a trimmed text that is not empty and not the current name.
bool canSubmitFolderName(const std::string& text, const std::optional<std::string>& currentName);
std::string trimmedFolderName(const std::string& text);

enum class CreateFolderStateKind { initial, loading, loaded };

struct CreateFolderState {
  CreateFolderStateKind kind = CreateFolderStateKind::initial;
  CreateFolderBlocModel model;  // loaded only
  CreateFolderStatus createFolderStatus = CreateFolderStatus::none;
  std::optional<core::ErrorMessage> errorMessage;

  bool isLoaded() const { return kind == CreateFolderStateKind::loaded; }
  CreateFolderState copyWith(std::optional<CreateFolderBlocModel> model, std::optional<CreateFolderStatus> status = std::nullopt,
                             std::optional<std::optional<core::ErrorMessage>> errorMessage = std::nullopt) const;
  const char* typeName() const;
  friend bool operator==(const CreateFolderState&, const CreateFolderState&) = default;
};

struct CreateFolderEvent {
  virtual ~CreateFolderEvent() = default;
};
struct CreateFolderInitializer : CreateFolderEvent {
  CreateFolderInitializer(Tsid dividerId, std::optional<Tsid> parentFolderId, std::optional<Tsid> folderId,
                          std::optional<std::string> folderName, std::vector<std::string> foldersNamesInSameLevel)
      : dividerId(dividerId), parentFolderId(parentFolderId), folderId(folderId), folderName(std::move(folderName)),
        foldersNamesInSameLevel(std::move(foldersNamesInSameLevel)) {}
  Tsid dividerId;
  std::optional<Tsid> parentFolderId;
  std::optional<Tsid> folderId;
  std::optional<std::string> folderName;
  std::vector<std::string> foldersNamesInSameLevel;
};
struct CreateFolder : CreateFolderEvent {
  explicit CreateFolder(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct EditFolder : CreateFolderEvent {
  explicit EditFolder(std::string name) : name(std::move(name)) {}
  std::string name;
};

// Follows the divider's synchronisation updates for the container's life, so that the sibling names stay current
// and a divider or parent folder deleted elsewhere is told.
struct ActivateAutomaticUIUpdates : CreateFolderEvent {
  explicit ActivateAutomaticUIUpdates(Tsid dividerId) : dividerId(dividerId) {}
  Tsid dividerId;
};

class CreateFolderBloc final : public platform::bloc::Bloc<CreateFolderEvent, CreateFolderState> {
 public:
  explicit CreateFolderBloc(std::shared_ptr<DossierServicePrivate> service);
  ~CreateFolderBloc() override;

  // Closes the folder-sheet listeners it opened, then the container.
  platform::async::Future<void> close() override;
  const DossierEditorTexts& texts() const;
  // The mode's event for a name, added to this container.
  void addSubmission(const std::string& name);

  struct Shared;

 private:
  void stopUpdates();
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::dossier::create_folder
