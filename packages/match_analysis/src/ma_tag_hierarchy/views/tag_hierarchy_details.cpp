#include "veltra/match_analysis/ma_tag_hierarchy/tag_hierarchy_details.h"

#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_row.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <iomanip>
#include <random>
#include <sstream>
#include <utility>

namespace veltra::match_analysis {

namespace {

void sendPendingEdits(Gtk::Widget& widget) {
  if (auto* row = dynamic_cast<VideoCutTagItem*>(&widget)) row->sendPendingEdit();
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) sendPendingEdits(*child);
  }
}

}  // namespace

namespace {

struct EditorTexts {
  const char *listName, *editName, *addTag, *deleteList, *tags, *noTags, *name, *preTime, *postTime, *deleteListTitle,
      *deleteListMessage, *deleteTagTitle, *deleteTagMessage, *newTag, *inverseTag;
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
                              "Tag name",
                              "Inverse Tag"};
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
                                   "Nome da etiqueta",
                                   "Etiqueta Inversa"};
  return pt ? ptTexts : en;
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
  // Icon buttons of the dark page: flat, their symbols in its text colour (framed, they stood out as light boxes).
  const auto symbolColour = core::altTheme().colorScheme.onSurface;
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_relief(Gtk::RELIEF_NONE);
  back->add(*Gtk::make_managed<core::IconLabel>(0xE5C4, 24, symbolColour));  // arrow back
  back->set_name(kBackKey);
  connectHandler(back->signal_clicked(), [this] {
    // A row's edit goes before the list is left, or the list it changes is no longer open.
    sendPendingEdits(table_);
    bloc_->send(DeselectMATagsHierarchy{});
  });
  header->pack_start(*back, false, false);
  name_.get_style_context()->add_class("headline-small");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(name_, false, false);
  editName_.set_relief(Gtk::RELIEF_NONE);
  {
    // Shown of its own: the button's visibility follows the edit mode, which keeps a show-all from reaching it.
    auto* pencil = Gtk::make_managed<core::IconLabel>(0xE3C9, 24, symbolColour);  // edit
    pencil->show();
    editName_.add(*pencil);
  }
  editName_.set_tooltip_text(t.editName);
  editName_.set_name(kEditNameKey);
  connectHandler(editName_.signal_clicked(), [this] {
    editingName_ = true;
    showHeader();
    nameEntry_.grab_focus();
  });
  header->pack_start(editName_, false, false);
  nameEntry_.set_name(kNameKey);
  nameEntry_.set_placeholder_text(t.listName);
  connectHandler(nameEntry_.signal_activate(), [this] { submitName(); });
  nameFocusIn_ = connectHandler(nameEntry_.signal_focus_in_event(), [this](GdkEventFocus*) {
    followWindowFocus();
    return false;
  });
  nameFocusOut_ = connectHandler(nameEntry_.signal_focus_out_event(), [this](GdkEventFocus*) {
    bool dropped = std::exchange(focusDropped_, false);
    // The window went to the background: the field is still the window's focus, the user has not left it.
    auto* window = dynamic_cast<Gtk::Window*>(nameEntry_.get_toplevel());
    if (window && window->get_focus() == &nameEntry_) return false;
    // A page turning or a container hiding took the focus without giving it to another widget: the user has not
    // left the field either.
    if (dropped && editingName_) {
      keepNameFocus();
      return false;
    }
    submitName();
    return false;
  });
  header->pack_start(nameEntry_, true, true);
  pack_start(*header, false, false);

  auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Each a column of an icon button over its label; the label itself is no button.
  auto iconOverLabel = [toolbar](std::uint32_t glyph, const char* text) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add(*Gtk::make_managed<core::IconLabel>(glyph, 24));
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*button, false, false);
    column->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
    toolbar->pack_start(*column, false, false);
    return button;
  };
  auto* add = iconOverLabel(0xE609, t.addTag);  // new label
  add->set_name(kAddTagKey);
  connectHandler(add->signal_clicked(), [this] {
    creationColor_ = randomOpaqueColor();
    // A row already open keeps what is typed in it and takes the new colour.
    if (adding_ && creating_ && !sentNew_) {
      creating_->setColor(creationColor_);
      return;
    }
    adding_ = Adding{};
    sentNew_ = false;
    rebuildTable();
  });
  auto* remove = iconOverLabel(0xE872, t.deleteList);  // delete
  remove->set_name(kDeleteListKey);
  connectHandler(remove->signal_clicked(), [this] {
    if (!list_) return;
    const auto& texts = editorTexts(pt_);
    auto list = *list_;
    confirmThen(texts.deleteListTitle, texts.deleteListMessage, [this, list] {
      DeleteMATagsHierarchy e;
      e.hierarchy = list;
      bloc_->send(std::move(e));
    }).ignore();
  });
  // The toolbar and the tags scroll under the header: a long list never asks the window for more height.
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name(kTableScrollKey);
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* scrolled = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  scrolled->pack_start(*toolbar, false, false);
  scrolled->pack_start(table_, true, true);
  scroll->add(*scrolled);
  pack_start(*scroll, true, true);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&name_, &editName_, &nameEntry_}) w->set_no_show_all(true);
  show_all();
}

