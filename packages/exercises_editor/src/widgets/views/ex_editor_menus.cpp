#include "veltra/exercises_editor/ex_editor_menus.h"

#include <cairo.h>
#include <gtkmm/cssprovider.h>
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <cstdio>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::exercises_editor {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr std::uint32_t kMenuDark = 0xFF252525;
constexpr std::uint32_t kDividerGrey = 0xFF656565;
constexpr std::uint32_t kExpandGreen = 0xFFC8D0A5;
constexpr int kTileWidth = 70;
constexpr int kStripHeight = 55;
constexpr int kStripRow = 400;
constexpr auto kColourDelay = std::chrono::milliseconds(300);

void css(Gtk::Widget& widget, const std::string& rules) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + rules + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string cssColour(std::uint32_t argb) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "rgba(%u,%u,%u,%.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                ((argb >> 24) & 0xFF) / 255.0);
  return buffer;
}

Gtk::Widget* divider() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->set_size_request(-1, 2);
  line->set_margin_top(10);
  line->set_margin_bottom(10);
  platform::ui::setBackgroundColor(*line, kDividerGrey);
  return line;
}

Gtk::Widget* glyph(std::uint32_t codePoint, double size, std::optional<core::Color> colour = core::Color{0xFFFFFFFF}) {
  return Gtk::make_managed<core::IconLabel>(core::IconData{codePoint, core::kOutlinedSymbolsFont, std::nullopt}, size,
                                            colour);
}

const ExEditorBlocModel* loadedModel(const ExEditorState& state) {
  const auto* loaded = std::get_if<ExEditorLoaded>(&state);
  return loaded ? &loaded->model : nullptr;
}

}  // namespace

double objectsStripWidth(double screenWidth) {
  return std::clamp(screenWidth - kObjectsMenuWidth - kRightMenuWidth, 25.0, 410.0);
}

std::string colourKey(const std::string& prefix, std::uint32_t argb) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", argb);
  return prefix + digits;
}

const std::vector<std::uint32_t>& playerColours() {
  static const std::vector<std::uint32_t> colours{0xFFFFFFFF, 0xFFB4B4B4, 0xFFB60000, 0xFFFC9902, 0xFFFFFF02,
                                                  0xFF000000, 0xFF8F00FF, 0xFF3D9CFF, 0xFF00116B, 0xFF74E900};
  return colours;
}

const std::vector<std::uint32_t>& coneColours() {
  static const std::vector<std::uint32_t> colours{0xFF27FF01, 0xFFF6FF00, 0xFFED0202, 0xFF0400FF, 0xFFFF8000};
  return colours;
}

PainterIcon::PainterIcon(int width, int height, Paint paint) : paint_(std::move(paint)) {
  set_size_request(width, height);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void PainterIcon::setPaint(Paint paint) {
  paint_ = std::move(paint);
  queue_draw();
}

bool PainterIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (paint_) paint_(cr->cobj(), get_allocated_width(), get_allocated_height());
  return true;
}

