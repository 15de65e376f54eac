#pragma once
// The values the match-analysis service hands out, its artifact types and the failures it raises for users.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/models.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao.h"
#include "veltra/tags/models.h"

namespace veltra::match_analysis {

using artifacts_references::ArtifactReferenceDto;
using assets_manager::AssetDto;
using persistence::Annotation;
using persistence::AnnotationGroup;
using persistence::ArtifactCoordinateDto;
using persistence::Duration;
using platform::async::Future;
using platform::tsid::Tsid;

inline constexpr const char* kModuleName = "match_analysis";
inline constexpr const char* kProjectType = "project";
inline constexpr const char* kTagHierarchyType = "tag-hierarchy";
inline constexpr const char* kPresentationSaveType = "presentation-save";
inline constexpr const char* kTemplateFieldType = "template-field";

enum class MatchAnalysisArtifactType { project, templateTagHierarchy, presentationSave, templateField };

const char* artifactTypeText(MatchAnalysisArtifactType type);
// The first type whose text is exactly the given one.
std::optional<MatchAnalysisArtifactType> artifactTypeByName(const std::string& text);
// "MatchAnalysisArtifactType.project".
std::string toString(MatchAnalysisArtifactType type);

// What users are shown: the text in the application's language, chosen when the failure is made.
class MatchAnalysisException : public std::runtime_error {
 public:
  MatchAnalysisException(const std::string& english, const std::string& portuguese, bool inPortuguese)
      : std::runtime_error(inPortuguese ? portuguese : english), message(inPortuguese ? portuguese : english) {}
  std::string message;
};

#define VELTRA_MA_EXCEPTION(Name, En, Pt)                                                  \
  class Name : public MatchAnalysisException {                                             \
   public:                                                                                 \
    explicit Name(bool inPortuguese) : MatchAnalysisException(En, Pt, inPortuguese) {}     \
  };
VELTRA_MA_EXCEPTION(PresentationSaveInUseException, "A presentation of this project is being used elsewhere",
                    "Uma apresentação deste projecto está a ser utilizada noutro local")
VELTRA_MA_EXCEPTION(RootNodeAlreadyExistsException, "A tag with the same name already exists in the list.",
                    "Já existe uma etiqueta igual na lista.")
VELTRA_MA_EXCEPTION(SameTagAsInverseNotAllowedException, "Cannot select the same tag as inverse.",
                    "Não é possível selecionar a mesma etiqueta como inversa.")
VELTRA_MA_EXCEPTION(ProjectHierarchyLockedException,
                    "The project tag list cannot be modified after creating the first cut.",
                    "A lista de etiquetas do projecto não pode ser modificada após a criação do primeiro corte.")
VELTRA_MA_EXCEPTION(ReachMaxFieldPlayersException,
                    "Unable to add player to field, reached maximum number of players on field.",
                    "Não foi possível adicionar o jogador ao campo, atingiu o número máximo de jogadores em campo.")
VELTRA_MA_EXCEPTION(PlayerAlreadyOnFieldException, "Player is already on field.", "O jogador já está em campo.")
VELTRA_MA_EXCEPTION(MissingRequiredColumns, "Missing required columns", "Faltam colunas obrigatórias")
VELTRA_MA_EXCEPTION(UnableToStablishPlayerColumnsRelation,
                    "It was not possible to establish a relationship between the player columns. Please check that "
                    "the columns are correctly selected.",
                    "Não foi possível estabelecer uma relação entre as colunas dos jogadores. Verifique se as colunas "
                    "estão corretamente selecionadas.")
VELTRA_MA_EXCEPTION(UnableToStablishTeamColumnsRelation,
                    "It was not possible to establish a relationship between the team columns. Please check that the "
                    "columns are correctly selected.",
                    "Não foi possível estabelecer uma relação entre as colunas da equipa. Verifique se as colunas "
                    "estão corretamente selecionadas.")
// The signed-in user neither owns the project nor may view it.
VELTRA_MA_EXCEPTION(ProjectAccessDeniedException, "You have no access to this project.",
                    "Não tem acesso a este projecto.")
// The signed-in user may view the project but not change it.
VELTRA_MA_EXCEPTION(ProjectReadOnlyException, "You may only view this project, so nothing was changed.",
                    "Só pode ver este projecto, por isso nada foi alterado.")
#undef VELTRA_MA_EXCEPTION

class RequiredValueInColumnNotSetted : public MatchAnalysisException {
 public:
  RequiredValueInColumnNotSetted(const std::string& column, bool inPortuguese)
      : MatchAnalysisException("The required value in the column \u201c" + column +
                                   "\u201d has not been defined in the data source.",
                               "O valor obrigatório na coluna \"" + column + "\" não foi definido na fonte de dados.",
                               inPortuguese) {}
};

// A refused input (a name, a time, a number) that would otherwise be stored broken.
class InvalidMatchAnalysisInput : public MatchAnalysisException {
 public:
  using MatchAnalysisException::MatchAnalysisException;
};

// Misuse or a missing item; English only, naming the item.
class MatchAnalysisStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// ---- projects, video files, cuts --------------------------------------------------------------------------

struct MAProjectDto {
  Tsid id;
  std::string name;
  std::string observations;
  core::DateTime creationDate{};
  persistence::TeamsPlacement teamsPlacement{};

