#include "veltra/document_manager/free_document/widgets/charts/chart_widget.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kChartSettingsIcon = 0xE24B;  // insert chart, as the toolbar's "Configure chart"
constexpr std::uint32_t kChartErrorIcon = 0xE000;     // error

}  // namespace

ChartWidget::ChartWidget(std::shared_ptr<ChartBloc> bloc, std::shared_ptr<platform::ui::FrameClock> clock)
    : ChartView(std::move(clock)), bloc_(std::move(bloc)) {
  follow(bloc_->state());
  subscription_ = bloc_->stream().listen([this](ChartState s) { follow(s); });
}

ChartWidget::~ChartWidget() { subscription_.cancel().ignore(); }

void ChartWidget::follow(const ChartState& state) {
  const auto& model = state.model;
  if (!model) return;
  const auto type = model->metadata ? model->metadata->chartType : std::nullopt;
  // Only a change of the data or of the chart type redraws.
  if (built_ && model->chartData == data_ && type == type_) return;
  data_ = model->chartData;
  type_ = type;
  built_ = true;
  setFrame(chartFrameFor(data_, type_));
}

ChartCellView::ChartCellView(std::shared_ptr<ChartBloc> bloc, std::optional<core::Locale> locale) : bloc_(std::move(bloc)) {
  const auto& texts = chartTextsFor(locale);
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(200);
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->start();
  add(*spinner, "loading");
  const auto& scheme = core::mainTheme().colorScheme;
  auto* error = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  error->set_name("dm_chart_error");
  error->set_valign(Gtk::ALIGN_CENTER);
  error->pack_start(*Gtk::manage(new core::IconLabel(kChartErrorIcon, 48, scheme.error)), Gtk::PACK_SHRINK);
  error->pack_start(*Gtk::manage(new Gtk::Label(texts.errorLoading)), Gtk::PACK_SHRINK);
  add(*error, "error");
  chart_ = std::make_unique<ChartWidget>(bloc_);
  add(*chart_, "chart");
  auto* configure = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  configure->set_name("dm_chart_configure");
  configure->set_valign(Gtk::ALIGN_CENTER);
  configure->set_halign(Gtk::ALIGN_CENTER);
  configure->pack_start(*Gtk::manage(new core::IconLabel(kChartSettingsIcon, 32)), Gtk::PACK_SHRINK);
  configure->pack_start(*Gtk::manage(new Gtk::Label(texts.configureChart)), Gtk::PACK_SHRINK);
  add(*configure, "configure");
  add(*Gtk::manage(new Gtk::Label("")), "nothing");
  show_all_children();
  follow(bloc_->state());
  subscription_ = bloc_->stream().listen([this](ChartState s) { follow(s); });
}

ChartCellView::~ChartCellView() { subscription_.cancel().ignore(); }

void ChartCellView::follow(const ChartState& state) {
  switch (state.kind) {
    case ChartStateKind::loading: set_visible_child("loading"); break;
    case ChartStateKind::loaded: set_visible_child("chart"); break;
    case ChartStateKind::error: set_visible_child("error"); break;
    case ChartStateKind::withoutConfiguration: set_visible_child("configure"); break;
    default: set_visible_child("nothing"); break;
  }
}

}  // namespace veltra::document_manager
