#pragma once
// The chart of a chart cell: follows its state container and draws the loaded data by chart type (an empty box
// without one), moving to new values over 200 ms.

#include <gtkmm/stack.h>

#include <memory>

#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/platform/chart/chart_view.h"

namespace veltra::document_manager {

class ChartWidget : public platform::chart::ChartView {
 public:
  explicit ChartWidget(std::shared_ptr<ChartBloc> bloc, std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~ChartWidget() override;

  // What is drawn: the data and chart type it was last built from.
  const ChartDataPtr& shownData() const { return data_; }

 private:
  void follow(const ChartState& state);

  std::shared_ptr<ChartBloc> bloc_;
  platform::async::StreamSubscription subscription_;
  ChartDataPtr data_;
  std::optional<ChartType> type_;
  bool built_ = false;
};

// What a chart cell shows by its container's state: a spinner while loading, the chart, an error text, or the
// prompt to configure the chart; the states cross-fade over 200 ms.
class ChartCellView : public Gtk::Stack {
 public:
  explicit ChartCellView(std::shared_ptr<ChartBloc> bloc, std::optional<core::Locale> locale = std::nullopt);
  ~ChartCellView() override;
  ChartWidget& chart() { return *chart_; }

 private:
  void follow(const ChartState& state);

  std::shared_ptr<ChartBloc> bloc_;
  std::unique_ptr<ChartWidget> chart_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::document_manager