ObjectWidget::ObjectWidget(Gtk::Widget* icon, std::optional<std::string> label, std::function<void()> onTap) {
  set_relief(Gtk::RELIEF_NONE);
  set_can_focus(false);
  set_size_request(kTileWidth, -1);
  set_halign(Gtk::ALIGN_CENTER);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 5);
  column->set_margin_top(10);
  column->set_margin_bottom(10);
  column->set_valign(label ? Gtk::ALIGN_FILL : Gtk::ALIGN_CENTER);
  column->pack_start(*icon, false, false);
  if (label) {
    auto* text = Gtk::make_managed<Gtk::Label>(*label);
    text->set_line_wrap(true);
    text->set_lines(3);
    text->set_max_width_chars(10);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    css(*text, "color: white; font-size: 11px;");
    column->pack_start(*text, false, false);
  }
  add(*column);
  css(*this, "border-radius: 5px; padding: 0; min-width: 0; min-height: 0; background-image: none; box-shadow: none;"
             " background-color: transparent; border: none;");
  connectHandler(signal_clicked(), [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

void ObjectWidget::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  css(*this, std::string("background-color: ") + (selected ? "rgba(255,255,255,0.1)" : "transparent") + ";");
}

SmallExpandButton::SmallExpandButton(ArrowDirection direction, std::function<void()> onPress) {
  set_size_request(22, 22);
  set_can_focus(false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  add(*glyph(direction == ArrowDirection::left ? 0xE5CB : 0xE5CC, 22, core::Color{0xFF000000}));
  css(*this, "padding: 0; min-width: 22px; min-height: 22px; border-radius: 11px; border: none; background-image: none;"
             " background-color: " + cssColour(kExpandGreen) + ";");
  connectHandler(signal_clicked(), [onPress = std::move(onPress)] { onPress(); });
}

ObjectsMenuWidget::ObjectsMenuWidget(std::shared_ptr<ExEditorBloc> bloc,
                                     std::shared_ptr<const ExercisesEditorLocalizations> texts,
                                     std::function<void(std::optional<bool>)> onDossier)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)) {
  set_name("ex_objects_menu");
  set_size_request(kObjectsMenuWidth, -1);
  set_margin_top(20);
  set_margin_bottom(5);
  platform::ui::setBackgroundColor(*this, kMenuDark);
  css(*this, "border-top-right-radius: 20px;");
  auto send = [this](Tool tool) {
    return [this, tool] {
      if (!bloc_->isClosed()) bloc_->add<ChangeSelectedTool>(tool, true);
    };
  };
  auto add = [this](Gtk::Box& block, Tool tool, ObjectWidget* tile, const char* key) {
    tile->set_name(key);
    tiles_[tool] = tile;
    block.pack_start(*tile, false, false);
  };
  if (onDossier) {
    dossier_ = Gtk::make_managed<ObjectWidget>(glyph(0xE2C8, 24), std::string("Dossier"), [onDossier] { onDossier(true); });
    dossier_->set_name("ex_tool_dossier");
    first_.pack_start(*dossier_, false, false);
  }
  add(first_, Tool::text, Gtk::make_managed<ObjectWidget>(glyph(0xE264, 24), texts->textTool(), send(Tool::text)),
      "ex_tool_text");
  // A dashed box with a cross: the objects inside a dragged box are deleted.
  auto* deleteIcon = Gtk::make_managed<PainterIcon>(24, 24, [](cairo_t* cr, double w, double h) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    const double dash[] = {3, 2};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, 2, 2, w - 4, h - 4);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_move_to(cr, w * 0.35, h * 0.35);
    cairo_line_to(cr, w * 0.65, h * 0.65);
    cairo_move_to(cr, w * 0.65, h * 0.35);
    cairo_line_to(cr, w * 0.35, h * 0.65);
    cairo_stroke(cr);
  });
  add(first_, Tool::selectToDelete,
      Gtk::make_managed<ObjectWidget>(deleteIcon, texts->deleteSelection(), send(Tool::selectToDelete)),
      "ex_tool_delete_selection");
  add(first_, Tool::cancel, Gtk::make_managed<ObjectWidget>(glyph(0xE5C9, 24), texts->cancel(), send(Tool::cancel)),
      "ex_tool_cancel");
  auto* ballIcon = Gtk::make_managed<PainterIcon>(20, 20, [](cairo_t* cr, double w, double h) {
    paintBall(cr, Offset{w / 2, h / 2}, h / kBallSize);
  });
  add(second_, Tool::ball, Gtk::make_managed<ObjectWidget>(ballIcon, texts->ball(), send(Tool::ball)), "ex_tool_ball");
  playerIcon_ = Gtk::make_managed<PainterIcon>(25, 25, nullptr);
  add(second_, Tool::player, Gtk::make_managed<ObjectWidget>(playerIcon_, texts->player(), send(Tool::player)),
      "ex_tool_player");

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_name("ex_objects_menu_scroll");
  auto thumb = Gtk::CssProvider::create();
  thumb->load_from_data("scrollbar slider { background-color: rgba(255, 255, 255, 0.2); }");
  scroll->get_vscrollbar()->get_style_context()->add_provider(thumb, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto* blocks = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  blocks->set_margin_top(10);
  blocks->pack_start(first_, false, false);
  blocks->pack_start(*divider(), false, false);
  blocks->pack_start(second_, false, false);
  scroll->add(*blocks);
  pack_start(*scroll, true, true);
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  footer->set_size_request(-1, 55);
  footer->pack_start(*divider(), false, false);
  std::string title = texts->objects();
  std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::toupper(c); });
  auto* caption = Gtk::make_managed<Gtk::Label>(title);
  caption->set_margin_top(10);
  css(*caption, "color: #9e9e9e; font-size: 11px;");
  footer->pack_start(*caption, false, false);
  pack_end(*footer, false, false);
  show_all();
  onState(bloc_->state());
  subscription_ = bloc_->stream().listen([this](ExEditorState state) { onState(state); });
}

