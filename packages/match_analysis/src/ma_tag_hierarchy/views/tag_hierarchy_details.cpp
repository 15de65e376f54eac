#include "veltra/match_analysis/ma_tag_hierarchy/tag_hierarchy_details.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include <iomanip>
#include <random>
#include <sstream>

namespace veltra::match_analysis {

namespace {

struct EditorTexts {
  const char *listName, *editName, *addTag, *deleteList, *tags, *noTags, *name, *preTime, *postTime, *deleteListTitle,
      *deleteListMessage, *deleteTagTitle, *deleteTagMessage, *newTag;
};
const EditorTexts& editorTexts(bool pt) {
  static const EditorTexts en{"List name",
                              "Edit hierarchy name",
                              "Add tag",
                              "Delete",
                              "Tags",
                              "The list does not yet contain tags, to add you must click Add tag",
                              "Name",
                              "Pre-time",
                              "Post-time",
                              "Delete list",
                              "Are you sure you want to delete the list?",
                              "Delete tag",
                              "By deleting this tag, all associated cuts will be left without a tag. Are you sure you "
                              "want to delete the tag?",
                              "Tag name"};
  static const EditorTexts ptTexts{"Nome da lista",
                                   "Editar nome da hierarquia",
                                   "Adicionar etiqueta",
                                   "Eliminar",
                                   "Etiquetas",
                                   "A lista ainda não contém etiquetas, para adicionar deve carregar em Adicionar etiqueta",
                                   "Nome",
                                   "Pré-tempo",
                                   "Pós-tempo",
                                   "Eliminar lista",
                                   "Tem a certeza que pretende eliminar a lista?",
                                   "Eliminar etiqueta",
                                   "Ao eliminar esta etiqueta, todos os cortes associados ficarão sem etiqueta. Tem a "
                                   "certeza que pretende eliminar a etiqueta?",
                                   "Nome da etiqueta"};
  return pt ? ptTexts : en;
}

std::string secondsText(Duration d) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << std::chrono::duration<double>(d).count() << " s";
  return out.str();
}

Gtk::Label* editorLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

persistence::Color randomOpaqueColor() {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> channel(0, 255);
  return persistence::Color::fromArgb(0xFF000000u | (channel(random) << 16) | (channel(random) << 8) | channel(random));
}

}  // namespace

MATagHierarchyDetailsWidget::MATagHierarchyDetailsWidget(std::shared_ptr<MATagsBloc> bloc, bool portuguese, Confirm confirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), bloc_(std::move(bloc)), pt_(portuguese), confirm_(std::move(confirm)) {
  const auto& t = editorTexts(pt_);
  set_margin_top(24);
  set_margin_start(24);
  set_margin_end(24);
  set_margin_bottom(24);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_image_from_icon_name("go-previous-symbolic");
  back->set_name(kBackKey);
  back->signal_clicked().connect([this] { bloc_->send(DeselectMATagsHierarchy{}); });
  header->pack_start(*back, false, false);
  name_.get_style_context()->add_class("headline-small");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(name_, false, false);
  editName_.set_image_from_icon_name("document-edit-symbolic");
  editName_.set_tooltip_text(t.editName);
  editName_.set_name(kEditNameKey);
  editName_.signal_clicked().connect([this] {
    editingName_ = true;
    showHeader();
    nameEntry_.grab_focus();
  });
  header->pack_start(editName_, false, false);
  nameEntry_.set_name(kNameKey);
  nameEntry_.set_placeholder_text(t.listName);
  nameEntry_.signal_activate().connect([this] { submitName(); });
  nameEntry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    submitName();
    return false;
  });
  header->pack_start(nameEntry_, true, true);
  pack_start(*header, false, false);

  auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* add = Gtk::make_managed<Gtk::Button>(t.addTag);
  add->set_name(kAddTagKey);
  add->get_style_context()->add_class("text-button");
  add->signal_clicked().connect([this] {
    creationColor_ = randomOpaqueColor();
    adding_ = Adding{};
    rebuildTable();
  });
  auto* remove = Gtk::make_managed<Gtk::Button>(t.deleteList);
  remove->set_name(kDeleteListKey);
  remove->get_style_context()->add_class("text-button");
  remove->signal_clicked().connect([this] {
    if (!list_) return;
    const auto& texts = editorTexts(pt_);
    auto list = *list_;
    confirmThen(texts.deleteListTitle, texts.deleteListMessage, [this, list] {
      DeleteMATagsHierarchy e;
      e.hierarchy = list;
      bloc_->send(std::move(e));
    }).ignore();
  });
  toolbar->pack_start(*add, false, false);
  toolbar->pack_start(*remove, false, false);
  pack_start(*toolbar, false, false);
  pack_start(table_, true, true);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&name_, &editName_, &nameEntry_}) w->set_no_show_all(true);
  show_all();
}

