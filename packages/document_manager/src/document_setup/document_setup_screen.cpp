#include "veltra/document_manager/document_setup/document_setup_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/revealer.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/viewport.h>

#include <algorithm>

#include "veltra/document_manager/document_setup/base_info.h"
#include "veltra/document_manager/document_setup/document_info_data_sources.h"
#include "veltra/document_manager/free_document/service/document_routes.h"

namespace veltra::document_manager {

namespace {

using ScreenKind = DocumentSetupStateKind;
constexpr int kStackBelowWidth = 700;
constexpr int kBlockGap = 24;

void screenClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
  if (std::string_view(name) == "bordered-box" || std::string_view(name) == "bordered-row") {
    // Boxes of the screen: a thin outline with rounded corners.
    static const auto provider = [] {
      auto p = Gtk::CssProvider::create();
      p->load_from_data(".bordered-box { border: 1px solid rgba(0, 0, 0, 0.16); border-radius: 12px; padding: 16px; }"
          ".bordered-row { border: 1px solid rgba(0, 0, 0, 0.16); border-radius: 8px; }");
      return p;
    }();
    w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

Gtk::Label* screenLabel(const std::string& text, const char* cssClass = nullptr, bool wrap = false) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  if (wrap) {
    label->set_line_wrap(true);
    label->set_lines(2);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
  } else {
    label->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  if (cssClass) screenClass(*label, cssClass);
  return label;
}

core::Locale screenLocale(const DocumentSetupTexts& texts) {
  return texts.portuguese ? core::Locale("pt", "PT") : core::Locale("en", "GB");
}

// One place: its tick box and, while ticked, its destination chooser under it.
class InstantiationOption : public Gtk::Box {
 public:
  InstantiationOption(InstantiationPlace place, bool creationMode, std::optional<Tsid> coordinateId,
                      std::string action)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
        place_(std::move(place)),
        creationMode_(creationMode),
        coordinateId_(coordinateId),
        action_(std::move(action)) {
    set_margin_top(8);
    set_name("instantion_location:location-" + place_.instanceName +
             (creationMode_ ? std::string(":creation-mode") : ":documentId-" + coordinateId_->toDecimal()));
    screenClass(*this, "bordered-row");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_size_request(-1, 56);
    row->set_margin_start(12);
    tick_.set_name("instantion_location_tick:location-" + place_.instanceName);
    tick_.set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(tick_, false, false);
    auto* label = screenLabel(place_.label, "body-large");
    label->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*label, true, true);
    pack_start(*row, false, false);
    revealer_.set_transition_duration(500);
    revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    body_.set_name("instantion_location_collapsed:location-" + place_.instanceName);
    revealer_.add(body_);
    pack_start(revealer_, false, false);
    tick_.signal_toggled().connect([this] { toggled(); });
    std::weak_ptr<bool> alive = alive_;
    if (creationMode_) {
      setSelected(place_.hasPendingChoice && place_.hasPendingChoice());
    } else if (place_.hasRelated) {
      setSelected(false);
      place_.hasRelated(*coordinateId_, action_).onComplete([this, alive](const platform::async::Future<bool>& f) {
        if (!alive.lock()) return;
        bool related = false;
        try {
          related = f.result();
        } catch (...) {
        }
        setSelected(related);
      });
    }
  }
  ~InstantiationOption() override { *alive_ = false; }
  bool isSelected() const { return selected_; }
  Gtk::CheckButton& tick() { return tick_; }

 private:
  void setSelected(bool selected) {
    selected_ = selected;
    quiet_ = true;
    tick_.set_active(selected);
    quiet_ = false;
    for (auto* child : body_.get_children()) body_.remove(*child);
    if (selected && place_.chooser) {
      body_.set_name("instantion_location_body:location-" + place_.instanceName);
      body_.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
      const auto parameters = creationMode_ ? core::ArtifactSelectionParameters::manual()
                                            : core::ArtifactSelectionParameters::automatic(*coordinateId_, action_);
      if (auto* chooser = place_.chooser(parameters)) body_.pack_start(*chooser, false, false);
      body_.show_all();
    } else {
      body_.set_name("instantion_location_collapsed:location-" + place_.instanceName);
      // Unticked while creating: the choice made under it goes with it, also from the saved state that a rebuild of
      // this screen reads.
      if (creationMode_ && place_.clearPendingChoice) place_.clearPendingChoice();
    }
    revealer_.set_reveal_child(selected);
  }
  void toggled() {
    if (quiet_) return;
    const bool wanted = tick_.get_active();
    if (!wanted && !creationMode_ && coordinateId_ && place_.removeAll) {
      // The template leaves every destination of the place first.
      std::weak_ptr<bool> alive = alive_;
      quiet_ = true;
      tick_.set_active(true);
      quiet_ = false;
      tick_.set_sensitive(false);
      place_.removeAll(*coordinateId_, action_).onComplete([this, alive](const platform::async::Future<void>& f) {
        if (!alive.lock()) return;
        tick_.set_sensitive(true);
        try {
          f.result();
          setSelected(false);
        } catch (...) {
          // Still linked: the tick stays.
        }
      });
      return;
    }
    setSelected(wanted);
  }

  InstantiationPlace place_;
  bool creationMode_;
  std::optional<Tsid> coordinateId_;
  std::string action_;
  Gtk::CheckButton tick_;
  Gtk::Revealer revealer_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  bool selected_ = false;
  bool quiet_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Side by side the information takes five ninths of the width less the gap, never less than it needs nor so much
// that the instantiation block gets less than it needs, and that block the rest; stacked, each block takes the full width. A body that may stack asks only for the
// width of its wider block, so that the window can narrow until it stacks.
class DocumentSetupScreen::Body : public Gtk::Box {
 public:
  explicit Body(bool mayStack) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kBlockGap), mayStack_(mayStack) {}

  // The least width of the two blocks beside each other, and the gap between them.
  int sideBySideLeast() const {
    const auto [information, places] = leastWidths();
    return placesEmpty() ? information : information + kBlockGap + places;
  }

 protected:
  void get_preferred_width_vfunc(int& least, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(least, natural);
    if (sideBySide() && mayStack_) {
      const auto [information, places] = leastWidths();
      least = std::max(information, places);
    }
  }
  void get_preferred_height_for_width_vfunc(int width, int& least, int& natural) const override {
    if (!sideBySide()) {
      Gtk::Box::get_preferred_height_for_width_vfunc(width, least, natural);
      return;
    }
    const auto [information, places] = split(width);
    least = natural = 0;
    const auto children = get_children();
    const int widths[2] = {information, places};
    for (std::size_t i = 0; i < 2; ++i) {
      int l = 0, n = 0;
      children[i]->get_preferred_height_for_width(widths[i], l, n);
      least = std::max(least, l);
      natural = std::max(natural, n);
    }
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    // The box's own frame, then the blocks at their shares.
    Gtk::Box::on_size_allocate(allocation);
    if (get_orientation() == Gtk::ORIENTATION_HORIZONTAL && placesEmpty()) {
      // Nothing to instantiate into: the information takes the whole width.
      auto children = get_children();
      if (!children.empty()) children[0]->size_allocate(allocation);
      return;
    }
    if (!sideBySide()) return;
    const auto [information, places] = split(allocation.get_width());
    auto children = get_children();
    Gtk::Allocation left(allocation.get_x(), allocation.get_y(), information, allocation.get_height());
    children[0]->size_allocate(left);
    Gtk::Allocation right(allocation.get_x() + information + kBlockGap, allocation.get_y(), places,
                          allocation.get_height());
    children[1]->size_allocate(right);
  }

 private:
  bool placesEmpty() const {
    if (places_) return places_->get_children().empty();
    const auto children = get_children();
    auto* places = children.size() == 2 ? dynamic_cast<const Gtk::Container*>(children[1]) : nullptr;
    return places && places->get_children().empty();
  }
  bool sideBySide() const {
    return get_orientation() == Gtk::ORIENTATION_HORIZONTAL && get_children().size() == 2 && !placesEmpty();
  }
  std::pair<int, int> leastWidths() const {
    const auto children = get_children();
    if (children.size() != 2) return {0, 0};
    int information = 0, places = 0, natural = 0;
    children[0]->get_preferred_width(information, natural);
    children[1]->get_preferred_width(places, natural);
    return {information, places};
  }
  std::pair<int, int> split(int width) const {
    const auto [informationLeast, placesLeast] = leastWidths();
    const int content = std::max(0, width - kBlockGap);
    // Five ninths, less where the places would not keep their least width beside it.
    const int information = std::max(informationLeast, std::min(content * 5 / 9, content - placesLeast));
    return {information, std::max(placesLeast, content - information)};
  }

  bool mayStack_;
  const Gtk::Container* places_ = nullptr;

 public:
  // The places' own box, when the second block wraps it.
  void setPlaces(const Gtk::Container& places) { places_ = &places; }
};

std::string templateCreationLine(const DraftDocument& document, const DocumentSetupTexts& texts,
                                 const core::Locale& locale) {
  std::string line = texts.createdAt + " " + (document.creationDate ? getFormattedDate(*document.creationDate, locale) : "");
  line += " \u2022 ";
  line += document.type == DocumentType::form ? texts.formType : texts.documentType;
  if (document.format) line += " \u2022 " + formatLocalizedName(*document.format, locale);
  return line;
}

DocumentSetupScreen::DocumentSetupScreen(std::shared_ptr<DocumentSetupBloc> bloc,
                                         std::shared_ptr<const core::LoadedLocalizations> texts,
                                         DocumentHomeHooks hooks, bool creationMode, std::string name,
                                         OrderedMap<DMDataSource> dataSources)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      texts_(std::move(texts)),
      hooks_(std::move(hooks)),
      creationMode_(creationMode),
      name_(std::move(name)),
      dataSources_(std::move(dataSources)) {
  set_name(creationMode_ ? "dm_template_setup:creation" : "dm_template_setup:edition");
  const auto& t = bloc_->texts();
  const auto locale = screenLocale(t);

  // Header.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  header->set_size_request(-1, 76);
  header->set_margin_start(24);
  header->set_margin_end(24);
  if (creationMode_) {
    auto* title = screenLabel(t.createTemplate, "title-large");
    title->set_valign(Gtk::ALIGN_CENTER);
    header->pack_start(*title, true, true);
  } else {
    const auto current = bloc_->state().model.currentDocument();
    if (!current) throw std::logic_error("no document");
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    lines->set_valign(Gtk::ALIGN_CENTER);
    auto* title = screenLabel(current->name.value_or(""), "title-large");
    title->set_name("dm_template_name");
    title->set_size_request(-1, 40);
    title_ = title;
    lines->pack_start(*title, false, false);
    auto* created = screenLabel(templateCreationLine(*current, t, locale), "body-medium", true);
    created->set_name("dm_template_created");
    lines->pack_start(*created, false, false);
    header->pack_start(*lines, true, true);
    open_ = Gtk::make_managed<Gtk::Button>(t.open);
    open_->set_name("dm_template_open_editor");
    // The theme's filled button: a button that holds only its label is otherwise drawn as a text button.
    screenClass(*open_, "primary-button");
    open_->set_valign(Gtk::ALIGN_CENTER);
    open_->set_sensitive(!current->hasEmptyValues());
    std::weak_ptr<bool> alive = alive_;
    open_->signal_clicked().connect([this, alive] {
      if (!alive.lock() || bloc_->isClosed()) return;
      if (auto document = bloc_->state().model.currentDocument()) openEditor(*document);
    });
    header->pack_start(*open_, false, false);
  }
  pack_start(*header, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);

  // Body: information and instantiation places.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_vexpand(true);
  scroller_ = scroller;
  body_ = Gtk::make_managed<Body>(!creationMode_);
  body_->set_margin_start(24);
  body_->set_margin_end(24);
  body_->set_margin_top(24);
  body_->set_margin_bottom(24);
  information_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  information_->set_name("dm_template_information");
  screenClass(*information_, "bordered-box");
  information_->pack_start(*screenLabel(t.templateInformation, "title-medium"), false, false);
  if (creationMode_) information_->pack_start(*screenLabel(t.fillInInformation, "body-medium", true), false, false);
  if (const auto current = bloc_->state().model.currentDocument()) {
    baseInfo_ = Gtk::make_managed<BaseInfoForm>(bloc_, *current, name_, 320);
    information_->pack_start(*baseInfo_, false, false);
    // The template's data sources, for its kind (free when it has none).
    if (hooks_.dataSourceList) {
      if (auto* list = hooks_.dataSourceList(*this, dataSources_, current->type.value_or(DocumentType::free))) {
        information_->pack_start(*list, false, false);
        dataSourceList_ = list;
      }
    }
  }
  informationScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  informationScroller_->set_name("dm_template_information_scroller");
  informationScroller_->set_shadow_type(Gtk::SHADOW_NONE);
  informationScroller_->add(*information_);
  informationScroller_->signal_size_allocate().connect([this](Gtk::Allocation& a) { informationHeightChanged(a); });
  instantiation_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  instantiation_->set_name("dm_template_instantiation");
  buildInstantiation();
  body_->pack_start(*informationScroller_, false, false);
  instantiationScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  instantiationScroller_->set_name("dm_template_instantiation_scroller");
  instantiationScroller_->set_shadow_type(Gtk::SHADOW_NONE);
  instantiationScroller_->add(*instantiation_);
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(instantiationScroller_->get_child()))
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  body_->setPlaces(*instantiation_);
  body_->pack_start(*instantiationScroller_, false, false);
  scroller->add(*body_);
  pack_start(*scroller, true, true);
  place(false);