ObjectsMenuWidget::~ObjectsMenuWidget() { subscription_.cancel().ignore(); }

ObjectWidget* ObjectsMenuWidget::tile(Tool tool) const {
  auto it = tiles_.find(tool);
  return it == tiles_.end() ? nullptr : it->second;
}

void ObjectsMenuWidget::onState(const ExEditorState& state) {
  const auto* model = loadedModel(state);
  // Nothing to choose from before a project is loaded.
  first_.set_visible(model != nullptr);
  second_.set_visible(model != nullptr);
  if (!model) return;
  for (auto& [tool, tile] : tiles_)
    tile->setSelected(tool != Tool::cancel && tool == model->selectedTool);
  if (tint_ != model->exEditor.playerColorHex || !tint_) {
    tint_ = model->exEditor.playerColorHex;
    const std::uint32_t colour = tint_;
    playerIcon_->setPaint([colour](cairo_t* cr, double w, double h) {
      paintPlayer(cr, Offset{w / 2, h / 2}, colour, 0, std::min(w, h) / kPlayerSize);
    });
  }
}

MoreObjectsMenu::MoreObjectsMenu(std::shared_ptr<ExEditorBloc> bloc)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(std::move(bloc)) {
  set_name("ex_objects_strip");
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  rebuild();
  subscription_ = bloc_->stream().listen([this](ExEditorState state) { onState(state); });
}

MoreObjectsMenu::~MoreObjectsMenu() { subscription_.cancel().ignore(); }

ObjectWidget* MoreObjectsMenu::tile(Tool tool) const {
  auto it = tiles_.find(tool);
  return it == tiles_.end() ? nullptr : it->second;
}

void MoreObjectsMenu::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  auto* top = get_toplevel();
  if (!expanded_ || !box_ || !top) return;
  const int width = static_cast<int>(objectsStripWidth(top->get_allocated_width()));
  if (width == stripWidth_) return;
  stripWidth_ = width;
  box_->set_size_request(width, kStripHeight);
}