  static MAProjectDto fromMAProject(const persistence::MAProject& row) {
    return {row.id, row.name, row.observations, row.creationDate, row.teamsPlacement};
  }
  MAProjectDto copyWith(persistence::TeamsPlacement placement) const {
    MAProjectDto copy = *this;
    copy.teamsPlacement = placement;
    return copy;
  }
  friend bool operator==(const MAProjectDto&, const MAProjectDto&) = default;
};

struct MAProjectData {
  MAProjectDto project;
  Tsid coordinateId;
  // False for a user who may view the project but not change it: the workspace offers no edit.
  bool mayEdit = true;
};

struct VideoFileDto {
  Tsid id;
  std::string overridedFileName;
  ArtifactReferenceDto artifactReference;
  AssetDto assetData;

  static VideoFileDto fromVideoFile(AssetDto asset, ArtifactReferenceDto reference, const persistence::VideoFile& row) {
    return {row.id, row.overridedFileName, std::move(reference), std::move(asset)};
  }
  VideoFileDto copyWith(std::string name) const {
    VideoFileDto copy = *this;
    copy.overridedFileName = std::move(name);
    return copy;
  }
  friend bool operator==(const VideoFileDto&, const VideoFileDto&) = default;
};

// The chroma-key setting of a cut as the editor holds it.
struct ChromaKeyConfig {
  persistence::Color targetColor;
  double threshold = 0;
  double smoothness = 0;
  // The editor's mask view; never stored.
  bool showPreview = false;

  static ChromaKeyConfig fromData(const persistence::ChromaKeyConfigData& d) {
    return {d.targetColor, d.threshold, d.smoothness, false};
  }
  persistence::ChromaKeyConfigData toData() const { return {targetColor, threshold, smoothness}; }
  // The stored form's JSON; reading fails as the stored form's does.
  nlohmann::ordered_json toJson() const;
  static ChromaKeyConfig fromJson(const nlohmann::ordered_json& json);
  ChromaKeyConfig copyWith(std::optional<bool> newShowPreview = std::nullopt,
                           std::optional<double> newSmoothness = std::nullopt,
                           std::optional<persistence::Color> newTargetColor = std::nullopt,
                           std::optional<double> newThreshold = std::nullopt) const {
    return {newTargetColor.value_or(targetColor), newThreshold.value_or(threshold), newSmoothness.value_or(smoothness),
            newShowPreview.value_or(showPreview)};
  }
  friend bool operator==(const ChromaKeyConfig&, const ChromaKeyConfig&) = default;
};

struct VideoCutDto {
  Tsid id;
  std::string name;
  Duration start{0};
  Duration end{0};
  core::DateTime creationDate{};
  VideoFileDto videoFile;
  std::optional<Tsid> videoCutTagId;
  bool favorite = false;
  std::string description;
  std::optional<ArtifactReferenceDto> teamTagReference;
  std::optional<ArtifactReferenceDto> playerTagReference;
  std::optional<ChromaKeyConfig> chromaKeyConfig;

