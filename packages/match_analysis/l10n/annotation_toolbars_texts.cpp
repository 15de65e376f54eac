#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis {

const MatchAnalysisLocalizations::AnnotationToolbarsTexts& MatchAnalysisLocalizations::annotationToolbarsEnglish() {
  static const AnnotationToolbarsTexts texts{
      // Tools.
      "Select", "Free hand", "Polygon", "Text", "Arrow", "Circle", "Quadrilateral", "Triangle", "Ring",
      "Field of view", "Connector", "Light beam", "Player ID", "Auto tracking", "Pause",
      // Controls row and configurations toolbar.
      "Play", "Configure Chroma Key", "Cuts Library", "Select an annotation to start editing.",
      // Selection bar.
      "Rename selected element", "Group selected annotations", "Disassociate group from annotations",
      "Associate annotations to an existing group", "Remove selected elements", "1 element selected",
      " elements selected",
      // Group search.
      "Search", "Create ", "Move to:", "No results", "No results found for your search", "Annotation group",
      "There are no annotation groups yet",
      // Cut summary.
      "Cut ", " video \u00b7 ", " frozen", "Exit group"};
  return texts;
}

const MatchAnalysisLocalizations::AnnotationToolbarsTexts& MatchAnalysisLocalizations::annotationToolbarsPortuguese() {
  static const AnnotationToolbarsTexts texts{
      "Selecionar", "Desenho livre", "Pol\u00edgono", "Texto", "Seta", "C\u00edrculo", "Quadril\u00e1tero",
      "Tri\u00e2ngulo", "Anel", "Campo de vis\u00e3o", "Conector", "Feixe de luz", "ID do jogador",
      "Tracking autom\u00e1tico", "Pausa",
      "Reproduzir", "Configurar Chroma Key", "Biblioteca de Cortes",
      "Selecione uma anota\u00e7\u00e3o para come\u00e7ar a editar.",
      "Renomear o elemento selecionado", "Agrupar as anota\u00e7\u00f5es selecionadas",
      "Desassociar grupo das anota\u00e7\u00f5es", "Associar anota\u00e7\u00f5es a um grupo existente",
      "Remover os elementos selecionados", "1 elemento selecionado", " elementos selecionados",
      "Pesquisa", "Criar ", "Mover para:", "Sem resultados",
      "N\u00e3o foram encontrados resultados para a sua pesquisa", "Grupo de anota\u00e7\u00f5es",
      "Ainda n\u00e3o existe nenhum grupo de anota\u00e7\u00f5es",
      "Corte ", " v\u00eddeo \u00b7 ", " congelado", "Sair do grupo"};
  return texts;
}

}  // namespace veltra::match_analysis