void MoreObjectsMenu::rebuild() {
  for (auto* child : get_children()) remove(*child);
  tiles_.clear();
  coneIcon_ = nullptr;
  box_ = nullptr;
  stripWidth_ = 0;
  auto flip = [this] {
    // Rebuilt once the press is over, since the button goes with it.
    onIdleOnce([this] {
      expanded_ = !expanded_;
      rebuild();
    });
  };
  if (!expanded_) {
    toggle_ = Gtk::make_managed<SmallExpandButton>(ArrowDirection::right, flip);
    toggle_->set_name("ex_objects_strip_toggle");
    pack_start(*toggle_, false, false);
    show_all();
    return;
  }
  box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  box_->set_name("ex_objects_strip_box");
  auto* top = get_toplevel();
  stripWidth_ = static_cast<int>(objectsStripWidth(top ? top->get_allocated_width() : 0));
  box_->set_size_request(stripWidth_, kStripHeight);
  platform::ui::setBackgroundColor(*box_, kMenuDark);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll->set_hexpand(true);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_size_request(kStripRow, kStripHeight);
  row->set_homogeneous(true);
  auto add = [this, row](Tool tool, Gtk::Widget* icon, const char* key) {
    auto* tile = Gtk::make_managed<ObjectWidget>(icon, std::nullopt, [this, tool] {
      if (!bloc_->isClosed()) bloc_->add<ChangeSelectedTool>(tool, true);
    });
    tile->set_name(key);
    tiles_[tool] = tile;
    row->pack_start(*tile, true, true);
  };
  const Tool goals[] = {Tool::goal1, Tool::goal2, Tool::goal3};
  const char* keys[] = {"ex_tool_goal1", "ex_tool_goal2", "ex_tool_goal3"};
  for (int i = 0; i < 3; ++i) {
    const int type = i + 1;
    add(goals[i], Gtk::make_managed<PainterIcon>(25, 25, [type](cairo_t* cr, double w, double h) {
          paintGoal(cr, Offset{w / 2, h / 2}, 0, type, w / kGoalWidth);
        }),
        keys[i]);
  }
  coneIcon_ = Gtk::make_managed<PainterIcon>(25, 25, nullptr);
  add(Tool::cone, coneIcon_, "ex_tool_cone");
  scroll->add(*row);
  box_->pack_start(*scroll, true, true);
  toggle_ = Gtk::make_managed<SmallExpandButton>(ArrowDirection::left, flip);
  toggle_->set_name("ex_objects_strip_toggle");
  toggle_->set_valign(Gtk::ALIGN_CENTER);
  box_->pack_end(*toggle_, false, false);
  pack_start(*box_, false, false);
  show_all();
  onState(bloc_->state());
}

void MoreObjectsMenu::onState(const ExEditorState& state) {
  const auto* model = loadedModel(state);
  for (auto& [tool, tile] : tiles_) {
    tile->set_visible(model != nullptr);
    if (model) tile->setSelected(tool == model->selectedTool);
  }
  if (model && coneIcon_) {
    const std::uint32_t colour = model->exEditor.coneColorHex;
    coneIcon_->setPaint([colour](cairo_t* cr, double w, double h) {
      paintCone(cr, Offset{w / 2, h / 2}, colour, 0.8 * std::min(w, h) / kConeSize);
    });
  }
}

RightSideMenu::RightSideMenu(std::shared_ptr<ExEditorBloc> bloc, std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), bloc_(std::move(bloc)), texts_(std::move(texts)) {
  set_name("ex_right_menu");
  set_size_request(kRightMenuWidth, -1);
  set_margin_top(kTopMenuHeight);
  exercise_ = Gtk::make_managed<ObjectWidget>(glyph(57830, 24), texts_->exerciseTool(), [this] {
    if (!bloc_->isClosed()) bloc_->add<ChangeSelectedTool>(Tool::exercise, true);
  });
  exercise_->set_name("ex_tool_exercise");
  // The way to an animation and its frames starts here: an area placed on the pitch offers both.
  exercise_->set_tooltip_text(texts_->addExercise());
  pack_start(*exercise_, false, false);
  panelBox_.set_name("ex_colour_panel");
  platform::ui::setBackgroundColor(panelBox_, kMenuDark);
  css(panelBox_, "border-top-left-radius: 20px; border-bottom-left-radius: 20px;");
  panelBox_.set_no_show_all(true);
  pack_start(panelBox_, true, true);
  show_all();
  onState(bloc_->state());
  subscription_ = bloc_->stream().listen([this](ExEditorState state) { onState(state); });
}

