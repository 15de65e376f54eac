#include "veltra/document_manager/free_document/widgets/toolbar/edit_types.h"

#include <cstdint>
#include <stdexcept>

namespace veltra::document_manager {

namespace {

struct EditTypeEntry {
  std::uint32_t glyph;
  const char* english;
  const char* portuguese;
};

constexpr std::uint32_t kNoticeGlyph = 0xF083;

EditTypeEntry editTypeEntry(EditTypes type) {
  switch (type) {
    case EditTypes::dataViewName: return {0xF20E, "Name", "Nome"};
    case EditTypes::column: return {0xE8EC, "Column", "Coluna"};
    case EditTypes::edit: return {0xE8B8, "Edit Settings", "Editar Definições"};
    case EditTypes::editReference: return {0xF88D, "Edit Object", "Editar Objeto"};
    case EditTypes::remove: return {0xE92E, "Remove", "Remover"};
    case EditTypes::addValue: return {0xE145, "Add value", "Adicionar valor"};
    case EditTypes::group: return {0xF359, "Group values", "Agrupar valores"};
    case EditTypes::ungroup: return {0xF609, "Ungroup values", "Desagrupar valores"};
    case EditTypes::filters: return {0xEF4F, "Filters", "Filtros"};
    case EditTypes::selectAllElements: return {0xE162, "Select all Cells", "Selecionar todas as células"};
    case EditTypes::selectAllMultivaluesForIndex:
      return {0xF74D, "Select related values", "Selecionar valores relacionados"};
    case EditTypes::duplicateDataRow: return {0xE14D, "Duplicate", "Duplicar"};
    case EditTypes::addOneMultivalueForEachColumn:
      return {0xE146, "Add related values", "Adicionar valores relacionados"};
    case EditTypes::chooseRecord: return {0xE0EE, "Choose", "Escolher"};
    case EditTypes::formulaCell: return {0xF866, "Formula", "Fórmula"};
    case EditTypes::staticReferenceName: return {0xE893, "Text", "Texto"};
    case EditTypes::contentType: return {0xE242, "Content type", "Tipo de conteúdo"};
    case EditTypes::conditionalFormatting: return {0xE243, "Conditional formatting", "Formatação condicional"};
    case EditTypes::configureChart: return {0xE24B, "Configure chart", "Configurar gráfico"};
    case EditTypes::columnDeleted:
      return {kNoticeGlyph, "The column has been deleted from the data source", "A coluna foi eliminada da fonte de dados"};
    case EditTypes::tableDeleted:
      return {kNoticeGlyph, "The table has been deleted from the data model.", "A tabela foi eliminada do modelo de dados."};
    case EditTypes::relationDeletedTableMessage:
      return {kNoticeGlyph, "This table is affected by a broken or missing relation.",
              "Esta tabela não está disponível devido a uma relação quebrada ou em falta."};
    case EditTypes::relationDeletedColumnMessage:
      return {kNoticeGlyph, "This column is invalid due to a broken or missing relation.",
              "Esta coluna não está disponível devido a uma relação quebrada ou em falta."};
  }
  throw std::invalid_argument("unknown edit type");
}

}  // namespace

bool isEditTypeNotice(EditTypes type) {
  switch (type) {
    case EditTypes::columnDeleted:
    case EditTypes::tableDeleted:
    case EditTypes::relationDeletedTableMessage:
    case EditTypes::relationDeletedColumnMessage: return true;
    default: return false;
  }
}

core::IconData editTypeIcon(EditTypes type) {
  return core::IconData{editTypeEntry(type).glyph,
                        isEditTypeNotice(type) ? kRoundedSymbolsFont : core::kOutlinedSymbolsFont, std::nullopt};
}

std::string editTypeTooltip(EditTypes type, bool portuguese) {
  auto entry = editTypeEntry(type);
  return portuguese ? entry.portuguese : entry.english;
}

}  // namespace veltra::document_manager
