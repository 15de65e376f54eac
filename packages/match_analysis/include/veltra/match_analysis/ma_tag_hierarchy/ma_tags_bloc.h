#pragma once
// The state container behind a project's tag-list tab and the editor of one tag list: the project's list and every
// template list, the open one, and every change of the editor through the project or template tags service. It
// follows the tag tables' updates so an open editor shows changes made elsewhere. Handlers are not queued; each
// reads the current state again after its service calls.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/tags_services.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::match_analysis {

enum class MATagsHierarchyType { template_, project };
enum class MATagsLoadStatus { loading, ready, failed };

struct HierarchyId {
  Tsid id;
  MATagsHierarchyType type = MATagsHierarchyType::template_;
  static HierarchyId fromHierarchy(const MATagsHierarchyDto& list) {
    return {list.id, list.maProjectId ? MATagsHierarchyType::project : MATagsHierarchyType::template_};
  }
  friend bool operator==(const HierarchyId&, const HierarchyId&) = default;
};

// Lists compare by what the editor shows of them.
bool sameTagList(const MATagsHierarchyDto& a, const MATagsHierarchyDto& b);

struct MATagsMessage {
  std::string text;
  core::DateTime time{};
  core::SnackBarType type = core::SnackBarType::info;
  // Two messages set in the same microsecond still differ.
  std::uint64_t serial = 0;
  friend bool operator==(const MATagsMessage&, const MATagsMessage&) = default;
};

class MATagsBlocModel {
 public:
  using Entry = std::pair<HierarchyId, MATagsHierarchyDto>;
  explicit MATagsBlocModel(Tsid projectId) : projectId_(projectId) {}

  Tsid projectId() const { return projectId_; }
  const std::vector<Entry>& hierarchies() const { return hierarchies_; }
  std::vector<MATagsHierarchyDto> hierarchiesList() const;
  const std::optional<MATagsHierarchyDto>& hierarchy() const { return hierarchy_; }
  const std::optional<MATagsMessage>& message() const { return message_; }
  MATagsLoadStatus loadStatus() const { return loadStatus_; }
  const MATagsHierarchyDto* find(const HierarchyId& key) const;

  // Every copy drops the message unless one is given.
  struct Changes {
    std::optional<std::vector<Entry>> hierarchies{};
    std::optional<std::optional<MATagsHierarchyDto>> hierarchy{};
    std::optional<MATagsLoadStatus> loadStatus{};
    std::optional<MATagsMessage> message{};
  };
  MATagsBlocModel copyWith(Changes changes) const;

  MATagsBlocModel selectHierarchy(MATagsHierarchyDto list) const;
  MATagsBlocModel deselectHierarchy() const;
  MATagsBlocModel addHierarchy(MATagsHierarchyDto list) const;
  MATagsBlocModel upsertHierarchy(MATagsHierarchyDto list) const;
  MATagsBlocModel removeMATagsHierarchy(MATagsHierarchyType type, Tsid id) const;
  MATagsBlocModel setHierarchies(const std::vector<MATagsHierarchyDto>& lists) const;
  MATagsBlocModel setTemplateHierarchies(const std::vector<MATagsHierarchyDto>& templates) const;
  MATagsBlocModel updateVideoCutTagHierarchy(const VideoCutTagHierarchyDto& tree, const MATagsHierarchyDto& list) const;
  MATagsBlocModel setMessage(std::string text, core::SnackBarType type) const;

  friend bool operator==(const MATagsBlocModel& a, const MATagsBlocModel& b);

 private:
  Tsid projectId_;
  std::vector<Entry> hierarchies_;
  std::optional<MATagsHierarchyDto> hierarchy_;
  std::optional<MATagsMessage> message_;
  MATagsLoadStatus loadStatus_ = MATagsLoadStatus::loading;
};

enum class MATagsStage {
  initial,                      // MATagsInitial
  details,                      // MATagHierarchyDetails
  addedVideoCutTagHierarchy,    // AddedVideoCutTagHierarchy
  addedVideoCutTag,             // AddedVideoCutTag
  editedVideoCutTag,            // EditedVideoCutTag
  deletedVideoCutTag,           // DeletedVideoCutTag
  deletedVideoCutTagHierarchy,  // DeletedVideoCutTagHierarchy
};

struct MATagsState {
  MATagsStage stage = MATagsStage::initial;
  MATagsBlocModel model;
  bool isNewHierarchy = false;

  static MATagsState of(MATagsStage stage, MATagsBlocModel model, bool isNew = false) {
    return MATagsState{stage, std::move(model), isNew};
  }
  // The same kind with a new model; the kinds after a change are never new.
  MATagsState copyWith(MATagsBlocModel m) const {
    return MATagsState{stage, std::move(m), stage == MATagsStage::details && isNewHierarchy};
  }
  bool isDetailsFamily() const { return stage != MATagsStage::initial; }
  std::string typeName() const;
  friend bool operator==(const MATagsState&, const MATagsState&) = default;
};

// ---- events ----

