#pragma once
// Ready-made fields for a team's workspace: the two built-in ones, whose fixed lines follow from the pitch's size,
// and the user's saved fields; and the saved-fields dialog's container, which lists both and hands on the choice.

#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/models.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::persistence {
struct TemplateMarking;
}

namespace veltra::match_analysis {

class MatchAnalysisServicePrivate;

// The grid of five channels across and five zones along, every line drawn whole.
PredefinedField standardField();
// The same lines, the two midway verticals drawn only in the wide channels and the two lines off the long axis only
// between the penalty areas.
PredefinedField halfSpaceField();
MarkingConfiguration markingConfigurationFromTemplateMarking(const persistence::TemplateMarking& marking);

// How a marking line is stroked; previews scale it by their width over 800.
struct DashedLineConfiguration {
  double strokeWidth = 4.0;
  double dashLength = 12.0;
  double gapLength = 10.0;
  friend bool operator==(const DashedLineConfiguration&, const DashedLineConfiguration&) = default;
};

// One listed field: a built-in one or a saved one.
struct FieldConfigurationItem {
  std::optional<PredefinedField> predefined;
  std::optional<CustomFieldConfiguration> custom;

  bool isPredefined() const { return predefined.has_value(); }
  const std::string& name() const { return predefined ? predefined->name : custom->name; }
  double depth() const { return predefined ? predefined->depth : custom->depth; }
  double width() const { return predefined ? predefined->width : custom->width; }
  const std::vector<MarkingConfiguration>& markings() const { return predefined ? predefined->markings : custom->markings; }
  // Built-in fields by name; saved ones by name, size and template field, whatever their markings.
  friend bool operator==(const FieldConfigurationItem& a, const FieldConfigurationItem& b);
};

// "D 120M • W 90M" (Portuguese: "P 120M • L 90M").
std::string fieldSizeText(double depth, double width, bool portuguese);

enum class SavedFieldsStage { initial, loading, loaded, selected, unableToLoad };

struct SavedFieldConfigurationsState {
  SavedFieldsStage stage = SavedFieldsStage::initial;
  // The built-in fields first, then the saved ones in the order read; each once.
  std::vector<FieldConfigurationItem> fieldConfigurations;
  std::optional<FieldConfigurationItem> selected;
  std::optional<std::string> message;
  core::DateTime createdAt{};

  bool hasModel() const { return stage == SavedFieldsStage::loaded || stage == SavedFieldsStage::selected ||
                                 stage == SavedFieldsStage::unableToLoad; }
  std::vector<FieldConfigurationItem> predefinedFieldConfigurations() const;
  std::vector<FieldConfigurationItem> customFieldConfigurations() const;
  friend bool operator==(const SavedFieldConfigurationsState&, const SavedFieldConfigurationsState&) = default;
};

struct SavedFieldConfigurationsEvent {
  virtual ~SavedFieldConfigurationsEvent() = default;
};
struct LoadSavedFieldConfigurations : SavedFieldConfigurationsEvent {};
struct ConfirmSelectFieldConfiguration : SavedFieldConfigurationsEvent {
  FieldConfigurationItem fieldConfiguration;
};

class SavedFieldConfigurationsBloc final
    : public platform::bloc::Bloc<SavedFieldConfigurationsEvent, SavedFieldConfigurationsState>,
      public std::enable_shared_from_this<SavedFieldConfigurationsBloc> {
 public:
  using Emitter = platform::bloc::Emitter<SavedFieldConfigurationsState>;
  explicit SavedFieldConfigurationsBloc(std::shared_ptr<MatchAnalysisServicePrivate> service);
  template <class E>
  void send(E event) {
    if (!isClosed()) add(eventPointer<SavedFieldConfigurationsEvent>(std::move(event)));
  }

 private:
  Future<void> load(Emitter emit);
  std::shared_ptr<MatchAnalysisServicePrivate> service_;
};

}  // namespace veltra::match_analysis