MATagHierarchyDetailsWidget::~MATagHierarchyDetailsWidget() {
  *alive_ = false;
  // The toolkit takes the focus from the field while it tears the widget down, after this object's members are gone.
  for (auto* c : {&windowFocus_, &nameFocusIn_, &nameFocusOut_}) c->disconnect();
}

void MATagHierarchyDetailsWidget::followWindowFocus() {
  auto* window = dynamic_cast<Gtk::Window*>(nameEntry_.get_toplevel());
  if (window == focusWindow_) return;
  windowFocus_.disconnect();
  focusWindow_ = window;
  focusDropped_ = false;
  if (!window) return;
  // Before the window's own handler, which tells the field it lost the focus.
  windowFocus_ = window->signal_set_focus().connect([this](Gtk::Widget* to) { focusDropped_ = to == nullptr; }, false);
}

void MATagHierarchyDetailsWidget::keepNameFocus() {
  onIdleOnce([this, alive = alive_] {
    if (!*alive || !editingName_) return;
    // The field is gone from the screen: what was typed is kept as leaving the field would.
    if (!nameEntry_.get_mapped()) {
      submitName();
      return;
    }
    auto* window = dynamic_cast<Gtk::Window*>(nameEntry_.get_toplevel());
    if (window && !window->get_focus()) nameEntry_.grab_focus_without_selecting();
  });
}

