#include "veltra/tags/tags_service.h"

namespace veltra::tags {

namespace {

class TagsLocalizationsEn final : public TagsLocalizations {
 public:
  std::string localeName() const override { return "en"; }
  std::string tags() const override { return "Tags"; }
  std::string tagNameCannotBeEmpty() const override { return "Tag name cannot be empty"; }
  std::string tagNameTooLong() const override { return "Tag name must be at most 30 characters"; }
  std::string tagsHierarchy() const override { return "Tags hierarchy"; }
  std::string genericError() const override { return "Unable to complete operation"; }
  std::string manageTags() const override { return "Manage tags"; }
  std::string createTag() const override { return "Create tag"; }
  std::string createTagAssistant() const override {
    return "To create tags you just need to click the create tag button and fill in the form then you can manage and "
           "add more tags";
  }
  std::string noTagsCreatedYet() const override { return "No tags created yet"; }
  std::string noResults() const override { return "No results"; }
  std::string noResultsDescription() const override {
    return "We didn't find anything matching your search. Please try again with different terms";
  }
  std::string name() const override { return "Name"; }
  std::string mandatoryField() const override { return "Mandatory field"; }
  std::string duplicatedTagName() const override {
    return "The tag name you chose already exists. Enter another name.";
  }
  std::string create() const override { return "Create"; }
  std::string cancel() const override { return "Cancel"; }
  std::string save() const override { return "Save"; }
  std::string editTag() const override { return "Edit tag"; }
  std::string deleteLabel() const override { return "Delete"; }
  std::string deleteTag() const override { return "Delete tag"; }
  std::string deleteTagConfirmation() const override { return "Are you sure you want to delete the tag?"; }
  std::string selectColor() const override { return "Select a color"; }
  std::string search() const override { return "Search"; }
};

class TagsLocalizationsPt final : public TagsLocalizations {
 public:
  std::string localeName() const override { return "pt"; }
  std::string tags() const override { return "Etiquetas"; }
  std::string tagNameCannotBeEmpty() const override { return "O nome da etiqueta não pode estar vazio"; }
  std::string tagNameTooLong() const override { return "O nome da etiqueta deve ter no máximo 30 caracteres"; }
  std::string tagsHierarchy() const override { return "Hierarquia de etiquetas"; }
  std::string genericError() const override { return "Não foi possível concluir a operação"; }
  std::string manageTags() const override { return "Gerir etiquetas"; }
  std::string createTag() const override { return "Criar etiqueta"; }
  std::string createTagAssistant() const override {
    return "Para criar etiquetas apenas necessita de carregar no botão de criar etiqueta e preencher o formulário em "
           "seguida pode gerir e adicionar mais etiquetas";
  }
  std::string noTagsCreatedYet() const override { return "Ainda não existem etiquetas criadas"; }
  std::string noResults() const override { return "Sem resultados"; }
  std::string noResultsDescription() const override {
    return "Não encontrámos nada que corresponda à sua pesquisa. Por favor, tente novamente com termos diferentes";
  }
  std::string name() const override { return "Nome"; }
  std::string mandatoryField() const override { return "Campo obrigatório"; }
  std::string duplicatedTagName() const override {
    return "O nome da etiqueta que escolheu já existe. Insira outro nome.";
  }
  std::string create() const override { return "Criar"; }
  std::string cancel() const override { return "Cancelar"; }
  std::string save() const override { return "Guardar"; }
  std::string editTag() const override { return "Editar etiqueta"; }
  std::string deleteLabel() const override { return "Eliminar"; }
  std::string deleteTag() const override { return "Eliminar etiqueta"; }
  std::string deleteTagConfirmation() const override { return "Tem a certeza que pretende eliminar a etiqueta?"; }
  std::string selectColor() const override { return "Selecione uma cor"; }
  std::string search() const override { return "Pesquisar"; }
};

}  // namespace

std::shared_ptr<const TagsLocalizations> lookupTagsLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const TagsLocalizationsEn>();
  static const auto portuguese = std::make_shared<const TagsLocalizationsPt>();
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw core::UnsupportedLocaleError("TagsLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) + "\"");
}

bool TagsLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

Future<std::shared_ptr<const TagsLocalizations>> TagsLocalizationsDelegate::load(const core::Locale& locale) const {
  using Result = Future<std::shared_ptr<const TagsLocalizations>>;
  try {
    return Result::value(lookupTagsLocalizations(locale));
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

}  // namespace veltra::tags