  static VideoCutDto fromVideoCut(std::optional<ArtifactReferenceDto> player, std::optional<ArtifactReferenceDto> team,
                                  VideoFileDto file, const persistence::VideoCut& row);
  VideoCutDto copyWith(std::optional<std::string> description = std::nullopt, std::optional<Duration> end = std::nullopt,
                       std::optional<bool> favorite = std::nullopt, std::optional<Duration> start = std::nullopt) const;
  friend bool operator==(const VideoCutDto&, const VideoCutDto&) = default;
};

struct VideoToAdd {
  Tsid assetCoordinateId;
  core::DateTime importedDate{};
  std::string overridedFilename;
};

struct AddedVideoCut {
  std::map<Tsid, tags::TagDto> createdTagsByCoordinateId;
  VideoCutDto videoCut;
};

struct VideoFileData {
  ArtifactReferenceDto artifactReference;
  AssetDto assetData;
};

// ---- annotations ------------------------------------------------------------------------------------------

struct CreatedAnnotationGroup {
  AnnotationGroup createdAnnotationGroup;
  std::vector<Annotation> updatedAnnotations;
};
struct AnnotationsMembershipChange {
  std::vector<AnnotationGroup> deletedAnnotationGroups;
  std::vector<Annotation> updatedAnnotations;
};
struct RemovedAndRetimedAnnotations {
  std::vector<Annotation> removedAnnotations;
  std::vector<Annotation> updatedAnnotations;
};
struct AnnotationGroupsAndAnnotations {
  std::vector<AnnotationGroup> annotationGroups;
  std::vector<Annotation> updatedAnnotations;
};

struct AnnotationChanges {
  std::optional<std::string> name;
  std::optional<Duration> start;
  std::optional<Duration> end;
  std::optional<persistence::JsonObject> metadata;
  std::optional<core::Wrapped<Tsid>> annotationGroupId;
};

// Annotations back to front: timeline rows (a group, or an annotation without a known group) from the highest
// order to the lowest, ties by the larger id first; a group's annotations together in its place, the same way.
std::vector<Annotation> backToFront(const std::vector<Annotation>& annotations, const std::vector<AnnotationGroup>& groups);
// The cut's length plus the time its pause annotations hold the picture, to the millisecond.
Duration animationDuration(Duration start, Duration end, const std::vector<Annotation>& annotations);

// ---- teams, players, field ----------------------------------------------------------------------------------

struct MATeamDto {
  Tsid id;
  std::string name;
  std::optional<ArtifactReferenceDto> logo;
  persistence::TeamSourceType sourceType{};
  Tsid maTeamConfigurationId;
  std::optional<persistence::MATeamDataViewMetadata> dataViewMetadata;

  static MATeamDto fromPersistence(const persistence::MATeam& row, std::optional<ArtifactReferenceDto> logo) {
    return {row.id, row.name, std::move(logo), row.sourceType, row.maTeamConfigurationId, row.dataViewMetadata};
  }
  friend bool operator==(const MATeamDto&, const MATeamDto&) = default;
};

struct MAPlayerDto {
  Tsid id;
  std::optional<ArtifactReferenceDto> photo;
  std::string name;
  std::optional<std::string> fieldPosition;
  std::int64_t jerseyNumber = 0;
  Tsid teamId;
  std::optional<persistence::MAPlayerDataViewMetadata> dataViewMetadata;

  static MAPlayerDto fromPersistence(const persistence::MAPlayer& row, std::optional<ArtifactReferenceDto> photo) {
    return {row.id, std::move(photo), row.name, row.fieldPosition, row.jerseyNumber, row.teamId, row.dataViewMetadata};
  }
  friend bool operator==(const MAPlayerDto&, const MAPlayerDto&) = default;
};

struct FieldPlayerDto {
  Tsid id;
  Tsid playerId;
  Tsid maTeamConfigurationId;
  persistence::Offset position;
  persistence::Color color;

