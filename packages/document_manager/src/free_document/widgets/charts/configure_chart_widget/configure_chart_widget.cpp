#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/configure_chart_widget.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <cmath>
#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/bloc/template_format_geometry_events.h"
#include "veltra/platform/ui/wheel.h"

namespace veltra::document_manager {
namespace {

namespace cc = chart_configuration;

// The dialog's texts in the language it is shown in.
const ChartConfigurationTexts& chartTexts(bool pt) {
  return lookupDocumentManagerLocalizations(core::Locale(pt ? "pt" : "en"))->chartConfiguration;
}

std::string chartTypeLabel(ChartType type, bool pt) {
  switch (type) {
    case ChartType::bar: return chartTexts(pt).barChart;
    case ChartType::pie: return chartTexts(pt).pieChart;
    case ChartType::radar: return chartTexts(pt).radarChart;
  }
  return "";
}

// A filled, outlined circle of the colour.
class ColorDot : public Gtk::DrawingArea {
 public:
  ColorDot(Color color, int size) : color_(color) { set_size_request(size, size); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const double r = std::min(w, h) / 2 - 1.5;
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    cr->set_source_rgba(color_.red() / 255.0, color_.green() / 255.0, color_.blue() / 255.0, color_.alpha() / 255.0);
    cr->fill_preserve();
    cr->set_source_rgba(0, 0, 0, 0.45);
    cr->set_line_width(1);
    cr->stroke();
    return true;
  }

 private:
  Color color_;
};

// The palette's add button: an outlined circle with a plus sign, the size of a colour entry.
class AddColorDot : public Gtk::DrawingArea {
 public:
  explicit AddColorDot(int size) { set_size_request(size, size); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const double r = std::min(w, h) / 2 - 1.5;
    const auto ink = get_style_context()->get_color(get_state_flags());
    cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
    cr->set_line_width(1.5);
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    cr->stroke();
    const double arm = r * 0.5;
    cr->move_to(w / 2 - arm, h / 2);
    cr->line_to(w / 2 + arm, h / 2);
    cr->move_to(w / 2, h / 2 - arm);
    cr->line_to(w / 2, h / 2 + arm);
    cr->stroke();
    return true;
  }
};

Gtk::Button* colorDotButton(Color color) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*Gtk::manage(new ColorDot(color, 20)));
  char hex[16];
  std::snprintf(hex, sizeof hex, "#%08X", color.value);
  button->set_tooltip_text(hex);
  return button;
}

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::vector<ChartDataViewColumnData> storedForm(const std::vector<ChartColumnWithColor>& selected) {
  std::vector<ChartDataViewColumnData> out;
  for (const auto& entry : selected) out.push_back(entry.toChartDataViewColumnData());
  return out;
}

}  // namespace

std::string chartColumnPathText(const FlatColumnPath& path) {
  std::string out;
  for (const auto& element : path.elements) {
    if (!out.empty()) out += " \\ ";
    out += element.type == persistence::data_sources::PathElementType::table ? "[" + element.name + "]" : element.name;
  }
  return out;
}

// ---- ChartColumnDropdown