  // Footer while creating.
  if (creationMode_) {
    pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    footer->set_size_request(-1, 74);
    footer->set_margin_end(24);
    cancel_ = Gtk::make_managed<Gtk::Button>(t.cancel);
    cancel_->set_name("dm_template_creation_cancel");
    cancel_->set_valign(Gtk::ALIGN_CENTER);
    create_ = Gtk::make_managed<Gtk::Button>();
    create_->set_name("dm_template_creation_create");
    create_->set_valign(Gtk::ALIGN_CENTER);
    create_->set_size_request(96, -1);
    screenClass(*create_, "primary-button");
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    inside->set_halign(Gtk::ALIGN_CENTER);
    auto* label = Gtk::make_managed<Gtk::Label>(t.create);
    label->set_name("dm_template_creation_create_label");
    saving_ = Gtk::make_managed<Gtk::Spinner>();
    saving_->set_no_show_all(true);
    inside->pack_start(*label, false, false);
    inside->pack_start(*saving_, false, false);
    create_->add(*inside);
    footer->pack_end(*create_, false, false);
    footer->pack_end(*cancel_, false, false);
    std::weak_ptr<bool> alive = alive_;
    cancel_->signal_clicked().connect([this, alive] {
      if (alive.lock()) cancelCreation();
    });
    create_->signal_clicked().connect([this, alive] {
      if (alive.lock()) pressCreate();
    });
    pack_start(*footer, false, false);
    signal_hierarchy_changed().connect([this, alive](Gtk::Widget*) {
      if (alive.lock()) watchEscape();
    });
  }

  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](DocumentSetupState state) {
    if (alive.lock()) show(state);
  });
  show(bloc_->state());
  if (!creationMode_) askRights();
}