  static FieldPlayerDto fromPersistence(const persistence::FieldPlayer& r) {
    return {r.id, r.playerId, r.maTeamConfigurationId, r.position, r.color};
  }
  FieldPlayerDto copyWith(persistence::Offset p) const {
    FieldPlayerDto copy = *this;
    copy.position = p;
    return copy;
  }
  friend bool operator==(const FieldPlayerDto&, const FieldPlayerDto&) = default;
};

struct TeamConfigurationDto {
  Tsid id;
  Tsid maProjectId;
  persistence::TeamSide side{};
  std::int64_t numberOfPlayersInField = 0;
  persistence::MarkingsConfigurationOrigin markingsConfigurationOrigin{};

  static TeamConfigurationDto fromPersistence(const persistence::TeamConfiguration& r) {
    return {r.id, r.maProjectId, r.side, r.numberOfPlayersInField, r.markingsConfigurationOrigin};
  }
  friend bool operator==(const TeamConfigurationDto&, const TeamConfigurationDto&) = default;
};

struct ProjectFieldDto {
  Tsid id;
  std::string name;
  double depth = 0;
  double width = 0;
  static ProjectFieldDto fromPersistence(const persistence::ProjectField& r) { return {r.id, r.name, r.depth, r.width}; }
  friend bool operator==(const ProjectFieldDto&, const ProjectFieldDto&) = default;
};

struct MarkingDto {
  Tsid id;
  double position = 0;
  double createdFrom = 0;
  persistence::MarkingBehaviour behaviour{};
  persistence::MarkingType type{};
  persistence::FilledIntervals filledIntervals;
  persistence::MarkingSidesNames sidesNames;
  Tsid maTeamConfigurationId;

  static MarkingDto fromPersistence(const persistence::Marking& r) {
    return {r.id, r.position, r.createdFrom, r.behaviour, r.type, r.filledIntervals, r.sidesNames, r.maTeamConfigurationId};
  }
  MarkingDto copyWith(std::optional<double> newPosition = std::nullopt, std::optional<double> newCreatedFrom = std::nullopt,
                      std::optional<persistence::MarkingBehaviour> newBehaviour = std::nullopt,
                      std::optional<persistence::MarkingType> newType = std::nullopt) const {
    MarkingDto copy = *this;
    if (newPosition) copy.position = *newPosition;
    if (newCreatedFrom) copy.createdFrom = *newCreatedFrom;
    if (newBehaviour) copy.behaviour = *newBehaviour;
    if (newType) copy.type = *newType;
    return copy;
  }
  friend bool operator==(const MarkingDto&, const MarkingDto&) = default;
};

struct TemplateFieldDto {
  Tsid id;
  std::string name;
  double depth = 0;
  double width = 0;
  static TemplateFieldDto fromPersistence(const persistence::TemplateField& r) { return {r.id, r.name, r.depth, r.width}; }
  friend bool operator==(const TemplateFieldDto&, const TemplateFieldDto&) = default;
};

struct TeamBundle {
  std::vector<FieldPlayerDto> fieldPlayers;
  std::vector<MAPlayerDto> players;
  MATeamDto team;
  TeamConfigurationDto teamConfiguration;
};

struct TeamResponse {
  std::string name;
  std::optional<Tsid> logoArtifactCoordinateId;  // the chosen asset's coordinate
  friend bool operator==(const TeamResponse&, const TeamResponse&) = default;
};
struct PlayerResponse {
  std::optional<Tsid> originalPlayerId;  // the player the row edits; none for a row added in the dialog
  std::string name;
  std::string fieldPosition;
  std::int64_t jerseyNumber = 0;
  std::optional<Tsid> photoArtifactCoordinateId;
  friend bool operator==(const PlayerResponse&, const PlayerResponse&) = default;
};
struct ManualTeamCreationResponse {
  TeamResponse team;
  std::vector<PlayerResponse> players;
  friend bool operator==(const ManualTeamCreationResponse&, const ManualTeamCreationResponse&) = default;
};
struct TeamEditOperation {
  std::optional<std::string> name;
  std::optional<core::Wrapped<Tsid>> logo;
};
enum class PlayerEditOperationType { add, update, remove };
struct PlayerEditOperation {
  PlayerEditOperationType type{};
  std::optional<Tsid> playerId;
  std::optional<std::string> name;
  std::optional<std::string> fieldPosition;
  std::optional<std::int64_t> jerseyNumber;
  std::optional<core::Wrapped<Tsid>> photo;