MATagHierarchyDetailsWidget::~MATagHierarchyDetailsWidget() { *alive_ = false; }

void MATagHierarchyDetailsWidget::update(const MATagsState& state) {
  bool otherList = !list_ || !state.model.hierarchy() || state.model.hierarchy()->id != list_->id;
  list_ = state.model.hierarchy();
  if (otherList) {
    adding_.reset();
    editingName_ = false;
    startedNew_ = false;
  }
  if (state.isNewHierarchy && !startedNew_ && list_) {
    // A new list opens with its name selected for editing.
    startedNew_ = true;
    editingName_ = true;
    nameEntry_.set_text(list_->name);
    showHeader();
    nameEntry_.grab_focus();
    nameEntry_.select_region(0, -1);
  }
  if (state.stage == MATagsStage::addedVideoCutTagHierarchy || state.stage == MATagsStage::addedVideoCutTag) adding_.reset();
  showHeader();
  rebuildTable();
}

void MATagHierarchyDetailsWidget::showHeader() {
  name_.set_text(list_ ? list_->name : std::string());
  name_.set_visible(!editingName_);
  editName_.set_visible(!editingName_);
  nameEntry_.set_visible(editingName_);
}

void MATagHierarchyDetailsWidget::submitName() {
  if (!editingName_) return;
  editingName_ = false;
  std::string text = nameEntry_.get_text();
  showHeader();
  if (text.empty()) return;
  EditMATagsHierarchyName e;
  e.name = text;
  bloc_->send(std::move(e));
}

Gtk::Widget* MATagHierarchyDetailsWidget::newTagRow(int depth) {
  const auto& t = editorTexts(pt_);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name(kNewTagKey);
  entry->set_placeholder_text(t.newTag);
  entry->set_margin_start(24 * depth);
  entry->signal_activate().connect([this, entry] { submitNewTag(entry->get_text()); });
  entry->signal_key_press_event().connect(
      [this](GdkEventKey* key) {
        if (key->keyval != GDK_KEY_Escape) return false;
        adding_.reset();
        Glib::signal_idle().connect_once([this, alive = alive_] {
          if (*alive) rebuildTable();
        });
        return true;
      },
      false);
  return entry;
}

void MATagHierarchyDetailsWidget::submitNewTag(const std::string& name) {
  if (!adding_) return;
  if (adding_->parent && adding_->hierarchyId) {
    AddVideoCutTag e;
    e.tagName = name;
    e.videoCutTagHierarchyId = *adding_->hierarchyId;
    e.parentVideoCutTag = *adding_->parent;
    bloc_->send(std::move(e));
  } else {
    AddVideoCutTagHierarchy e;
    e.tagName = name;
    e.color = creationColor_;
    bloc_->send(std::move(e));
  }
}