// A stored template's screen asks once whether the user may change it; a reader keeps the information to read and
// Open, while the name, the data sources' actions and the places are put away (the container refuses them anyway).
void DocumentSetupScreen::askRights() {
  const auto current = bloc_->state().model.currentDocument();
  if (!current || !bloc_->service()) return;
  std::weak_ptr<bool> alive = alive_;
  bloc_->service()
      ->mayEdit(current->id, current->type.value_or(DocumentType::free))
      .onComplete([this, alive](const platform::async::Future<bool>& f) {
        if (!alive.lock()) return;
        bool allowed = false;
        try {
          allowed = f.result();
        } catch (...) {
          // Without an answer nothing is offered that would be refused.
        }
        offerChangesOnlyIfAllowed(allowed);
      });
}

void DocumentSetupScreen::offerChangesOnlyIfAllowed(bool allowed) {
  mayChange_ = allowed;
  if (baseInfo_)
    if (auto* name = baseInfo_->nameEntry()) name->set_sensitive(allowed);
  if (auto* list = dynamic_cast<DocumentInfoDataSources*>(dataSourceList_)) list->setChangeable(allowed);
  for (auto* child : instantiation_->get_children())
    if (auto* option = dynamic_cast<InstantiationOption*>(child)) option->set_sensitive(allowed);
}

