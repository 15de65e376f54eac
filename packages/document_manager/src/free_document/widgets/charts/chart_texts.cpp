#include "veltra/document_manager/free_document/widgets/charts/chart_texts.h"

namespace veltra::document_manager {

ChartTexts chartTextsEn() { return {"Error loading", "Chart already configured", "Configure chart"}; }

ChartTexts chartTextsPt() { return {"Erro ao carregar", "Gráfico já configurado", "Configurar gráfico"}; }

ChartConfigurationTexts chartConfigurationTextsEn() {
  ChartConfigurationTexts t;
  t.barChart = "Bar chart";
  t.pieChart = "Pie chart";
  t.radarChart = "Radar chart";
  t.noNumericColumnsAvailable = "No numeric columns available";
  t.name = "Name";
  t.chartTitle = "Chart title";
  t.selectALabelColumn = "Select a label column";
  t.labelColumnXAxis = "Label Column (X-axis)";
  t.valueColumns = "Value Columns";
  t.barsAppearance = "Bars Appearance";
  t.chartType = "Chart Type";
  t.grouped = "Grouped";
  t.stacked = "Stacked";
  t.barCorners = "Bar Corners";
  t.squared = "Squared";
  t.rounded = "Rounded";
  t.barWidth = "Bar Width";
  t.spaceBetweenBars = "Space Between Bars";
  t.showReferenceLines = "Show Reference Lines";
  t.distinctByLabel = "Distinct by Label";
  t.showBarLabels = "Show Bar Labels";
  t.chartOrientation = "Chart Orientation";
  t.labelAppearance = "Label Appearance";
  t.automatic = "Auto";
  t.wrapped = "Wrapped";
  t.tilted = "Tilted";
  t.showLegend = "Show Legend";
  t.selectAValueColumn = "Select a value column";
  t.valueColumn = "Value Column";
  t.pieAppearance = "Pie Appearance";
  t.showPercentageLabels = "Show Percentage Labels";
  t.showValueLabels = "Show Value Labels";
  t.donutStyle = "Donut Style";
  t.centerRadius = "Center Radius";
  t.explodedSlices = "Exploded Slices";
  t.sectionSpace = "Section Space";
  t.colorPalette = "Color Palette";
  t.atLeast3ValueColumnsAreRequiredToDrawARadarChart = "At least 3 value columns are required to draw a radar chart";
  t.radarAppearance = "Radar Appearance";
  t.relativeAxisLabels = "Relative Axis Labels";
  t.showValuesOnPoints = "Show Values on Points";
  t.showFill = "Show Fill";
  t.fillOpacity = "Fill Opacity";
  t.showBorder = "Show Border";
  t.borderOpacity = "Border Opacity";
  t.borderWidth = "Border Width";
  t.selectDataSource = "Select data source";
  t.selectChartType = "Select chart type";
  t.back = "Back";
  t.apply = "Apply";
  t.next = "Next";
  return t;
}

ChartConfigurationTexts chartConfigurationTextsPt() {
  ChartConfigurationTexts t;
  t.barChart = "Gráfico de barras";
  t.pieChart = "Gráfico circular";
  t.radarChart = "Gráfico de radar";
  t.noNumericColumnsAvailable = "Sem colunas numéricas disponíveis";
  t.name = "Nome";
  t.chartTitle = "Título do gráfico";
  t.selectALabelColumn = "Selecionar coluna de rótulos";
  t.labelColumnXAxis = "Coluna de rótulos (Eixo X)";
  t.valueColumns = "Colunas de valores";
  t.barsAppearance = "Aparência das Barras";
  t.chartType = "Tipo de Gráfico";
  t.grouped = "Agrupado";
  t.stacked = "Empilhado";
  t.barCorners = "Cantos da Barra";
  t.squared = "Quadrado";
  t.rounded = "Arredondado";
  t.barWidth = "Largura da Barra";
  t.spaceBetweenBars = "Espaço Entre Barras";
  t.showReferenceLines = "Mostrar Linhas de Referência";
  t.distinctByLabel = "Agrupar por Rótulo";
  t.showBarLabels = "Mostrar Rótulos das Barras";
  t.chartOrientation = "Orientação do Gráfico";
  t.labelAppearance = "Aparência dos Rótulos";
  t.automatic = "Automático";
  t.wrapped = "Quebrado";
  t.tilted = "Inclinado";
  t.showLegend = "Mostrar Legenda";
  t.selectAValueColumn = "Selecionar coluna de valor";
  t.valueColumn = "Coluna de valor";
  t.pieAppearance = "Aparência do Gráfico";
  t.showPercentageLabels = "Mostrar Percentagens";
  t.showValueLabels = "Mostrar Valores";
  t.donutStyle = "Estilo Donut";
  t.centerRadius = "Raio Central";
  t.explodedSlices = "Fatias Separadas";
  t.sectionSpace = "Espaço Entre Secções";
  t.colorPalette = "Paleta de Cores";
  t.atLeast3ValueColumnsAreRequiredToDrawARadarChart = "São necessárias pelo menos 3 colunas de valores para desenhar um gráfico de radar";
  t.radarAppearance = "Aparência do Radar";
  t.relativeAxisLabels = "Rótulos Relativos nos Eixos";
  t.showValuesOnPoints = "Mostrar Valores nos Pontos";
  t.showFill = "Mostrar Preenchimento";
  t.fillOpacity = "Opacidade do Preenchimento";
  t.showBorder = "Mostrar limite";
  t.borderOpacity = "Opacidade do limite";
  t.borderWidth = "Espessura do limite";
  t.selectDataSource = "Selecionar fonte de dados";
  t.selectChartType = "Selecionar tipo de gráfico";
  t.back = "Voltar";
  t.apply = "Aplicar";
  t.next = "Seguinte";
  return t;
}

}  // namespace veltra::document_manager