  // A row added in the dialog: its values, and its photo (or none) always given.
  static PlayerEditOperation add(const PlayerResponse& row) {
    return {PlayerEditOperationType::add, std::nullopt, row.name, row.fieldPosition, row.jerseyNumber,
            core::Wrapped<Tsid>(row.photoArtifactCoordinateId)};
  }
};

struct DeletedTeam {
  MATeamDto teamDto;
  TeamConfigurationDto updatedTeamConfiguration;
};
struct UpdatedPlayer {
  std::vector<Annotation> updatedAnnotations;
  MAPlayerDto updatedPlayer;
};
struct DeletedPlayer {
  MAPlayerDto deletedPlayer;
  std::optional<FieldPlayerDto> deletedPlayerField;
  std::optional<TeamConfigurationDto> updatedTeamConfiguration;
};
struct AddedFieldPlayer {
  FieldPlayerDto fieldPosition;
  TeamConfigurationDto teamConfiguration;
};
struct ChangedFieldPlayer {
  FieldPlayerDto fieldPlayer;
  TeamConfigurationDto teamConfiguration;
};

struct DefaultTeamConfigurations {
  TeamConfigurationDto awayTeam;
  TeamConfigurationDto homeTeam;
};
struct MarkingConfiguration {
  double position = 0;
  double createdFrom = 0;
  persistence::MarkingBehaviour behaviour{};
  persistence::MarkingType type{};
  persistence::FilledIntervals filledIntervals;
  persistence::MarkingSidesNames sidesNames;
};
struct PredefinedField {
  std::string name;
  double depth = 120;
  double width = 90;
  std::vector<MarkingConfiguration> markings;
};
struct CustomFieldConfiguration {
  std::string name;
  double depth = 0;
  double width = 0;
  Tsid templateFieldId;
  std::vector<MarkingConfiguration> markings;
};
struct FieldConfigurationResult {
  std::vector<MarkingDto> updatedMarkings;
  ProjectFieldDto updatedProjectField;
  TeamConfigurationDto updatedTeamConfiguration;
};
// The side names as shown for the placement: swapped for awayHome.
persistence::MarkingSidesNames convertForTeamsPlacement(const persistence::MarkingSidesNames& names,
                                                        persistence::TeamsPlacement placement);

// ---- presentations and saves ------------------------------------------------------------------------------

struct PresentationDto {
  Tsid id;
  Tsid maProjectId;
  std::optional<Duration> position;
  static PresentationDto fromPersistence(const persistence::Presentation& r) { return {r.id, r.maProjectId, r.position}; }
  friend bool operator==(const PresentationDto&, const PresentationDto&) = default;
};

struct PresentationVideoCutDto {
  Tsid id;
  std::int64_t timelineOrder = 0;
  Tsid presentationId;
  Tsid videoCutId;
  static PresentationVideoCutDto fromPersistence(const persistence::PresentationVideoCut& r) {
    return {r.id, r.timelineOrder, r.presentationId, r.videoCutId};
  }
  friend bool operator==(const PresentationVideoCutDto&, const PresentationVideoCutDto&) = default;
};

// The presentation's cut list box: 100 when empty or short, 73 a cut, at most the limit (90 % of the screen).
double presentationVideoCutsListHeight(std::size_t cuts, std::optional<double> screenHeight);

struct PresentationSaveDto {
  Tsid id;
  std::string name;
  std::optional<Tsid> projectArtifactReferenceId;
  persistence::PresentationSaveType type{};
  bool containsDescription = false;
  Tsid ownerId;
  Tsid maProjectId;
  persistence::PresentationSaveMetadata metadata;
  core::DateTime creationDate{};