RightSideMenu::~RightSideMenu() {
  alive_.reset();
  colourTimer_.cancel();
  subscription_.cancel().ignore();
}

void RightSideMenu::onState(const ExEditorState& state) {
  const auto* model = loadedModel(state);
  exercise_->set_visible(model != nullptr);
  std::string next = "none";
  if (model) {
    if (model->selectedTool == Tool::player)
      next = "player";
    else if (model->selectedTool == Tool::cone)
      next = "cone";
    else if (model->selectedTool == Tool::cancel && model->seeColorPicker)
      next = "background";
  }
  showPanel(next);
}

void RightSideMenu::backgroundColourChanged(std::uint32_t argb) {
  colourTimer_.cancel();
  std::weak_ptr<bool> alive = alive_;
  colourTimer_ = platform::async::Timer::run(kColourDelay, [this, alive, argb] {
    if (alive.expired() || bloc_->isClosed()) return;
    bloc_->add<ChangeColor>(argb, std::nullopt);
  });
}

void RightSideMenu::showPanel(const std::string& panel) {
  if (panel == panel_) return;
  panel_ = panel;
  colours_.clear();
  for (auto* child : panelBox_.get_children()) panelBox_.remove(*child);
  if (panel == "none") {
    panelBox_.hide();
    return;
  }
  std::string title = panel == "player" ? texts_->player() : panel == "cone" ? texts_->cone() : texts_->backgroundColor();
  std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::toupper(c); });
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_margin_top(12);
  heading->set_justify(Gtk::JUSTIFY_CENTER);
  heading->set_line_wrap(true);
  css(*heading, "color: white; font-weight: bold;");
  panelBox_.pack_start(*heading, false, false);
  panelBox_.pack_start(*divider(), false, false);
  if (panel == "background") {
    core::ColorPickerInlineOptions options;
    options.color = core::Color{0x00000000};
    options.pickerType = core::ColorPickerType::accent;
    options.enableOpacity = true;
    options.onColorChanged = [this](core::Color c) { backgroundColourChanged(c.value); };
    // The picker wraps to the column's width, so it scrolls only down and never widens the column.
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_name("ex_background_scroll");
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->set_propagate_natural_width(false);
    scroll->set_size_request(kRightMenuWidth, -1);
    auto* picker = Gtk::make_managed<core::ColorPickerInline>(
        std::move(options), core::lookupCoreLocalizations(core::Locale(texts_->localeName())));
    picker->set_name("ex_background_picker");
    picker->set_margin_start(6);
    picker->set_margin_end(6);
    picker->set_margin_bottom(12);
    scroll->add(*picker);
    panelBox_.pack_start(*scroll, true, true);
  } else {
    const bool player = panel == "player";
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(8);
    grid->set_column_spacing(6);
    grid->set_halign(Gtk::ALIGN_CENTER);
    const auto& palette = player ? playerColours() : coneColours();
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const std::uint32_t colour = palette[i];
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_name(colourKey(player ? "ex_attr_player_colour:" : "ex_attr_cone_colour:", colour));
      button->set_can_focus(false);
      button->set_size_request(24, 24);
      css(*button, "min-width: 24px; min-height: 24px; padding: 0; border-radius: 12px; background-image: none;"
                   " border: 1px solid #656565; background-color: " + cssColour(colour) + ";");
      const auto kind = player ? ObjectsColors::player : ObjectsColors::cone;
      connectHandler(button->signal_clicked(), [this, colour, kind] {
        if (!bloc_->isClosed()) bloc_->add<ChangeColor>(colour, kind);
      });
      grid->attach(*button, static_cast<int>(i % 5), static_cast<int>(i / 5));
      colours_.push_back(button);
    }
    panelBox_.pack_start(*grid, false, false);
  }
  // The box itself is kept out of the screen's show_all, so its content is shown here.
  for (auto* child : panelBox_.get_children()) child->show_all();
  panelBox_.show();
}