ChartColumnDropdown::ChartColumnDropdown(std::string hint, OnChange onChange)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), onChange_(std::move(onChange)) {
  combo_.set_hexpand(true);
  combo_.set_tooltip_text(hint);
  clear_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  clear_.set_relief(Gtk::RELIEF_NONE);
  clear_.set_no_show_all(true);
  pack_start(combo_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(clear_, Gtk::PACK_SHRINK);
  combo_.signal_changed().connect([this] {
    if (syncing_) return;
    const int i = combo_.get_active_row_number();
    if (i > 0 && static_cast<std::size_t>(i) <= columns_.size()) onChange_(columns_[i - 1]);
  });
  clear_.signal_clicked().connect([this] { onChange_(std::nullopt); });
  hint_ = std::move(hint);
}

void ChartColumnDropdown::setColumns(const std::vector<ChartColumnSelectionData>& columns,
                                     const std::optional<ChartColumnSelectionData>& selected) {
  syncing_ = true;
  if (columns != columns_ || combo_.get_model()->children().size() == 0) {
    columns_ = columns;
    combo_.remove_all();
    combo_.append(hint_);
    for (const auto& c : columns_) combo_.append(chartColumnPathText(c.column.path));
  }
  int active = 0;
  for (std::size_t i = 0; selected && i < columns_.size(); ++i)
    if (columns_[i].column.path == selected->column.path) active = static_cast<int>(i) + 1;
  combo_.set_active(active);
  clear_.set_visible(active > 0);
  syncing_ = false;
}

// ---- ChartColumnCardSelector

ChartColumnCardSelector::ChartColumnCardSelector(bool colorsEditable,
                                                 std::shared_ptr<const core::CoreLocalizations> colorTexts,
                                                 bool portuguese, OnChange onChange)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      colorsEditable_(colorsEditable),
      colorTexts_(std::move(colorTexts)),
      portuguese_(portuguese),
      onChange_(std::move(onChange)) {}

void ChartColumnCardSelector::setColumns(const std::vector<ChartColumnSelectionData>& candidates,
                                         const std::vector<ChartColumnWithColor>& selected) {
  // A name typed into a card is not rebuilt under the cursor: only a change of what is chosen, or of a colour,
  // makes the cards anew.
  auto identity = [](const std::vector<ChartColumnWithColor>& list) {
    std::vector<std::pair<FlatColumnPath, Color>> out;
    for (const auto& e : list) out.emplace_back(e.column.column.path, e.color);
    return out;
  };
  const bool same = built_ && candidates == candidates_ && identity(selected) == identity(selected_);
  candidates_ = candidates;
  selected_ = selected;
  if (!same) rebuild();
}

void ChartColumnCardSelector::rebuild() {
  built_ = true;
  for (auto* child : get_children()) remove(*child), delete child;
  checks_.clear();
  cards_.clear();
  names_.clear();
  colors_.clear();
  if (candidates_.empty()) {
    auto* none = Gtk::manage(new Gtk::Label(chartTexts(portuguese_).noNumericColumnsAvailable));
    none->set_sensitive(false);
    none->set_halign(Gtk::ALIGN_START);
    pack_start(*none, Gtk::PACK_SHRINK);
    show_all_children();
    return;
  }
  for (const auto& candidate : candidates_) {
    const ChartColumnWithColor* entry = nullptr;
    for (const auto& s : selected_)
      if (s.column.column.path == candidate.column.path) entry = &s;
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    card->set_border_width(4);
    auto* check = Gtk::manage(new Gtk::CheckButton());
    check->set_active(entry != nullptr);
    check->signal_toggled().connect([this, candidate] {
      const auto next = toggleChartColumn(selected_, candidate);
      // The owner's container answers on a later turn, so the cards are made anew after this signal returns.
      onChange_(next);
    });
    card->pack_start(*check, Gtk::PACK_SHRINK);
    checks_.push_back(check);
    Gtk::Button* colorButton = nullptr;
    Gtk::Entry* name = nullptr;
    if (entry && colorsEditable_) {
      colorButton = colorDotButton(entry->color);
      const auto path = candidate.column.path;
      const Color from = entry->color;
      colorButton->signal_clicked().connect([this, colorButton, path, from] {
        std::weak_ptr<bool> alive = alive_;
        core::showColorPicker(*colorButton, colorTexts_, from).then([this, alive, path](std::optional<Color> c) {
          if (c && alive.lock()) onChange_(updateChartColumn(selected_, path, *c, std::nullopt));
        }).ignore();
      });
      card->pack_start(*colorButton, Gtk::PACK_SHRINK);
    }
    if (entry) {
      name = Gtk::manage(new Gtk::Entry());
      name->set_placeholder_text(chartTexts(portuguese_).name);
      name->set_tooltip_text(chartTexts(portuguese_).name);
      name->set_text(entry->effectiveDisplayName());
      name->set_hexpand(true);
      const auto path = candidate.column.path;
      name->signal_changed().connect([this, name, path] {
        const auto next = updateChartColumn(selected_, path, std::nullopt, name->get_text());
        selected_ = next;  // the next edit builds on this one even before the owner answers
        onChange_(next);
      });
      card->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    } else {
      auto* path = Gtk::manage(new Gtk::Label(chartColumnPathText(candidate.column.path)));
      path->set_halign(Gtk::ALIGN_START);
      card->pack_start(*path, Gtk::PACK_EXPAND_WIDGET);
    }
    names_.push_back(name);
    colors_.push_back(colorButton);
    auto* frame = Gtk::manage(new Gtk::Frame());
    frame->add(*card);
    if (entry) {
      // A chosen column's card is highlighted (a box takes no button style of the theme).
      const auto tint = core::mainTheme().colorScheme.secondaryContainer;
      char css[96];
      std::snprintf(css, sizeof css, "frame { background-color: rgba(%d,%d,%d,%.3f); }", tint.red(), tint.green(),
                    tint.blue(), tint.alpha() / 255.0);
      auto provider = Gtk::CssProvider::create();
      provider->load_from_data(css);
      frame->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      frame->get_style_context()->add_class("selected");
    }
    // A tap anywhere on the card toggles it as its check box does; the check box, the colour and the name take
    // their own presses.
    auto* tappable = Gtk::manage(new Gtk::EventBox());
    tappable->set_visible_window(false);
    tappable->add(*frame);
    tappable->signal_button_release_event().connect([check, tappable](GdkEventButton* event) {
      // A release that a control of the card took first reaches here too.
      if (event->button != 1 || gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)) != GTK_WIDGET(tappable->gobj()))
        return false;
      check->set_active(!check->get_active());
      return true;
    });
    cards_.push_back(tappable);
    pack_start(*tappable, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

// ---- PieColorPaletteConfigWidget

PieColorPaletteConfigWidget::PieColorPaletteConfigWidget(std::shared_ptr<const core::CoreLocalizations> colorTexts,
                                                         OnChange onChange)
    : colorTexts_(std::move(colorTexts)), onChange_(std::move(onChange)) {
  set_selection_mode(Gtk::SELECTION_NONE);
  set_max_children_per_line(20);
  set_column_spacing(4);
  set_row_spacing(4);
}

void PieColorPaletteConfigWidget::setColors(const std::vector<Color>& colors) {
  if (add_ && colors == colors_) return;
  colors_ = colors;
  rebuild();
}

void PieColorPaletteConfigWidget::pick(Gtk::Widget& at, Color from, std::function<void(Color)> then) {
  std::weak_ptr<bool> alive = alive_;
  core::showColorPicker(at, colorTexts_, from).then([alive, then](std::optional<Color> c) {
    if (c && alive.lock()) then(*c);
  }).ignore();
}

void PieColorPaletteConfigWidget::rebuild() {
  for (auto* child : get_children()) remove(*child), delete child;
  entries_.clear();
  removes_.clear();
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    auto* dot = colorDotButton(colors_[i]);
    dot->signal_clicked().connect([this, dot, i] {
      pick(*dot, colors_[i], [this, i](Color c) {
        if (i >= colors_.size()) return;
        auto next = colors_;
        next[i] = c;
        onChange_(next);
      });
    });
    box->pack_start(*dot, Gtk::PACK_SHRINK);
    entries_.push_back(dot);
    if (colors_.size() > 1) {
      auto* remove = Gtk::manage(new Gtk::Button());
      remove->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
      remove->set_relief(Gtk::RELIEF_NONE);
      remove->signal_clicked().connect([this, i] {
        auto next = colors_;
        if (next.size() <= 1 || i >= next.size()) return;
        next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
        onChange_(next);
      });
      box->pack_start(*remove, Gtk::PACK_SHRINK);
      removes_.push_back(remove);
    }
    add(*box);
  }
  add_ = Gtk::manage(new Gtk::Button());
  add_->set_relief(Gtk::RELIEF_NONE);
  add_->add(*Gtk::manage(new AddColorDot(20)));
  auto* addButton = add_;
  add_->signal_clicked().connect([this, addButton] {
    pick(*addButton, Color(0xFF2196F3), [this](Color c) {
      auto next = colors_;
      next.push_back(c);
      onChange_(next);
    });
  });
  add(*add_);
  show_all_children();
}

// ---- ChartSettingsPanel

ChartSettingsPanel::ChartSettingsPanel(const std::string& heading, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), portuguese_(portuguese) {
  auto* head = Gtk::manage(new Gtk::Label());
  head->set_markup("<b><big>" + Glib::Markup::escape_text(heading) + "</big></b>");
  head->set_halign(Gtk::ALIGN_START);
  pack_start(*head, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_vexpand(true);
  column_.set_border_width(4);
  scroll->add(column_);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  const std::string label = chartTexts(portuguese_).chartTitle;
  title_.set_placeholder_text(label);
  title_.set_activates_default(true);
  auto& card = addCard();
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_halign(Gtk::ALIGN_START);
  card.pack_start(*text, Gtk::PACK_SHRINK);
  card.pack_start(title_, Gtk::PACK_SHRINK);
  controls_.emplace_back(label, &title_);
}

Gtk::Widget* ChartSettingsPanel::control(const std::string& label) const {
  for (const auto& [name, widget] : controls_)
    if (name == label) return widget;
  return nullptr;
}

Gtk::Box& ChartSettingsPanel::addCard() {
  auto* frame = Gtk::manage(new Gtk::Frame());
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  box->set_border_width(8);
  frame->add(*box);
  column_.pack_start(*frame, Gtk::PACK_SHRINK);
  return *box;
}

Gtk::Label& ChartSettingsPanel::addHeading(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  label->set_halign(Gtk::ALIGN_START);
  column_.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

Gtk::Switch& ChartSettingsPanel::addSwitch(const std::string& label, std::function<void(bool)> onChange,
                                           Gtk::Box** cardOut) {
  auto& card = addCard();
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_halign(Gtk::ALIGN_START);
  auto* sw = Gtk::manage(new Gtk::Switch());
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*sw, Gtk::PACK_SHRINK);
  card.pack_start(*row, Gtk::PACK_SHRINK);
  sw->property_active().signal_changed().connect([this, sw, onChange] {
    if (!syncing_) onChange(sw->get_active());
  });
  controls_.emplace_back(label, sw);
  if (cardOut) *cardOut = static_cast<Gtk::Box*>(card.get_parent());
  return *sw;
}

Gtk::ComboBoxText& ChartSettingsPanel::addChoice(const std::string& label, const std::vector<std::string>& names,
                                                 std::function<void(int)> onChange) {
  auto& card = addCard();
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_halign(Gtk::ALIGN_START);
  auto* combo = Gtk::manage(new Gtk::ComboBoxText());
  // The settings scroll: a wheel turned over a choice scrolls them, it does not change the choice.
  platform::ui::passWheelToParent(*combo);
  for (const auto& n : names) combo->append(n);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*combo, Gtk::PACK_SHRINK);
  card.pack_start(*row, Gtk::PACK_SHRINK);
  combo->signal_changed().connect([this, combo, onChange] {
    if (!syncing_ && combo->get_active_row_number() >= 0) onChange(combo->get_active_row_number());
  });
  controls_.emplace_back(label, combo);
  return *combo;
}

Gtk::Scale& ChartSettingsPanel::addSlider(const std::string& label, double min, double max, int divisions,
                                          std::function<void(double)> onChange, Gtk::Label** textOut,
                                          Gtk::Box** cardOut) {
  auto& card = addCard();
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_halign(Gtk::ALIGN_START);
  auto* scale = Gtk::manage(new Gtk::Scale(Gtk::ORIENTATION_HORIZONTAL));
  platform::ui::passWheelToParent(*scale);
  scale->set_range(min, max);
  scale->set_draw_value(false);
  const double step = divisions > 0 ? (max - min) / divisions : (max - min) / 100;
  scale->set_increments(step, step * 4);
  if (divisions > 0) scale->set_round_digits(0);
  card.pack_start(*text, Gtk::PACK_SHRINK);
  card.pack_start(*scale, Gtk::PACK_SHRINK);
  scale->signal_value_changed().connect([this, scale, onChange, divisions, min, step] {
    if (syncing_) return;
    double v = scale->get_value();
    if (divisions > 0) v = min + std::round((v - min) / step) * step;
    onChange(v);
  });
  controls_.emplace_back(label, scale);
  *textOut = text;
  if (cardOut) *cardOut = static_cast<Gtk::Box*>(card.get_parent());
  return *scale;
}

void ChartSettingsPanel::setSlider(Gtk::Scale& scale, Gtk::Label& text, const std::string& label, double value) {
  text.set_text(label + ": " + oneDecimal(value));
  auto adj = scale.get_adjustment();
  scale.set_value(std::clamp(value, adj->get_lower(), adj->get_upper()));
}

void ChartSettingsPanel::setTitleOnce(const std::optional<std::string>& title) {
  if (titleSet_) return;
  titleSet_ = true;
  title_.set_text(title.value_or(""));
}

namespace {

using SendRecord = std::function<void(CellChartMetadataPtr)>;
// The container's record now: an edit builds on it, not on the last state the panel was shown, which may lag.
using CurrentRecord = std::function<CellChartMetadataPtr()>;

std::optional<ChartColumnSelectionData> storedOne(const std::vector<ChartColumnSelectionData>& candidates,
                                                  const std::optional<ChartDataViewColumnData>& stored) {
  return storedSingleColumn(candidates, stored);
}

// Shows a frame (any widget) only while the condition holds; show_all leaves it alone.
void showWhile(Gtk::Widget* w, bool on) {
  w->set_no_show_all(true);
  if (on) {
    w->show();
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) c->show_all_children();
  } else {
    w->hide();
  }
}

class BarPanel final : public ChartSettingsPanel {
 public:
  BarPanel(bool pt, std::shared_ptr<const core::CoreLocalizations> colors, SendRecord send, CurrentRecord current)
      : ChartSettingsPanel(chartTypeLabel(ChartType::bar, pt), pt),
        send_(std::move(send)),
        current_(std::move(current)),
        label_(chartTexts(pt).selectALabelColumn,
               [this](const std::optional<ChartColumnSelectionData>& c) {
                 std::vector<ChartDataViewColumnData> labels;
                 if (c) labels.push_back(c->toChartDataViewColumnData());
                 send_(rec()->copyWith({}, {}, labels));
               }),
        values_(true, std::move(colors), pt, [this](const std::vector<ChartColumnWithColor>& list) {
          send_(rec()->copyWith({}, {}, {}, storedForm(list)));
        }) {
    title_.signal_changed().connect([this] {
      if (!syncing_) send_(rec()->copyWith({}, std::string(title_.get_text())));
    });
    addHeading(chartTexts(pt).labelColumnXAxis);
    addCard().pack_start(label_, Gtk::PACK_SHRINK);
    controls_.emplace_back(chartTexts(pt).labelColumnXAxis, &label_.combo());
    addHeading(chartTexts(pt).valueColumns);
    addCard().pack_start(values_, Gtk::PACK_SHRINK);
    addHeading(chartTexts(pt).barsAppearance);
    auto bars = [this](auto change) {
      auto a = rec()->barsAppearance;
      change(a);
      send_(rec()->copyWith({}, {}, {}, {}, a));
    };
    type_ = &addChoice(chartTexts(pt).chartType, {chartTexts(pt).grouped, chartTexts(pt).stacked},
                       [bars](int i) { bars([i](BarsAppearance& a) { a.barChartType = BarChartType(i); }); });
    radius_ = &addChoice(chartTexts(pt).barCorners, {chartTexts(pt).squared, chartTexts(pt).rounded},
                         [bars](int i) { bars([i](BarsAppearance& a) { a.barRadius = BarRadius(i); }); });
    widthName_ = chartTexts(pt).barWidth;
    width_ = &addSlider(widthName_, 2, 30, 28, [bars](double v) { bars([v](BarsAppearance& a) { a.barWidth = v; }); },
                        &widthText_);
    spaceName_ = chartTexts(pt).spaceBetweenBars;
    space_ = &addSlider(spaceName_, 0, 8, 0, [bars](double v) { bars([v](BarsAppearance& a) { a.betweenSpace = v; }); },
                        &spaceText_);
    lines_ = &addSwitch(chartTexts(pt).showReferenceLines,
                        [this](bool on) { send_(rec()->copyWith({}, {}, {}, {}, {}, on)); });
    distinct_ = &addSwitch(chartTexts(pt).distinctByLabel,
                           [this](bool on) { send_(rec()->copyWith({}, {}, {}, {}, {}, {}, on)); });
    barLabels_ = &addSwitch(chartTexts(pt).showBarLabels,
                            [bars](bool on) { bars([on](BarsAppearance& a) { a.showBarLabels = on; }); }, &barLabelsCard_);
    orientation_ = &addChoice(chartTexts(pt).chartOrientation, {"Vertical", "Horizontal"},
                              [bars](int i) { bars([i](BarsAppearance& a) { a.orientation = BarChartOrientation(i); }); });
    labels_ = &addChoice(chartTexts(pt).labelAppearance,
                         {chartTexts(pt).automatic, "Horizontal", chartTexts(pt).wrapped, chartTexts(pt).tilted},
                         [bars](int i) { bars([i](BarsAppearance& a) { a.labelAppearance = LabelAppearance(i); }); });
    legend_ = &addSwitch(chartTexts(pt).showLegend,
                         [bars](bool on) { bars([on](BarsAppearance& a) { a.showLegend = on; }); });
  }

  std::shared_ptr<const BarChartMetadata> rec() const {
    const auto held = current_();
    if (auto own = std::dynamic_pointer_cast<const BarChartMetadata>(held)) return own;
    return std::make_shared<const BarChartMetadata>(held ? held->chartType : std::nullopt, std::nullopt,
                                                    std::vector<ChartDataViewColumnData>{},
                                                    std::vector<ChartDataViewColumnData>{}, BarsAppearance{}, true, true);
  }

  void follow(const ChartConfigurationBlocModel& model) override {
    auto own = std::dynamic_pointer_cast<const BarChartMetadata>(model.cellChartMetadata);
    record_ = own ? own
                  : std::make_shared<const BarChartMetadata>(model.cellChartMetadata->chartType, std::nullopt,
                                                             std::vector<ChartDataViewColumnData>{},
                                                             std::vector<ChartDataViewColumnData>{}, BarsAppearance{},
                                                             true, true);
    syncing_ = true;
    setTitleOnce(own ? own->title : std::nullopt);
    const auto labelCandidates = model.labelCandidateColumns();
    label_.setColumns(labelCandidates, storedOne(labelCandidates, record_->labelsColumns.empty()
                                                                      ? std::nullopt
                                                                      : std::optional(record_->labelsColumns.front())));
    const auto valueCandidates = model.valueCandidateColumns();
    values_.setColumns(valueCandidates, storedValueColumns(valueCandidates, record_->valuesColumns));
    const auto& a = record_->barsAppearance;
    type_->set_active(static_cast<int>(a.barChartType));
    radius_->set_active(static_cast<int>(a.barRadius));
    setSlider(*width_, *widthText_, widthName_, a.barWidth);
    setSlider(*space_, *spaceText_, spaceName_, a.betweenSpace);
    lines_->set_active(record_->showReferenceLines);
    distinct_->set_active(record_->distinctByLabel);
    barLabels_->set_active(a.showBarLabels);
    showWhile(barLabelsCard_, a.barChartType == BarChartType::grouped);
    orientation_->set_active(static_cast<int>(a.orientation));
    labels_->set_active(static_cast<int>(a.labelAppearance));
    legend_->set_active(a.showLegend);
    syncing_ = false;
  }

 private:
  SendRecord send_;
  CurrentRecord current_;
  std::shared_ptr<const BarChartMetadata> record_;
  ChartColumnDropdown label_;
  ChartColumnCardSelector values_;
  Gtk::ComboBoxText *type_, *radius_, *orientation_, *labels_;
  Gtk::Scale *width_, *space_;
  Gtk::Label *widthText_ = nullptr, *spaceText_ = nullptr;
  std::string widthName_, spaceName_;
  Gtk::Switch *lines_, *distinct_, *barLabels_, *legend_;
  Gtk::Box* barLabelsCard_ = nullptr;
};

class PiePanel final : public ChartSettingsPanel {
 public:
  PiePanel(bool pt, std::shared_ptr<const core::CoreLocalizations> colors, SendRecord send, CurrentRecord current)
      : ChartSettingsPanel(chartTypeLabel(ChartType::pie, pt), pt),
        send_(std::move(send)),
        current_(std::move(current)),
        label_(chartTexts(pt).selectALabelColumn,
               [this](const std::optional<ChartColumnSelectionData>& c) {
                 replace(c ? std::optional(c->toChartDataViewColumnData()) : std::nullopt, rec()->valueColumn);
               }),
        value_(chartTexts(pt).selectAValueColumn,
               [this](const std::optional<ChartColumnSelectionData>& c) {
                 replace(rec()->labelColumn, c ? std::optional(c->toChartDataViewColumnData()) : std::nullopt);
               }),
        palette_(std::move(colors), [this](const std::vector<Color>& list) {
          auto a = rec()->pieAppearance;
          a.colorPalette = list;
          send_(rec()->copyWith({}, {}, {}, {}, a));
        }) {
    title_.signal_changed().connect([this] {
      if (!syncing_) send_(rec()->copyWith({}, std::string(title_.get_text())));
    });
    const std::string labelHeading = chartTexts(pt).labelColumnXAxis;
    const std::string valueHeading = chartTexts(pt).valueColumn;
    addHeading(labelHeading);
    addCard().pack_start(label_, Gtk::PACK_SHRINK);
    controls_.emplace_back(labelHeading, &label_.combo());
    addHeading(valueHeading);
    addCard().pack_start(value_, Gtk::PACK_SHRINK);
    controls_.emplace_back(valueHeading, &value_.combo());
    distinct_ = &addSwitch(chartTexts(pt).distinctByLabel,
                           [this](bool on) { send_(rec()->copyWith({}, {}, {}, {}, {}, on)); });
    addHeading(chartTexts(pt).pieAppearance);
    auto pie = [this](auto change) {
      auto a = rec()->pieAppearance;
      change(a);
      send_(rec()->copyWith({}, {}, {}, {}, a));
    };
    legend_ = &addSwitch(chartTexts(pt).showLegend, [pie](bool on) { pie([on](PieAppearance& a) { a.showLegend = on; }); });
    percent_ = &addSwitch(chartTexts(pt).showPercentageLabels,
                          [pie](bool on) { pie([on](PieAppearance& a) { a.showPercentageLabels = on; }); });
    valuesShown_ = &addSwitch(chartTexts(pt).showValueLabels,
                              [pie](bool on) { pie([on](PieAppearance& a) { a.showValueLabels = on; }); });
    donut_ = &addSwitch(chartTexts(pt).donutStyle, [pie](bool on) { pie([on](PieAppearance& a) { a.isDonut = on; }); });
    radiusName_ = chartTexts(pt).centerRadius;
    radius_ = &addSlider(radiusName_, 20, 80, 0, [pie](double v) { pie([v](PieAppearance& a) { a.centerRadius = v; }); },
                         &radiusText_, &radiusCard_);
    exploded_ = &addSwitch(chartTexts(pt).explodedSlices,
                           [pie](bool on) { pie([on](PieAppearance& a) { a.explodedSlices = on; }); });
    spaceName_ = chartTexts(pt).sectionSpace;
    space_ = &addSlider(spaceName_, 0, 10, 0, [pie](double v) { pie([v](PieAppearance& a) { a.sectionSpace = v; }); },
                        &spaceText_);
    auto& card = addCard();
    auto* heading = Gtk::manage(new Gtk::Label());
    heading->set_markup("<b>" + Glib::Markup::escape_text(chartTexts(pt).colorPalette) + "</b>");
    heading->set_halign(Gtk::ALIGN_START);
    card.pack_start(*heading, Gtk::PACK_SHRINK);
    card.pack_start(palette_, Gtk::PACK_SHRINK);
  }

  PieColorPaletteConfigWidget& palette() { return palette_; }

  std::shared_ptr<const PieChartMetadata> rec() const {
    const auto held = current_();
    if (auto own = std::dynamic_pointer_cast<const PieChartMetadata>(held)) return own;
    return std::make_shared<const PieChartMetadata>(held ? held->chartType : std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, PieAppearance{}, true);
  }

  void follow(const ChartConfigurationBlocModel& model) override {
    auto own = std::dynamic_pointer_cast<const PieChartMetadata>(model.cellChartMetadata);
    record_ = own ? own
                  : std::make_shared<const PieChartMetadata>(model.cellChartMetadata->chartType, std::nullopt,
                                                             std::nullopt, std::nullopt, PieAppearance{}, true);
    syncing_ = true;
    setTitleOnce(own ? own->title : std::nullopt);
    const auto labels = model.labelCandidateColumns();
    label_.setColumns(labels, storedOne(labels, record_->labelColumn));
    const auto values = model.valueCandidateColumns();
    value_.setColumns(values, storedOne(values, record_->valueColumn));
    const auto& a = record_->pieAppearance;
    distinct_->set_active(record_->distinctByLabel);
    legend_->set_active(a.showLegend);
    percent_->set_active(a.showPercentageLabels);
    valuesShown_->set_active(a.showValueLabels);
    donut_->set_active(a.isDonut);
    setSlider(*radius_, *radiusText_, radiusName_, a.centerRadius);
    showWhile(radiusCard_, a.isDonut);
    exploded_->set_active(a.explodedSlices);
    setSlider(*space_, *spaceText_, spaceName_, a.sectionSpace);
    palette_.setColors(a.colorPalette);
    syncing_ = false;
  }

 private:
  // copyWith keeps an omitted column, so clearing one builds the record anew.
  void replace(std::optional<ChartDataViewColumnData> label, std::optional<ChartDataViewColumnData> value) {
    send_(std::make_shared<const PieChartMetadata>(rec()->chartType, rec()->title, std::move(label),
                                                   std::move(value), rec()->pieAppearance, rec()->distinctByLabel));
  }

  SendRecord send_;
  CurrentRecord current_;
  std::shared_ptr<const PieChartMetadata> record_;
  ChartColumnDropdown label_, value_;
  PieColorPaletteConfigWidget palette_;
  Gtk::Switch *distinct_, *legend_, *percent_, *valuesShown_, *donut_, *exploded_;
  Gtk::Scale *radius_, *space_;
  Gtk::Label *radiusText_ = nullptr, *spaceText_ = nullptr;
  Gtk::Box* radiusCard_ = nullptr;
  std::string radiusName_, spaceName_;
};

class RadarPanel final : public ChartSettingsPanel {
 public:
  RadarPanel(bool pt, std::shared_ptr<const core::CoreLocalizations> colors, SendRecord send, CurrentRecord current)
      : ChartSettingsPanel(chartTypeLabel(ChartType::radar, pt), pt),
        send_(std::move(send)),
        current_(std::move(current)),
        label_(chartTexts(pt).selectALabelColumn,
               [this](const std::optional<ChartColumnSelectionData>& c) {
                 send_(std::make_shared<const RadarChartMetadata>(
                     rec()->chartType, rec()->title, c ? std::optional(c->toChartDataViewColumnData()) : std::nullopt,
                     rec()->valuesColumns, rec()->radarAppearance, rec()->distinctByLabel));
               }),
        values_(false, colors, pt, [this](const std::vector<ChartColumnWithColor>& list) {
          send_(rec()->copyWith({}, {}, {}, storedForm(list)));
        }),
        palette_(colors, [this](const std::vector<Color>& list) {
          auto a = rec()->radarAppearance;
          a.colorPalette = list;
          send_(rec()->copyWith({}, {}, {}, {}, a));
        }) {
    title_.signal_changed().connect([this] {
      if (!syncing_) send_(rec()->copyWith({}, std::string(title_.get_text())));
    });
    const std::string labelHeading = chartTexts(pt).labelColumnXAxis;
    addHeading(labelHeading);
    addCard().pack_start(label_, Gtk::PACK_SHRINK);
    controls_.emplace_back(labelHeading, &label_.combo());
    addHeading(chartTexts(pt).valueColumns);
    addCard().pack_start(values_, Gtk::PACK_SHRINK);
    warning_.set_text(std::string("⚠ ") + chartTexts(pt).atLeast3ValueColumnsAreRequiredToDrawARadarChart);
    warning_.set_line_wrap(true);
    warning_.set_halign(Gtk::ALIGN_START);
    warning_.get_style_context()->add_class("error");
    column_.pack_start(warning_, Gtk::PACK_SHRINK);
    distinct_ = &addSwitch(chartTexts(pt).distinctByLabel,
                           [this](bool on) { send_(rec()->copyWith({}, {}, {}, {}, {}, on)); });
    addHeading(chartTexts(pt).radarAppearance);
    auto radar = [this](auto change) {
      auto a = rec()->radarAppearance;
      change(a);
      send_(rec()->copyWith({}, {}, {}, {}, a));
    };
    legend_ = &addSwitch(chartTexts(pt).showLegend, [radar](bool on) { radar([on](RadarAppearance& a) { a.showLegend = on; }); });
    relative_ = &addSwitch(chartTexts(pt).relativeAxisLabels,
                           [radar](bool on) { radar([on](RadarAppearance& a) { a.relativeAxisLabels = on; }); });
    points_ = &addSwitch(chartTexts(pt).showValuesOnPoints,
                         [radar](bool on) { radar([on](RadarAppearance& a) { a.showValueLabels = on; }); });
    fill_ = &addSwitch(chartTexts(pt).showFill, [radar](bool on) { radar([on](RadarAppearance& a) { a.showFill = on; }); });
    fillName_ = chartTexts(pt).fillOpacity;
    fillOpacity_ = &addSlider(fillName_, 0.1, 1, 0, [radar](double v) { radar([v](RadarAppearance& a) { a.fillOpacity = v; }); },
                              &fillText_, &fillCard_);
    border_ = &addSwitch(chartTexts(pt).showBorder, [radar](bool on) { radar([on](RadarAppearance& a) { a.showBorder = on; }); });
    borderOpacityName_ = chartTexts(pt).borderOpacity;
    borderOpacity_ = &addSlider(borderOpacityName_, 0.1, 1, 0,
                                [radar](double v) { radar([v](RadarAppearance& a) { a.borderOpacity = v; }); },
                                &borderOpacityText_, &borderOpacityCard_);
    borderWidthName_ = chartTexts(pt).borderWidth;
    borderWidth_ = &addSlider(borderWidthName_, 1, 5, 0, [radar](double v) { radar([v](RadarAppearance& a) { a.borderWidth = v; }); },
                              &borderWidthText_, &borderWidthCard_);
    auto& card = addCard();
    auto* heading = Gtk::manage(new Gtk::Label());
    heading->set_markup("<b>" + Glib::Markup::escape_text(chartTexts(pt).colorPalette) + "</b>");
    heading->set_halign(Gtk::ALIGN_START);
    card.pack_start(*heading, Gtk::PACK_SHRINK);
    card.pack_start(palette_, Gtk::PACK_SHRINK);
  }

  std::shared_ptr<const RadarChartMetadata> rec() const {
    const auto held = current_();
    if (auto own = std::dynamic_pointer_cast<const RadarChartMetadata>(held)) return own;
    return std::make_shared<const RadarChartMetadata>(held ? held->chartType : std::nullopt, std::nullopt, std::nullopt,
                                                      std::vector<ChartDataViewColumnData>{}, RadarAppearance{}, true);
  }

  void follow(const ChartConfigurationBlocModel& model) override {
    auto own = std::dynamic_pointer_cast<const RadarChartMetadata>(model.cellChartMetadata);
    record_ = own ? own
                  : std::make_shared<const RadarChartMetadata>(model.cellChartMetadata->chartType, std::nullopt,
                                                               std::nullopt, std::vector<ChartDataViewColumnData>{},
                                                               RadarAppearance{}, true);
    syncing_ = true;
    setTitleOnce(own ? own->title : std::nullopt);
    const auto labels = model.labelCandidateColumns();
    label_.setColumns(labels, storedOne(labels, record_->labelColumn));
    const auto values = model.valueCandidateColumns();
    values_.setColumns(values, storedValueColumns(values, record_->valuesColumns));
    // The stored columns count, also one the current data view lacks.
    showWhile(&warning_, record_->valuesColumns.size() < 3);
    const auto& a = record_->radarAppearance;
    distinct_->set_active(record_->distinctByLabel);
    legend_->set_active(a.showLegend);
    relative_->set_active(a.relativeAxisLabels);
    points_->set_active(a.showValueLabels);
    fill_->set_active(a.showFill);
    setSlider(*fillOpacity_, *fillText_, fillName_, a.fillOpacity);
    showWhile(fillCard_, a.showFill);
    border_->set_active(a.showBorder);
    setSlider(*borderOpacity_, *borderOpacityText_, borderOpacityName_, a.borderOpacity);
    setSlider(*borderWidth_, *borderWidthText_, borderWidthName_, a.borderWidth);
    showWhile(borderOpacityCard_, a.showBorder);
    showWhile(borderWidthCard_, a.showBorder);
    palette_.setColors(a.colorPalette);
    syncing_ = false;
  }

 private:
  SendRecord send_;
  CurrentRecord current_;
  std::shared_ptr<const RadarChartMetadata> record_;
  ChartColumnDropdown label_;
  ChartColumnCardSelector values_;
  PieColorPaletteConfigWidget palette_;
  Gtk::Label warning_;
  Gtk::Switch *distinct_, *legend_, *relative_, *points_, *fill_, *border_;
  Gtk::Scale *fillOpacity_, *borderOpacity_, *borderWidth_;
  Gtk::Label *fillText_ = nullptr, *borderOpacityText_ = nullptr, *borderWidthText_ = nullptr;
  Gtk::Box *fillCard_ = nullptr, *borderOpacityCard_ = nullptr, *borderWidthCard_ = nullptr;
  std::string fillName_, borderOpacityName_, borderWidthName_;
};

}  // namespace