DocumentSetupScreen::~DocumentSetupScreen() {
  *alive_ = false;
  escape_.disconnect();
  states_.cancel().ignore();
}

void DocumentSetupScreen::buildInstantiation() {
  const auto& state = bloc_->state();
  const auto& t = bloc_->texts();
  const auto current = state.model.currentDocument();
  const auto coordinate = state.model.selectedDocumentArtifactCoordinateId;
  if (!hooks_.places || !current || (!creationMode_ && !coordinate)) return;
  const std::string action = current->type == DocumentType::form ? "instantiateOrOpen" : "instantiate";
  auto places = hooks_.places();
  if (places.empty()) return;
  instantiation_->set_size_request(329, -1);
  screenClass(*instantiation_, "bordered-box");
  instantiation_->pack_start(*screenLabel(t.instantiationLocation, "title-medium"), false, false);
  instantiation_->pack_start(*screenLabel(t.instantiationSubtitle, "body-medium", true), false, false);
  for (auto& place : places) {
    auto* option = Gtk::make_managed<InstantiationOption>(std::move(place), creationMode_,
                                                          creationMode_ ? std::nullopt : coordinate, action);
    instantiation_->pack_start(*option, false, false);
  }
}

void DocumentSetupScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Below the least width or where the two blocks do not fit beside each other.
  const int body = allocation.get_width() - body_->get_margin_start() - body_->get_margin_end();
  const bool stack = !creationMode_ && (allocation.get_width() < kStackBelowWidth || body < body_->sideBySideLeast());
  // A parent may allocate twice in one pass: the last allocation decides.
  wantStacked_ = stack;
  if (stack == stacked_ || arrangePending_) return;
  arrangePending_ = true;
  std::weak_ptr<bool> alive = alive_;
  // Not while allocating: the new arrangement is laid out on the next turn.
  Glib::signal_idle().connect_once([this, alive] {
    if (!alive.lock()) return;
    arrangePending_ = false;
    arrange(wantStacked_);
  });
}

