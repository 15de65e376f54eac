#include "veltra/match_analysis/dashboard_settings/teams/field_configurations.h"

#include <cmath>

#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/tables/match_analysis__template_markings.h"

namespace veltra::match_analysis {

namespace {

namespace p = persistence;

// The eight fixed lines of a built-in field of that size; the half-space field draws four of them only in part.
std::vector<MarkingConfiguration> builtInMarkings(double depth, double width, bool halfSpace) {
  const double penalty = 16.5 / depth;
  const double midway = ((depth / 2 - 16.5) / 2 + 16.5) / depth;
  const double axisLow = (width / 2 - 9.15) / width, axisHigh = (width / 2 + 9.15) / width;
  const double boxLow = (width / 2 - 20.16) / width, boxHigh = (width / 2 + 20.16) / width;
  auto line = [](p::MarkingType type, double position, std::vector<p::DoubleInterval> drawn = {}) {
    return MarkingConfiguration{position, 0.5, p::MarkingBehaviour::fixed, type, p::FilledIntervals{std::move(drawn)},
                                p::MarkingSidesNames{}};
  };
  using T = p::MarkingType;
  std::vector<p::DoubleInterval> wideChannels, betweenBoxes;
  if (halfSpace) {
    wideChannels = {{0, boxLow}, {boxHigh, 1}};
    betweenBoxes = {{penalty, 1 - penalty}};
  }
  return {line(T::vertical, penalty),          line(T::vertical, 1 - penalty),
          line(T::vertical, midway, wideChannels), line(T::vertical, 1 - midway, wideChannels),
          line(T::horizontal, axisLow, betweenBoxes), line(T::horizontal, axisHigh, betweenBoxes),
          line(T::horizontal, boxLow),         line(T::horizontal, boxHigh)};
}

core::DateTime savedFieldsNow() {
  return std::chrono::time_point_cast<core::DateTime::duration>(core::DateTime::clock::now());
}

}  // namespace

PredefinedField standardField() { return {"Standard", 120, 90, builtInMarkings(120, 90, false)}; }

PredefinedField halfSpaceField() { return {"Half Space", 120, 90, builtInMarkings(120, 90, true)}; }

MarkingConfiguration markingConfigurationFromTemplateMarking(const p::TemplateMarking& m) {
  return {m.position, m.createdFrom, m.behaviour, m.type, m.filledIntervals, m.sidesNames};
}

bool operator==(const FieldConfigurationItem& a, const FieldConfigurationItem& b) {
  if (a.isPredefined() != b.isPredefined()) return false;
  if (a.isPredefined()) return a.predefined->name == b.predefined->name;
  return a.custom->name == b.custom->name && a.custom->depth == b.custom->depth && a.custom->width == b.custom->width &&
         a.custom->templateFieldId == b.custom->templateFieldId;
}

std::string fieldSizeText(double depth, double width, bool pt) {
  return std::string(pt ? "P " : "D ") + std::to_string(std::lround(depth)) + "M \u2022 " + (pt ? "L " : "W ") +
         std::to_string(std::lround(width)) + "M";
}

std::vector<FieldConfigurationItem> SavedFieldConfigurationsState::predefinedFieldConfigurations() const {
  std::vector<FieldConfigurationItem> out;
  for (const auto& c : fieldConfigurations) {
    if (c.isPredefined()) out.push_back(c);
  }
  return out;
}

std::vector<FieldConfigurationItem> SavedFieldConfigurationsState::customFieldConfigurations() const {
  std::vector<FieldConfigurationItem> out;
  for (const auto& c : fieldConfigurations) {
    if (!c.isPredefined()) out.push_back(c);
  }
  return out;
}

SavedFieldConfigurationsBloc::SavedFieldConfigurationsBloc(std::shared_ptr<MatchAnalysisServicePrivate> service)
    : Bloc(SavedFieldConfigurationsState{}), service_(std::move(service)) {
  on<LoadSavedFieldConfigurations>([this](const LoadSavedFieldConfigurations&, Emitter& emit) { return load(emit); });
  on<ConfirmSelectFieldConfiguration>([this](const ConfirmSelectFieldConfiguration& e, Emitter& emit) {
    if (!state().hasModel()) {
      service_->logger().warning("Received event but the state is not WithModel");
      return Future<void>::value();
    }
    auto next = state();
    next.stage = SavedFieldsStage::selected;
    next.selected = e.fieldConfiguration;
    next.message.reset();
    emit(std::move(next));
    return Future<void>::value();
  });
}

Future<void> SavedFieldConfigurationsBloc::load(Emitter emit) {
  auto self = shared_from_this();
  SavedFieldConfigurationsState loading;
  loading.stage = SavedFieldsStage::loading;
  emit(std::move(loading));
  std::vector<FieldConfigurationItem> builtIn{{standardField(), std::nullopt}, {halfSpaceField(), std::nullopt}};
  std::vector<TemplateFieldDto> fields;
  try {
    fields = co_await service_->getTemplateFields();
  } catch (const std::exception& e) {
    service_->logger().severe(std::string("Error loading saved field configurations: ") + e.what());
    SavedFieldConfigurationsState failed;
    failed.stage = SavedFieldsStage::unableToLoad;
    failed.fieldConfigurations = builtIn;
    failed.message = service_->inPortuguese() ? "Não foi possível carregar os campos guardados"
                                              : "Unable to load saved fields";
    failed.createdAt = savedFieldsNow();
    emit(std::move(failed));
    co_return;
  }
  // Every field's markings are asked for at once; the list keeps the order of the fields.
  std::vector<Future<std::vector<persistence::TemplateMarking>>> reads;
  for (const auto& f : fields) reads.push_back(service_->getTemplateFieldMarkings(f.id));
  std::vector<FieldConfigurationItem> all = builtIn;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    CustomFieldConfiguration custom{fields[i].name, fields[i].depth, fields[i].width, fields[i].id, {}};
    try {
      for (const auto& m : co_await reads[i]) custom.markings.push_back(markingConfigurationFromTemplateMarking(m));
    } catch (const std::exception&) {
      service_->logger().warning("Could not read markings for template field " + fields[i].id.toDecimal());
      custom.markings.clear();
    }
    FieldConfigurationItem item{std::nullopt, std::move(custom)};
    if (std::find(all.begin(), all.end(), item) == all.end()) all.push_back(std::move(item));
  }
  service_->logger().info("Loaded saved field configurations: " + std::to_string(all.size() - builtIn.size()));
  SavedFieldConfigurationsState loaded;
  loaded.stage = SavedFieldsStage::loaded;
  loaded.fieldConfigurations = std::move(all);
  loaded.createdAt = savedFieldsNow();
  emit(std::move(loaded));
}

}  // namespace veltra::match_analysis
