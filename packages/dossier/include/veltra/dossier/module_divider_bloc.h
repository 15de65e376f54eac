#pragma once
// The artifacts a module shows in its own side panel: what it offers to the dossier, of the artifact types asked
// for, with their tags and actions. Loaded once and again whenever the module asks for a refresh.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/editor_texts.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::dossier::module_divider {

// The module's artifacts of those types, in the order the dossier returns them, each dated by its coordinate's
// creation; none when the module offers nothing.
Future<std::vector<DividerArtifactDto>> getArtifactsForModule(std::shared_ptr<DossierServicePrivate> service,
                                                              std::string moduleName,
                                                              std::vector<std::string> artifactTypes);

enum class ModuleDividerStateKind { initial, loading, artifactListLoaded, error };

struct ModuleDividerState {
  ModuleDividerStateKind kind = ModuleDividerStateKind::initial;
  std::string moduleName;
  std::vector<std::string> artifactTypes;
  std::vector<DividerArtifactDto> artifacts;
  std::optional<core::ErrorMessage> errorMessage;

  bool isLoaded() const { return kind == ModuleDividerStateKind::artifactListLoaded; }
  const char* typeName() const;
  friend bool operator==(const ModuleDividerState&, const ModuleDividerState&) = default;
};

struct ModuleDividerEvent {
  virtual ~ModuleDividerEvent() = default;
};
struct ModuleDividerInitializer : ModuleDividerEvent {
  ModuleDividerInitializer(std::string moduleName, std::vector<std::string> artifactTypes)
      : moduleName(std::move(moduleName)), artifactTypes(std::move(artifactTypes)) {}
  std::string moduleName;
  std::vector<std::string> artifactTypes;
};
struct RefreshModuleDividerArtifacts : ModuleDividerEvent {};

class ModuleDividerBloc final : public platform::bloc::Bloc<ModuleDividerEvent, ModuleDividerState> {
 public:
  explicit ModuleDividerBloc(std::shared_ptr<DossierServicePrivate> service);
  ~ModuleDividerBloc() override;
  platform::async::Future<void> close() override;
  const DossierEditorTexts& texts() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::dossier::module_divider