struct MATagsEvent {
  virtual ~MATagsEvent() = default;
  virtual std::string eventName() const = 0;
};
#define VELTRA_MA_TAGS_EVENT(Name, ...)                       \
  struct Name : MATagsEvent {                                 \
    __VA_ARGS__                                               \
    std::string eventName() const override { return #Name; }  \
  };
VELTRA_MA_TAGS_EVENT(LoadTagHierarchies, )
VELTRA_MA_TAGS_EVENT(CreateNewMATagsHierarchy, )
VELTRA_MA_TAGS_EVENT(MATagsHierarchyDetailsEvent, MATagsHierarchyDto hierarchy;)
VELTRA_MA_TAGS_EVENT(DeselectMATagsHierarchy, )
VELTRA_MA_TAGS_EVENT(EditMATagsHierarchyName, std::string name;)
VELTRA_MA_TAGS_EVENT(DeleteMATagsHierarchy, MATagsHierarchyDto hierarchy;)
VELTRA_MA_TAGS_EVENT(AddVideoCutTagHierarchy, std::string tagName; Duration preTime{0}; Duration postTime{0};
                     std::optional<VideoCutTagDto> inverseTag; persistence::Color color;)
VELTRA_MA_TAGS_EVENT(AddVideoCutTag, std::string tagName; Duration preTime{0}; Duration postTime{0};
                     std::optional<VideoCutTagDto> inverseTag; Tsid videoCutTagHierarchyId;
                     VideoCutTagDto parentVideoCutTag;)
// An absent field leaves its value; an inverse function that yields none removes the inverse.
VELTRA_MA_TAGS_EVENT(EditVideoCutTag, Tsid videoCutTagId; Tsid videoCutTagHierarchyId; std::optional<Duration> preTime;
                     std::optional<Duration> postTime;
                     std::optional<std::function<std::optional<VideoCutTagDto>()>> inverseTag;
                     std::optional<bool> allowCuts;)
VELTRA_MA_TAGS_EVENT(DeleteVideoCutTag, VideoCutTagDto videoCutTag; Tsid videoCutTagHierarchyId;)
// Optional only because a tree has no empty form; an event without one changes nothing.
VELTRA_MA_TAGS_EVENT(DeleteVideoCutTagHierarchy, std::optional<VideoCutTagHierarchyDto> videoCutTagHierarchy;)
VELTRA_MA_TAGS_EVENT(MATagsSyncEvent, std::optional<persistence::TableUpdateEventData> tableUpdate;)
#undef VELTRA_MA_TAGS_EVENT

struct MATagsTexts {
  std::string tagList, unableToDeleteTagList, unableToAddTag, unableToAddRootTag, projectListDeleted, projectListUpdated,
      notAllowed;
};
const MATagsTexts& maTagsTexts(bool portuguese);

class MATagsBloc final : public platform::bloc::Bloc<MATagsEvent, MATagsState>,
                         public std::enable_shared_from_this<MATagsBloc> {
 public:
  using Emitter = platform::bloc::Emitter<MATagsState>;
  MATagsBloc(std::shared_ptr<MatchAnalysisServicePrivate> service, std::shared_ptr<ProjectTagsService> projectTags,
             std::shared_ptr<TemplateTagsService> templateTags, Tsid projectId);

  bool isProjectHierarchyCurrentlyInEditing() const;
  std::optional<Tsid> maProjectId() const;
  // Events that arrive after close are dropped (views may send them after an await).
  template <class E>
  void send(E event) {
    if (!isClosed()) add(eventPointer<MATagsEvent>(std::move(event)));
  }

 private:
  Future<void> load(Emitter emit);
  Future<void> createList(Emitter emit);
  Future<void> rename(EditMATagsHierarchyName event, Emitter emit);
  Future<void> deleteList(DeleteMATagsHierarchy event, Emitter emit);
  Future<void> addRoot(AddVideoCutTagHierarchy event, Emitter emit);
  Future<void> addTag(AddVideoCutTag event, Emitter emit);
  Future<void> editTag(EditVideoCutTag event, Emitter emit);
  Future<void> deleteTag(DeleteVideoCutTag event, Emitter emit);
  Future<void> deleteRoot(DeleteVideoCutTagHierarchy event, Emitter emit);
  // What a change to a tree of the open list left to show: the tree read back (put in place in the list) or the
  // whole list read again; neither when there is nothing to show (the step logged why).
  struct StoredTreeChange {
    std::optional<VideoCutTagHierarchyDto> tree;
    std::optional<MATagsHierarchyDto> list;
  };
  // The one shape of the handlers that change a tree of the open list: nothing without an open list; `store`
  // makes the change; a refusal of the service becomes the message; another failure becomes the message `failed`
  // (logged) when one is given, or else goes on to the container's error handler; what was stored is shown with
  // the stage `done`.
  Future<void> changeTree(MATagsStage done, std::optional<std::string> failed,
                          std::function<Future<StoredTreeChange>(MATagsHierarchyDto open)> store, Emitter emit);
  Future<StoredTreeChange> storeNewTag(MATagsHierarchyDto open, AddVideoCutTag event);
  Future<StoredTreeChange> storeTagEdit(MATagsHierarchyDto open, EditVideoCutTag event);
  Future<StoredTreeChange> storeTagDeletion(MATagsHierarchyDto open, DeleteVideoCutTag event);
  Future<StoredTreeChange> storeRootDeletion(MATagsHierarchyDto open, DeleteVideoCutTagHierarchy event);
  Future<void> sync(MATagsSyncEvent event, Emitter emit);
  Future<void> forcedUpdate(Emitter emit);

  CutTagsService& serviceOf(const MATagsHierarchyDto& list) const;
  // The list read again, of the same kind as `like`.
  Future<std::optional<MATagsHierarchyDto>> reread(MATagsHierarchyDto like);
  Future<bool> ownsTemplate(Tsid listId);
  void emitModel(Emitter& emit, MATagsBlocModel model) { emit(state().copyWith(std::move(model))); }
  const MATagsTexts& texts() const { return maTagsTexts(service_->inPortuguese()); }

  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  std::shared_ptr<ProjectTagsService> projectTags_;
  std::shared_ptr<TemplateTagsService> templateTags_;
  platform::logging::Logger logger_{"MATagsBloc"};
};

}  // namespace veltra::match_analysis