void MATagHierarchyDetailsWidget::rebuildTable() {
  const auto& t = editorTexts(pt_);
  for (auto* child : table_.get_children()) table_.remove(*child);
  bool noTrees = !list_ || list_->videoCutTagHierarchies.empty();
  if (noTrees && !adding_) {
    table_.pack_start(*editorLabel(t.tags, "title-medium"), false, false);
    auto* note = editorLabel(t.noTags, "dim-label");
    note->set_xalign(0.5);
    table_.pack_start(*note, true, true);
    table_.show_all();
    return;
  }
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*editorLabel(t.name, "title-small"), true, true);
  auto* pre = editorLabel(t.preTime, "title-small");
  pre->set_size_request(90, -1);
  auto* post = editorLabel(t.postTime, "title-small");
  post->set_size_request(90, -1);
  header->pack_start(*pre, false, false);
  header->pack_start(*post, false, false);
  auto* actionsSpace = Gtk::make_managed<Gtk::Box>();
  actionsSpace->set_size_request(80, -1);
  header->pack_start(*actionsSpace, false, false);
  table_.pack_start(*header, false, false);
  table_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);

  if (list_) {
    for (const auto& hierarchy : list_->videoCutTagHierarchies) {
      auto tree = hierarchy.tree();
      std::function<void(const persistence::TreeNodePtr<VideoCutTagDto>&, int)> addRows =
          [&](const persistence::TreeNodePtr<VideoCutTagDto>& node, int depth) {
            const auto& tag = node->data;
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            row->set_name(rowKey(tag.id));
            auto* name = editorLabel(tag.tag.displayName, "body-large");
            name->set_margin_start(24 * depth);
            row->pack_start(*name, true, true);
            auto* preTime = editorLabel(secondsText(tag.preTime), "body-medium");
            preTime->set_size_request(90, -1);
            auto* postTime = editorLabel(secondsText(tag.postTime), "body-medium");
            postTime->set_size_request(90, -1);
            row->pack_start(*preTime, false, false);
            row->pack_start(*postTime, false, false);
            auto* addSub = Gtk::make_managed<Gtk::Button>();
            addSub->set_image_from_icon_name("list-add-symbolic");
            addSub->set_name(addSubKey(tag.id));
            Tsid hierarchyId = hierarchy.id;
            addSub->signal_clicked().connect([this, hierarchyId, tag] {
              adding_ = Adding{hierarchyId, tag};
              // Not while this row's own button is still being clicked.
              Glib::signal_idle().connect_once([this, alive = alive_] {
                if (*alive) rebuildTable();
              });
            });
            auto* remove = Gtk::make_managed<Gtk::Button>();
            remove->set_image_from_icon_name("user-trash-symbolic");
            remove->set_name(deleteKey(tag.id));
            bool isRoot = depth == 0;
            VideoCutTagHierarchyDto treeCopy = hierarchy;
            remove->signal_clicked().connect([this, isRoot, treeCopy, tag] {
              const auto& texts = editorTexts(pt_);
              confirmThen(texts.deleteTagTitle, texts.deleteTagMessage, [this, isRoot, treeCopy, tag] {
                if (isRoot) {
                  DeleteVideoCutTagHierarchy e;
                  e.videoCutTagHierarchy = treeCopy;
                  bloc_->send(std::move(e));
                } else {
                  DeleteVideoCutTag e;
                  e.videoCutTag = tag;
                  e.videoCutTagHierarchyId = treeCopy.id;
                  bloc_->send(std::move(e));
                }
              }).ignore();
            });
            row->pack_end(*remove, false, false);
            row->pack_end(*addSub, false, false);
            table_.pack_start(*row, false, false);
            for (const auto& child : node->children) addRows(child, depth + 1);
            if (adding_ && adding_->parent && adding_->parent->id == tag.id) {
              table_.pack_start(*newTagRow(depth + 1), false, false);
            }
          };
      addRows(tree.root(), 0);
    }
  }
  if (adding_ && !adding_->parent) table_.pack_start(*newTagRow(0), false, false);
  table_.show_all();
  if (adding_) {
    for (auto* child : table_.get_children()) {
      if (child->get_name() == kNewTagKey) child->grab_focus();
    }
  }
}

Future<void> MATagHierarchyDetailsWidget::confirmThen(std::string title, std::string message, std::function<void()> then) {
  auto alive = alive_;
  bool confirmed = true;
  if (confirm_) confirmed = co_await confirm_(title, message);
  if (*alive && confirmed) then();
}

}  // namespace veltra::match_analysis