void DocumentSetupScreen::arrange(bool stacked) {
  if (stacked == stacked_) return;
  place(stacked);
}

void DocumentSetupScreen::place(bool stacked) {
  stacked_ = stacked;
  body_->set_orientation(stacked ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
  if (stacked) {
    // The body scrolls as a whole.
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_->set_overlay_scrolling(true);
    informationScroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
    instantiationScroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
    instantiation_->set_halign(Gtk::ALIGN_FILL);
  } else {
    // The body stays put and the information scrolls by itself. A creation stays side by side however narrow:
    // where the two blocks are wider than the screen the body scrolls sideways, so neither the places nor the
    // footer's buttons are cut off.
    scroller_->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    // A bar that stays tells what lies beyond the right edge.
    scroller_->set_overlay_scrolling(false);
    informationScroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // So do the places: a chooser opened under a tick makes them scroll, not the window grow.
    instantiationScroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The places fill their four ninths, so the two blocks span the body.
    instantiation_->set_halign(Gtk::ALIGN_FILL);
  }
  setDataSourceListHeight(stacked ? std::nullopt : std::optional<double>(lastInformationHeight_));
  body_->queue_resize();
}

void DocumentSetupScreen::informationHeightChanged(const Gtk::Allocation& allocation) {
  if (allocation.get_height() == lastInformationHeight_) return;
  lastInformationHeight_ = allocation.get_height();
  if (stacked_) return;
  std::weak_ptr<bool> alive = alive_;
  // Not while allocating: the list takes its new height on the next turn.
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.lock() && !stacked_) setDataSourceListHeight(lastInformationHeight_);
  });
}

void DocumentSetupScreen::setDataSourceListHeight(std::optional<double> blockHeight) {
  auto* list = dynamic_cast<DocumentInfoDataSources*>(dataSourceList_);
  if (!list) return;
  // What the block holds above the list: the titles and the form, taller while creating.
  const double above = creationMode_ ? 544 : 196;
  list->setMinHeight(blockHeight && *blockHeight > 0 ? std::optional<double>(*blockHeight - above) : std::nullopt);
}