namespace {

Gtk::Window* windowOf(Gtk::Widget& context) { return dynamic_cast<Gtk::Window*>(context.get_toplevel()); }

// The black dialog with the four ways of saving.
Future<std::optional<TypeOfSave>> chooseWhatToSave(Gtk::Widget& context,
                                                   std::shared_ptr<const ExercisesEditorLocalizations> texts) {
  auto done = std::make_shared<platform::async::Completer<std::optional<TypeOfSave>>>();
  auto* dialog = new Gtk::Dialog(texts->chooseWhatToSave(), true);
  if (auto* parent = windowOf(context)) dialog->set_transient_for(*parent);
  dialog->set_name("ex_save_dialog");
  platform::ui::setBackgroundColor(*dialog, 0xFF000000);
  auto* box = dialog->get_content_area();
  box->set_spacing(8);
  box->set_margin_start(16);
  box->set_margin_end(16);
  box->set_margin_bottom(16);
  auto* title = Gtk::make_managed<Gtk::Label>(texts->chooseWhatToSave());
  css(*title, "color: white; font-size: 18px;");
  box->pack_start(*title, false, false);
  auto answered = std::make_shared<bool>(false);
  const std::pair<TypeOfSave, std::pair<std::string, const char*>> options[] = {
      {TypeOfSave::nameEditorEx, {texts->editName(), "ex_save_edit_name"}},
      {TypeOfSave::exercises, {texts->saveExercisesIndividually(), "ex_save_individually"}},
      {TypeOfSave::area, {texts->defineAreaToSave(), "ex_save_define_area"}},
      {TypeOfSave::footballField, {texts->saveEntireField(), "ex_save_entire_field"}}};
  for (const auto& [type, text] : options) {
    auto* option = Gtk::make_managed<Gtk::Button>(text.first);
    option->set_name(text.second);
    option->set_relief(Gtk::RELIEF_NONE);
    // White on the black, and under the pointer a faint light tint: the toolkit's own hover is white, which hid
    // the option's white text.
    auto look = Gtk::CssProvider::create();
    look->load_from_data("button { color: white; background-image: none; background-color: transparent; "
                         "box-shadow: none; border-color: transparent; } "
                         "button:hover, button:focus { background-color: rgba(255,255,255,0.16); } "
                         "button label { color: white; }");
    option->get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (auto* label = dynamic_cast<Gtk::Label*>(option->get_child()))
      label->get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    const TypeOfSave chosen = type;
    connectHandler(option->signal_clicked(), [dialog, done, answered, chosen] {
      if (*answered) return;
      *answered = true;
      done->complete(std::optional<TypeOfSave>(chosen));
      dialog->hide();
    });
    box->pack_start(*option, false, false);
  }
  connectHandler(dialog->signal_hide(), [dialog, done, answered] {
    if (!*answered) {
      *answered = true;
      done->complete(std::optional<TypeOfSave>());
    }
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show_all();
  return done->future();
}

Future<std::optional<std::string>> askName(Gtk::Widget& context, std::string initial,
                                           std::shared_ptr<const ExercisesEditorLocalizations> texts) {
  auto controller = std::make_shared<core::TextController>();
  controller->setText(initial);
  core::GenericInputDialogOptions o;
  o.title = texts->assignAName();
  o.confirmLabel = texts->submit();
  o.cancelLabel = texts->cancel();
  core::GenericInputDialogFields field;
  field.label = texts->assignAName();
  field.controller = controller;
  o.fields.push_back(std::move(field));
  return core::GenericInputDialog::show(context, std::move(o)).then([controller](std::optional<bool> answer) {
    if (!answer || !*answer) return std::optional<std::string>();
    return std::optional<std::string>(controller->text());
  });
}

bool hasMeasures(const ExEditorBlocModel& m) {
  return m.imageMeasures.width() > 0 && m.fieldMeasures.width() > 0;
}

Future<void> saveSteps(std::shared_ptr<ExEditorBloc> bloc, TopMenu* menu, std::weak_ptr<bool> alive, SaveDialogs dialogs,
                       std::shared_ptr<const ExercisesEditorLocalizations> texts) {
  const auto* model = modelOf(bloc->state());
  if (!model) co_return;
  const ExEditorBlocModel pressed = *model;
  auto choice = co_await dialogs.choose(*menu);
  if (alive.expired() || !choice || bloc->isClosed()) co_return;
  switch (*choice) {
    case TypeOfSave::nameEditorEx: {
      auto name = co_await dialogs.name(*menu, pressed.exEditor.name);
      if (alive.expired() || !name || name->empty() || bloc->isClosed()) co_return;
      bloc->add<ChangeExEditorName>(*name);
      break;
    }
    case TypeOfSave::exercises:
      // One question per exercise, each after the last one closed; a dismissed one skips its exercise.
      for (const auto& exercise : pressed.exercises) {
        auto name = co_await dialogs.name(*menu, "");
        if (alive.expired() || bloc->isClosed()) co_return;
        if (!name) continue;
        bloc->add<CloneExercise>(exercise, *name, texts->localeName() == "pt");
      }
      break;
    case TypeOfSave::area:
      bloc->add<EnableModes>(true, std::nullopt, std::nullopt);
      break;
    case TypeOfSave::footballField:
      bloc->add<SaveSelectedArea>(pressed.imageMeasures, texts->entireField());
      break;
  }
}

}  // namespace

TopMenu::TopMenu(std::shared_ptr<ExEditorBloc> bloc, std::shared_ptr<const ExercisesEditorLocalizations> texts,
                 SaveDialogs dialogs)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(std::move(bloc)), texts_(std::move(texts)), dialogs_(std::move(dialogs)) {
  set_name("ex_top_menu");
  set_size_request(200, kTopMenuHeight);
  platform::ui::setBackgroundColor(*this, kMenuDark);
  css(*this, "border-bottom-left-radius: 20px; border-bottom-right-radius: 20px;");
  setDialogs(std::move(dialogs_));
  save_.set_name("ex_save_menu");
  save_.set_relief(Gtk::RELIEF_NONE);
  save_.set_can_focus(false);
  save_.set_halign(Gtk::ALIGN_CENTER);
  save_.set_valign(Gtk::ALIGN_CENTER);
  save_.add(*glyph(0xE161, 24));
  connectHandler(save_.signal_clicked(), [this] { save().ignore(); });
  set_center_widget(save_);
  show_all();
  set_no_show_all(true);
  onState(bloc_->state());
  subscription_ = bloc_->stream().listen([this](ExEditorState state) { onState(state); });
}

TopMenu::~TopMenu() {
  alive_.reset();
  subscription_.cancel().ignore();
}

void TopMenu::setDialogs(SaveDialogs dialogs) {
  dialogs_ = std::move(dialogs);
  auto texts = texts_;
  if (!dialogs_.choose)
    dialogs_.choose = [texts](Gtk::Widget& context) { return chooseWhatToSave(context, texts); };
  if (!dialogs_.name)
    dialogs_.name = [texts](Gtk::Widget& context, std::string initial) {
      return askName(context, std::move(initial), texts);
    };
}

Future<void> TopMenu::save() {
  if (saving_) return Future<void>::value();
  saving_ = true;
  save_.set_sensitive(false);
  std::weak_ptr<bool> alive = alive_;
  auto done = saveSteps(bloc_, this, alive_, dialogs_, texts_);
  done.onComplete([this, alive](const Future<void>&) {
    if (alive.expired()) return;
    saving_ = false;
    save_.set_sensitive(true);
  });
  return done;
}

void TopMenu::onState(const ExEditorState& state) {
  const auto* model = loadedModel(state);
  // Before the pitch is measured the menu takes no room.
  set_visible(model && hasMeasures(*model));
}

}  // namespace veltra::exercises_editor