void MATagHierarchyDetailsWidget::update(const MATagsState& state) {
  bool otherList = !list_ || !state.model.hierarchy() || state.model.hierarchy()->id != list_->id;
  list_ = state.model.hierarchy();
  if (otherList) {
    adding_.reset();
    sentNew_ = false;
    editingName_ = false;
    startedNew_ = false;
    // The field starts from the list's name, so editing it changes that name rather than retyping it.
    nameEntry_.set_text(list_ ? list_->name : std::string());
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
  // The stage stays in every copy of the state (a synchronisation's, a message's): only the one that follows the
  // row's own tag ends the row; a row opened since is the user's next tag.
  // A refused tag ends its row too: the tab tells why and the table is the list as it was, with no empty row.
  const bool refused = state.model.message() && state.model.message()->type == core::SnackBarType::error;
  if (sentNew_ && (state.stage == MATagsStage::addedVideoCutTagHierarchy || refused)) {
    adding_.reset();
    sentNew_ = false;
  }
  showHeader();
  rebuildTable();
}

void MATagHierarchyDetailsWidget::showHeader() {
  // Watched exactly while the name is edited.
  nameOutside_.watch(editingName_);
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

void MATagHierarchyDetailsWidget::rebuildTable() {
  const auto& t = editorTexts(pt_);
  // The new tag's row being typed into is taken out whole and put back below the rebuilt rows, with the focus it
  // had: a rebuild that a synchronisation or another row causes never drops what is typed in it.
  VideoCutTagItem* kept = adding_ && !sentNew_ ? creating_ : nullptr;
  Gtk::Widget* keptFocus = nullptr;
  if (kept) {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    if (focus && (focus == kept || focus->is_ancestor(*kept))) keptFocus = focus;
    kept->reference();
    table_.remove(*kept);
  }
  creating_ = nullptr;
  for (auto* child : table_.get_children()) discardChild(*child);
  bool noTrees = !list_ || list_->videoCutTagHierarchies.empty();
  if (noTrees && !adding_) {
    table_.pack_start(*editorLabel(t.tags, "title-medium"), false, false);
    auto* note = editorLabel(t.noTags, "dim-label");
    note->set_xalign(0.5);
    table_.pack_start(*note, true, true);
    table_.show_all();
    return;
  }
  auto* folding = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const bool pt = pt_;
  auto* expand = Gtk::make_managed<Gtk::Button>(pt ? "Expandir todos" : "Expand all");
  expand->set_name(kExpandAllKey);
  auto* collapse = Gtk::make_managed<Gtk::Button>(pt ? "Colapsar todos" : "Collapse all");
  collapse->set_name(kCollapseAllKey);
  for (auto* b : {expand, collapse}) {
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_sensitive(!noTrees);
    folding->pack_start(*b, false, false);
  }
  connectHandler(expand->signal_clicked(), [expansion = expansion_] { expansion->expand(); });
  connectHandler(collapse->signal_clicked(), [expansion = expansion_] { expansion->collapse(); });
  table_.pack_start(*folding, false, false);
  // The column header, in the rows' widths: name 15, pre-time 3, post-time 3, inverse tag 8, then the actions.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*tagTableColumns(*editorLabel(t.name, "title-small"), *editorLabel(t.preTime, "title-small"),
                                      *editorLabel(t.postTime, "title-small"), *editorLabel(t.inverseTag, "title-small")),
                     true, true);
  auto* actionsSpace = Gtk::make_managed<Gtk::Box>();
  actionsSpace->set_size_request(kTagTableActionsWidth, -1);
  header->pack_start(*actionsSpace, false, false);
  table_.pack_start(*header, false, false);
  table_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);

  std::vector<VideoCutTagHierarchyDto> trees = list_ ? list_->videoCutTagHierarchies : std::vector<VideoCutTagHierarchyDto>{};
  for (const auto& hierarchy : trees) {
    VideoCutTagItem::Options o;
    o.bloc = bloc_;
    o.portuguese = pt_;
    o.videoCutTagHierarchyId = hierarchy.id;
    o.videoCutTagHierarchies = trees;
    o.node = hierarchy.tree().root();
    o.confirm = confirm_;
    o.keepsAllowCuts = list_ && list_->maProjectId.has_value();
    o.controller = expansion_;
    VideoCutTagHierarchyDto treeCopy = hierarchy;
    // A root goes with its whole tree, after the root question.
    o.onDelete = [this, treeCopy] {
      const auto& texts = editorTexts(pt_);
      confirmThen(texts.deleteTagTitle, texts.deleteTagMessage, [this, treeCopy] {
        DeleteVideoCutTagHierarchy e;
        e.videoCutTagHierarchy = treeCopy;
        bloc_->send(std::move(e));
      }).ignore();
    };
    table_.pack_start(*Gtk::make_managed<VideoCutTagItem>(std::move(o)), false, false);
  }
  if (kept) {
    table_.pack_start(*kept, false, false);
    kept->unreference();
    creating_ = kept;
    if (auto* entry = dynamic_cast<Gtk::Entry*>(keptFocus)) {
      entry->grab_focus_without_selecting();
    } else if (keptFocus) {
      keptFocus->grab_focus();
    }
  } else if (adding_) {
    VideoCutTagItem::Options o;
    o.bloc = bloc_;
    o.portuguese = pt_;
    o.videoCutTagHierarchies = trees;
    o.color = creationColor_;
    o.onCreate = [this](VideoCutTagFormResult result) {
      AddVideoCutTagHierarchy e;
      e.tagName = result.tagName;
      e.preTime = result.preTime;
      e.postTime = result.postTime;
      e.inverseTag = result.inverseTag;
      e.color = creationColor_;
      sentNew_ = true;
      bloc_->send(std::move(e));
    };
    o.onCancel = [this] {
      adding_.reset();
      sentNew_ = false;
      onIdleOnce([this, alive = alive_] {
        if (*alive) rebuildTable();
      });
    };
    creating_ = Gtk::make_managed<VideoCutTagItem>(std::move(o));
    table_.pack_start(*creating_, false, false);
  }
  table_.show_all();
}

Future<void> MATagHierarchyDetailsWidget::confirmThen(std::string title, std::string message, std::function<void()> then) {
  auto alive = alive_;
  bool confirmed = true;
  if (confirm_) confirmed = co_await confirm_(title, message);
  if (*alive && confirmed) then();
}

}  // namespace veltra::match_analysis