void DocumentSetupScreen::show(const DocumentSetupState& state) {
  if (create_) {
    create_->set_sensitive(state.isCreation() && !state.disableCreateButton && !state.savingDocument);
    if (auto* label = dynamic_cast<Gtk::Box*>(create_->get_child())) {
      auto children = label->get_children();
      if (!children.empty()) children.front()->set_visible(!state.savingDocument);
    }
    saving_->set_visible(state.savingDocument);
    if (state.savingDocument) {
      saving_->start();
    } else {
      saving_->stop();
    }
  }
  if (open_) {
    if (const auto current = state.model.currentDocument()) open_->set_sensitive(!current->hasEmptyValues());
  }
  // The name follows a rename; a name too short to be stored never replaces it.
  if (title_) {
    if (const auto current = state.model.currentDocument()) {
      const std::string name = current->name.value_or("");
      if (storableTemplateName(name) && title_->get_text() != name) title_->set_text(name);
    }
  }
}

void DocumentSetupScreen::openEditor(const DraftDocument& document) {
  if (!hooks_.openEditor) return;
  const std::string route = document.type == DocumentType::form ? kFormRouteName : kFormatRouteName;
  std::weak_ptr<bool> alive = alive_;
  auto bloc = bloc_;
  hooks_.openEditor(route, document.id).onComplete([alive, bloc](const platform::async::Future<bool>& f) {
    bool changed = false;
    try {
      changed = f.result();
    } catch (...) {
    }
    if (changed && alive.lock() && !bloc->isClosed()) bloc->add<GetCurrentDocumentFromDb>();
  });
}

void DocumentSetupScreen::pressCreate() {
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  if (bloc_->isClosed()) return;
  const auto& draft = bloc_->state().model.documentBeingCreated;
  if (!draft || draft->type != DocumentType::form) {
    bloc_->add<CreateDocument>();
    return;
  }
  // A form's fields are chosen in the create-data-view dialog; without it nothing is created.
  if (draft->dmDataSources.keys().size() != 1 || !hooks_.chooseFormColumns) return;
  std::weak_ptr<bool> alive = alive_;
  auto bloc = bloc_;
  const DMDataSource source = draft->dmDataSources.at(draft->dmDataSources.keys().front());
  hooks_.chooseFormColumns(*this, source).onComplete([alive, bloc](const platform::async::Future<std::optional<FormColumnChoice>>& f) {
    std::optional<FormColumnChoice> choice;
    try {
      choice = f.result();
    } catch (...) {
    }
    if (!alive.lock() || bloc->isClosed() || !choice || choice->selectedColumns.empty()) return;
    bloc->add<CreateDocument>(choice->selectedColumns, choice->virtualColumns);
  });
}

void DocumentSetupScreen::watchEscape() {
  escape_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  std::weak_ptr<bool> alive = alive_;
  // After the focused widget's own handling, so that a control that closes on Escape keeps it.
  escape_ = window->signal_key_press_event().connect(
      [this, alive](GdkEventKey* event) {
        if (!alive.lock() || event->keyval != GDK_KEY_Escape || !get_mapped()) return false;
        if ((event->state & gtk_accelerator_get_default_mod_mask()) != 0) return false;
        if (!cancel_ || !cancel_->is_sensitive()) return false;
        cancelCreation();
        return true;
      },
      true);
}

void DocumentSetupScreen::cancelCreation() {
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  const auto& t = bloc_->texts();
  core::ConfirmDialogOptions options;
  options.title = t.cancelCreationTitle;
  options.message = t.cancelCreationMessage;
  options.cancelLabel = t.cancel;
  options.confirmLabel = t.confirm;
  options.cancelButtonKey = "dm_template_cancel_creation_cancel";
  options.confirmButtonKey = "dm_template_cancel_creation_confirm";
  std::weak_ptr<bool> alive = alive_;
  auto bloc = bloc_;
  hooks_.confirm(*this, std::move(options)).onComplete([this, alive, bloc](const platform::async::Future<bool>& f) {
    bool confirmed = false;
    try {
      confirmed = f.result();
    } catch (...) {
    }
    if (!confirmed || !alive.lock() || bloc->isClosed()) return;
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
    bloc->add<CancelDocumentCreation>();
  });
}

}  // namespace veltra::document_manager
