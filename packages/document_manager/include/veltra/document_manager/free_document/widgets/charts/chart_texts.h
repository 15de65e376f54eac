#pragma once
// The texts of a chart cell and of its configuration dialog, as the document module's localisation holds them.

#include <string>

namespace veltra::document_manager {

struct ChartTexts {
  std::string errorLoading;
  std::string chartAlreadyConfigured;
  std::string configureChart;
};

struct ChartConfigurationTexts {
  std::string barChart;
  std::string pieChart;
  std::string radarChart;
  std::string noNumericColumnsAvailable;
  std::string name;
  std::string chartTitle;
  std::string selectALabelColumn;
  std::string labelColumnXAxis;
  std::string valueColumns;
  std::string barsAppearance;
  std::string chartType;
  std::string grouped;
  std::string stacked;
  std::string barCorners;
  std::string squared;
  std::string rounded;
  std::string barWidth;
  std::string spaceBetweenBars;
  std::string showReferenceLines;
  std::string distinctByLabel;
  std::string showBarLabels;
  std::string chartOrientation;
  std::string labelAppearance;
  std::string automatic;
  std::string wrapped;
  std::string tilted;
  std::string showLegend;
  std::string selectAValueColumn;
  std::string valueColumn;
  std::string pieAppearance;
  std::string showPercentageLabels;
  std::string showValueLabels;
  std::string donutStyle;
  std::string centerRadius;
  std::string explodedSlices;
  std::string sectionSpace;
  std::string colorPalette;
  std::string atLeast3ValueColumnsAreRequiredToDrawARadarChart;
  std::string radarAppearance;
  std::string relativeAxisLabels;
  std::string showValuesOnPoints;
  std::string showFill;
  std::string fillOpacity;
  std::string showBorder;
  std::string borderOpacity;
  std::string borderWidth;
  std::string selectDataSource;
  std::string selectChartType;
  std::string back;
  std::string apply;
  std::string next;
};

ChartTexts chartTextsEn();
ChartTexts chartTextsPt();
ChartConfigurationTexts chartConfigurationTextsEn();
ChartConfigurationTexts chartConfigurationTextsPt();

}  // namespace veltra::document_manager
