#include "veltra/calendar/calendar_localizations.h"

namespace veltra::calendar {

namespace {

class CalendarLocalizationsEn final : public CalendarLocalizations {
 public:
  std::string localeName() const override { return "en"; }
  std::string calendar() const override { return "Calendar"; }
  std::string description() const override {
    return "Real-time tracking of all tasks. Weekly organisation integrating all tools.";
  }
  std::string genericError() const override { return "Unable to complete operation"; }
  std::string otherChangeKept() const override { return "Your edit was not saved: another device's change was kept."; }
  std::string errorCreatingCalendarEvent() const override { return "Error creating calendar event"; }
  std::string weekly() const override { return "Weekly"; }
  std::string monthly() const override { return "Monthly"; }
  std::string yearly() const override { return "Yearly"; }
  std::string morning() const override { return "Morning"; }
  std::string afternoon() const override { return "Afternoon"; }
  std::string events() const override { return "Events"; }
  std::string select() const override { return "Select"; }
  std::string createEvent() const override { return "Create event"; }
  std::string event() const override { return "Event"; }
  std::string title() const override { return "Title"; }
  std::string descriptionLabel() const override { return "Description"; }
  std::string color() const override { return "Color"; }
  std::string hourAndMinutes() const override { return "Hour and Minutes"; }
  std::string mandatoryField() const override { return "Mandatory field"; }
  std::string mandatoryFields() const override { return "Mandatory fields"; }
  std::string save() const override { return "Save"; }
  std::string viewOrEditSettings() const override { return "View or edit settings"; }
  std::string removeFromCalendar() const override { return "Remove from calendar"; }
  std::string deleteEvent() const override { return "Delete event"; }
  std::string deleteEventConfirmation(const std::string& name) const override {
    return "Are you sure you want to delete the event \"" + name + "\"?";
  }
  std::string cancel() const override { return "Cancel"; }
  std::string confirm() const override { return "Confirm"; }
  std::string viewNotAvailable() const override { return "Only the weekly view is available for now"; }
};

class CalendarLocalizationsPt final : public CalendarLocalizations {
 public:
  std::string localeName() const override { return "pt"; }
  std::string calendar() const override { return "Calendário"; }
  std::string description() const override {
    return "Acompanhamento em tempo real de todas as tarefas. Organização semanal com integração de todas as "
           "ferramentas.";
  }
  std::string genericError() const override { return "Não foi possível concluir a operação"; }
  std::string otherChangeKept() const override {
    return "A sua alteração não foi guardada: ficou a de outro dispositivo.";
  }
  std::string errorCreatingCalendarEvent() const override { return "Erro ao criar evento no calendário"; }
  std::string weekly() const override { return "Semanal"; }
  std::string monthly() const override { return "Mensal"; }
  std::string yearly() const override { return "Anual"; }
  std::string morning() const override { return "Manhã"; }
  std::string afternoon() const override { return "Tarde"; }
  std::string events() const override { return "Eventos"; }
  std::string select() const override { return "Selecionar"; }
  std::string createEvent() const override { return "Criar evento"; }
  std::string event() const override { return "Evento"; }
  std::string title() const override { return "Título"; }
  std::string descriptionLabel() const override { return "Descrição"; }
  std::string color() const override { return "Cor"; }
  std::string hourAndMinutes() const override { return "Hora e minutos"; }
  std::string mandatoryField() const override { return "Campo obrigatório"; }
  std::string mandatoryFields() const override { return "Campos obrigatórios"; }
  std::string save() const override { return "Guardar"; }
  std::string viewOrEditSettings() const override { return "Ver ou editar configurações"; }
  std::string removeFromCalendar() const override { return "Remover do calendário"; }
  std::string deleteEvent() const override { return "Remover evento"; }
  std::string deleteEventConfirmation(const std::string& name) const override {
    return "Tem a certeza que deseja remover o evento \"" + name + "\"?";
  }
  std::string cancel() const override { return "Cancelar"; }
  std::string confirm() const override { return "Confirmar"; }
  std::string viewNotAvailable() const override { return "Por agora só está disponível a vista semanal"; }
};

}  // namespace

std::shared_ptr<const CalendarLocalizations> lookupCalendarLocalizations(const core::Locale& locale) {
  static const auto en = std::make_shared<const CalendarLocalizationsEn>();
  static const auto pt = std::make_shared<const CalendarLocalizationsPt>();
  if (core::canonicalLanguageCode(locale.languageCode) == "pt") return pt;
  return en;
}

bool CalendarLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  auto language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const CalendarLocalizations>> CalendarLocalizationsDelegate::load(
    const core::Locale& locale) const {
  return platform::async::Future<std::shared_ptr<const CalendarLocalizations>>::value(
      lookupCalendarLocalizations(locale));
}

}  // namespace veltra::calendar
