#pragma once
// The tags manager's state: the catalogue shown, the search text and the last error, changed only through the
// tags private service and kept in step with synchronisation updates once loaded.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/tags/tags_service.h"

namespace veltra::tags {

struct TagsBlocModel {
  std::map<Tsid, TagDto> tags;
  std::map<Tsid, TagHierarchy> hierarchies;
  friend bool operator==(const TagsBlocModel&, const TagsBlocModel&) = default;
  // Equal models hash alike: the parts that equality looks at, entry by entry in order.
  std::size_t hash() const;
  // "TagsBlocModel(tags: {...}, hierarchies: {...})".
  std::string toString() const;
};

enum class TagsStateKind { initial, loading, loaded };

struct TagsState {
  TagsStateKind kind = TagsStateKind::initial;
  std::string searchText;
  // No tag existed when the catalogue was loaded.
  bool showAssistant = false;
  std::optional<core::ErrorMessage> errorMessage;
  TagsBlocModel model;  // loaded only

  static TagsState loading(std::string searchText) {
    return TagsState{TagsStateKind::loading, std::move(searchText), false, std::nullopt, {}};
  }
  static TagsState loaded(TagsBlocModel model, std::string searchText, bool showAssistant) {
    return TagsState{TagsStateKind::loaded, std::move(searchText), showAssistant, std::nullopt, std::move(model)};
  }
  bool isLoaded() const { return kind == TagsStateKind::loaded; }
  // Whatever is not given stays; the assistant flag always stays.
  TagsState copyWith(std::optional<TagsBlocModel> model = std::nullopt, std::optional<std::string> searchText = std::nullopt,
                     std::optional<std::optional<core::ErrorMessage>> errorMessage = std::nullopt) const {
    TagsState copy = *this;
    if (model) copy.model = std::move(*model);
    if (searchText) copy.searchText = std::move(*searchText);
    if (errorMessage) copy.errorMessage = std::move(*errorMessage);
    return copy;
  }
  const char* typeName() const {
    switch (kind) {
      case TagsStateKind::initial: return "TagsInitial";
      case TagsStateKind::loading: return "TagsLoading";
      case TagsStateKind::loaded: return "TagsLoaded";
    }
    return "TagsState";
  }

  // The assistant flag takes no part; initial and loading states compare by kind and error only.
  friend bool operator==(const TagsState& a, const TagsState& b) {
    if (a.kind != b.kind || a.errorMessage != b.errorMessage) return false;
    if (a.kind != TagsStateKind::loaded) return true;
    return a.model == b.model && a.searchText == b.searchText;
  }
};

struct TagsEvent {
  virtual ~TagsEvent() = default;
};
struct TagsInitializer : TagsEvent {};
struct CreateTag : TagsEvent {
  explicit CreateTag(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct EditTag : TagsEvent {
  EditTag(Tsid id, std::optional<std::string> name, std::optional<core::Color> color)
      : id(id), name(std::move(name)), color(color) {}
  Tsid id;
  std::optional<std::string> name;
  std::optional<core::Color> color;
};
struct DeleteTag : TagsEvent {
  explicit DeleteTag(Tsid id) : id(id) {}
  Tsid id;
};
struct UpdateSearchText : TagsEvent {
  explicit UpdateSearchText(std::string text) : text(std::move(text)) {}
  std::string text;
};
struct ActivateAutomaticUIUpdates : TagsEvent {};

class TagsBloc final : public platform::bloc::Hydrated<platform::bloc::Bloc<TagsEvent, TagsState>, TagsState> {
 public:
  TagsBloc(std::shared_ptr<TagsServicePrivate> service, std::shared_ptr<platform::bloc::HydratedStorage> storage);
  ~TagsBloc() override;

  std::string storageToken() const override { return "TagsBloc"; }
  std::optional<TagsState> fromJson(const nlohmann::json& json) const override;
  std::optional<nlohmann::json> toJson(const TagsState& state) const override;
  // Closes the service's listeners, deletes the snapshot, then closes the container.
  platform::async::Future<void> close() override;

  // The generic error in the configured language, made now.
  core::ErrorMessage genericErrorMessage() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::tags