  static PresentationSaveDto fromPersistence(const persistence::PresentationSave& r) {
    return {r.id, r.name, r.projectArtifactReferenceId, r.type, r.containsDescription, r.ownerId, r.maProjectId,
            r.metadata, r.creationDate};
  }
  friend bool operator==(const PresentationSaveDto&, const PresentationSaveDto&) = default;
};

struct PresentationSaveVideoCutDto {
  Tsid id;
  Tsid presentationSaveId;
  Tsid assetArtifactReferenceId;
  persistence::PresentationSaveVideoCutMetadata metadata;
  std::optional<AssetDto> asset;
  friend bool operator==(const PresentationSaveVideoCutDto&, const PresentationSaveVideoCutDto&) = default;
};

// ---- cut tags -------------------------------------------------------------------------------------------------
// One value type per concept for template and project lists alike (a project list's also names its project):
// the two kinds hold the same data in twin tables, and the services build these values where they read the rows.

struct VideoCutTagDto {
  Tsid id;
  Duration preTime{0};
  Duration postTime{0};
  bool allowCuts = false;
  std::shared_ptr<const VideoCutTagDto> inverseTag;
  tags::TagDto tag;
  ArtifactReferenceDto tagArtifactReference;
  persistence::Color color;
  persistence::MAVideoCutTagMetadataDto tagMetadata;

  std::uint32_t colorRGBValue() const { return color.toArgb(); }
  bool hasPredefinedCutTime() const { return preTime.count() != 0 || postTime.count() != 0; }
  friend bool operator==(const VideoCutTagDto& a, const VideoCutTagDto& b);
};

struct VideoCutTagHierarchyDto {
  Tsid id;
  ArtifactReferenceDto tagHierarchyArtifactReference;
  std::vector<VideoCutTagDto> videoCutTags;
  tags::TagHierarchy tagHierarchy;

  // The tags in the shape of the tag hierarchy; fails for a node without a tag.
  persistence::Tree<VideoCutTagDto> tree() const;
  // The same shape, each tag paired with its entry of `byTagId`, or with `fallback()` where it has none.
  template <class D>
  persistence::Tree<std::pair<D, VideoCutTagDto>> buildHierarchy(const std::map<Tsid, D>& byTagId,
                                                                 const std::function<D()>& fallback) const {
    std::map<std::int64_t, std::pair<D, VideoCutTagDto>> byPosition;
    for (const auto& t : videoCutTags) {
      auto found = byTagId.find(t.id);
      byPosition.insert_or_assign(t.tagMetadata.positionInHierarchy,
                                  std::pair<D, VideoCutTagDto>(found != byTagId.end() ? found->second : fallback(), t));
    }
    return tagHierarchy.buildHierarchy(byPosition);
  }
};

struct MATagsHierarchyDto {
  Tsid id;
  std::string name;
  std::vector<VideoCutTagHierarchyDto> videoCutTagHierarchies;
  std::optional<Tsid> maProjectId;  // the project of a project list

  std::size_t numberOfTags() const {
    std::size_t n = 0;
    for (const auto& h : videoCutTagHierarchies) n += h.videoCutTags.size();
    return n;
  }
};

// A parent's colour lightened for its (n + 1)-th child (n = the children it has before the addition).
persistence::Color getNewVideoCutTagColorByParentColorAndChildrensLength(std::size_t childrenNow, persistence::Color parent);

// ---- team import --------------------------------------------------------------------------------------------

struct PlayerImportData {
  std::string name;
  std::int64_t jerseyNumber = 0;
  std::optional<std::string> fieldPosition;
  std::optional<ArtifactCoordinateDto> photo;
  friend bool operator==(const PlayerImportData&, const PlayerImportData&) = default;
};
struct TeamImportData {
  Tsid id;
  std::string name;
  std::optional<ArtifactCoordinateDto> logo;
  std::vector<PlayerImportData> players;
};

}  // namespace veltra::match_analysis