// ---- ConfigureChartWidget

ConfigureChartWidget::ConfigureChartWidget(const CellElement& cell, Tsid documentId, TemplateFormatBloc& editor,
                                           ConfigureChartOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), editor_(editor), options_(std::move(options)) {
  const bool pt = options_.portuguese;
  bloc_ = ChartConfigurationBloc::create(cell, options_.dataViews);
  set_border_width(16);
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(150);
  stack_.set_vexpand(true);

  auto heading = [](const std::string& text) {
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_markup("<b><big>" + Glib::Markup::escape_text(text) + "</big></b>");
    label->set_halign(Gtk::ALIGN_START);
    return label;
  };
  dataViewStep_.pack_start(*heading(chartTexts(pt).selectDataSource), Gtk::PACK_SHRINK);
  DocumentDataViewSelectorOptions selectorOptions;
  selectorOptions.documentId = documentId;
  if (const auto& bound = bloc_->state().m().dataViewDetails) selectorOptions.initialDataViewId = bound->dmDataViewId;
  selectorOptions.loadItems = options_.loadItems;
  selectorOptions.portuguese = pt;
  selectorOptions.onSelected = [this](const DMDataView& view) {
    DataViewDetails details;
    details.dmDataViewId = view.id;
    bloc_->add<chart_configuration::UpdateDataViewDetails>(details);
  };
  selector_ = std::make_unique<DocumentDataViewSelector>(std::move(selectorOptions));
  dataViewStep_.pack_start(*selector_, Gtk::PACK_EXPAND_WIDGET);
  stack_.add(dataViewStep_, "chooseDataView");

  typeStep_.pack_start(*heading(chartTexts(pt).selectChartType), Gtk::PACK_SHRINK);
  auto* grid = Gtk::manage(new Gtk::FlowBox());
  grid->set_max_children_per_line(2);
  grid->set_min_children_per_line(2);
  grid->set_selection_mode(Gtk::SELECTION_NONE);
  grid->set_homogeneous(true);
  grid->set_column_spacing(12);
  grid->set_row_spacing(12);
  const char* icons[] = {"▂▅▇", "◔", "⬡"};
  for (ChartType type : {ChartType::bar, ChartType::pie, ChartType::radar}) {
    auto* card = Gtk::manage(new Gtk::ToggleButton());
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    auto* icon = Gtk::manage(new Gtk::Label());
    icon->set_markup(std::string("<span size='xx-large'>") + icons[static_cast<int>(type)] + "</span>");
    box->pack_start(*icon, Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
    box->pack_start(*Gtk::manage(new Gtk::Label(chartTypeLabel(type, pt))), Gtk::PACK_SHRINK);
    card->add(*box);
    card->set_size_request(150, 150);
    card->set_focus_on_click(false);  // Enter after a pick presses Next
    card->signal_toggled().connect([this, card, type] {
      if (syncing_) return;
      // The card follows the model, not the press.
      syncing_ = true;
      const auto held = bloc_->state().m().cellChartMetadata->chartType;
      card->set_active(held == type);
      syncing_ = false;
      bloc_->add<chart_configuration::UpdateChartType>(type);
    });
    grid->add(*card);
    typeCards_.push_back(card);
  }
  typeStep_.pack_start(*grid, Gtk::PACK_SHRINK);
  stack_.add(typeStep_, "chooseChartType");
  stack_.add(settingsStep_, "configureChart");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  back_.set_label(chartTexts(pt).back);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_no_show_all(true);
  primary_.get_style_context()->add_class("suggested-action");
  primary_.set_can_default(true);
  buttons_.set_halign(Gtk::ALIGN_END);
  buttons_.pack_start(back_, Gtk::PACK_SHRINK);
  buttons_.pack_start(primary_, Gtk::PACK_SHRINK);
  pack_start(buttons_, Gtk::PACK_SHRINK);
  back_.signal_clicked().connect([this] { bloc_->add<chart_configuration::GoBackStep>(); });
  primary_.signal_clicked().connect([this] {
    if (!primary_.get_sensitive() || submitted_) return;
    if (bloc_->state().m().currentStep == ConfigureChartFormStep::configureChart)
      bloc_->add<chart_configuration::SubmitChartConfiguration>();
    else
      bloc_->add<chart_configuration::GoNextStep>();
  });

  subscription_ = bloc_->stream().listen([this](ChartConfigurationState s) { follow(s); });
  follow(bloc_->state());
  bloc_->add<chart_configuration::LoadChartData>();
}

ConfigureChartWidget::~ConfigureChartWidget() {
  subscription_.cancel().ignore();
  bloc_->close().ignore();
}

void ConfigureChartWidget::follow(const ChartConfigurationState& state) {
  if (!state.model) return;
  const auto& model = state.m();
  const bool pt = options_.portuguese;
  if (state.kind == ChartConfigurationStateKind::changesSubmitted) {
    if (submitted_) return;
    submitted_ = true;
    // Apply is reached only with a binding; a model without one sends nothing rather than clear the cell's.
    if (!model.dataViewDetails) return;
    editor_.add<geometry::UpdateCellChartInfo>(model.cellElement->id,
                                               persistence::JsonObject(ChartConfigurationBloc::settingsJson(model)),
                                               *model.dataViewDetails);
    if (close_) close_();
    return;
  }
  static const char* names[] = {"chooseDataView", "chooseChartType", "configureChart"};
  const auto step = static_cast<int>(model.currentStep);
  if (stack_.get_visible_child_name() != names[step]) stack_.set_visible_child(names[step]);
  syncing_ = true;
  const auto type = model.cellChartMetadata ? model.cellChartMetadata->chartType : std::nullopt;
  for (ChartType t : {ChartType::bar, ChartType::pie, ChartType::radar}) typeCard(t).set_active(type == t);
  syncing_ = false;
  if (model.currentStep == ConfigureChartFormStep::configureChart) showPanel(model);
  back_.set_visible(model.currentStep != ConfigureChartFormStep::chooseDataView);
  if (model.currentStep == ConfigureChartFormStep::configureChart) {
    primary_.set_label(chartTexts(pt).apply);
    primary_.set_sensitive(chartApplyRuleHolds(model) && !submitted_);
  } else {
    primary_.set_label(chartTexts(pt).next);
    primary_.set_sensitive(chartNextRuleHolds(model));
  }
  if (primary_.get_sensitive()) primary_.grab_default();
}

void ConfigureChartWidget::showPanel(const ChartConfigurationBlocModel& model) {
  const auto type = model.cellChartMetadata ? model.cellChartMetadata->chartType : std::nullopt;
  if (type != panelType_) {
    if (panel_) settingsStep_.remove(*panel_);
    panel_.reset();
    panelType_ = type;
    auto send = [this](CellChartMetadataPtr record) {
      bloc_->add<chart_configuration::UpdateCellChartMetadata>(std::move(record));
    };
    auto current = [this] { return bloc_->state().m().cellChartMetadata; };
    if (type == ChartType::bar) panel_ = std::make_unique<BarPanel>(options_.portuguese, options_.colorTexts, send, current);
    if (type == ChartType::pie) panel_ = std::make_unique<PiePanel>(options_.portuguese, options_.colorTexts, send, current);
    if (type == ChartType::radar) panel_ = std::make_unique<RadarPanel>(options_.portuguese, options_.colorTexts, send, current);
    if (panel_) {
      settingsStep_.pack_start(*panel_, Gtk::PACK_EXPAND_WIDGET);
      panel_->follow(model);
      panel_->show_all();
      panel_->follow(model);  // show_all showed the rows that hide by the record
      return;
    }
  }
  if (panel_) panel_->follow(model);
}

// ---- ConfigureChartDialog

ConfigureChartDialog::ConfigureChartDialog(Gtk::Window& parent, const CellElement& cell, Tsid documentId,
                                           TemplateFormatBloc& editor, ConfigureChartOptions options)
    : Gtk::Dialog("", parent, true), content_(cell, documentId, editor, std::move(options)) {
  set_default_size(560, 640);
  get_content_area()->pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  content_.onClose([this] { response(Gtk::RESPONSE_APPLY); });
  content_.show_all();
}

}  // namespace veltra::document_manager
