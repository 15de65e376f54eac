#include "veltra/document_manager/free_document/widgets/dependent_formulas_warning.h"

#include <algorithm>
#include <utility>

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

async::Future<bool> showDependentFormulaLabelsWarning(Gtk::Widget& context, DependentFormulasWarning warning) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(360);
  scroller->set_min_content_width(380);
  // Plain text: formula texts and names are the user's, never markup.
  auto* body = Gtk::make_managed<Gtk::Label>();
  const std::string text = dependentFormulaLabelsBody(warning.message, warning.sections);
  body->set_text(text);
  // The scroller does not grow with wrapped text on its own: room for the lines, up to its maximum.
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n') + 2 + warning.message.size() / 50);
  scroller->set_min_content_height(std::min(360, lines * 20));
  body->set_line_wrap(true);
  body->set_width_chars(44);
  body->set_max_width_chars(60);
  body->set_xalign(0);
  body->set_selectable(true);
  body->get_style_context()->add_class("body-medium");
  auto css = Gtk::CssProvider::create();
  css->load_from_data("label { color: " +
                      core::cssColor(core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface()) + "; }");
  body->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  scroller->add(*body);
  scroller->show_all();

  core::ConfirmDialogOptions options;
  options.title = warning.title;
  options.cancelLabel = warning.cancelLabel;
  options.confirmLabel = warning.confirmLabel;
  options.messageWidget = scroller;
  options.isDanger = true;
  options.cancelButtonKey = kDependentsDismissKey;
  options.confirmButtonKey = kDependentsConfirmKey;
  auto shown = core::showConfirmDialog(context, std::move(options));
  auto answer = co_await shown;
  co_return answer.value_or(false);
}

async::Future<bool> showDependentFormulasWarning(Gtk::Widget& context, std::vector<DependentFormula> dependents,
                                                 FormatBlocModel model, DependentFormulasWarningServices services) {
  // The context may go while the lookups run; a realized widget is unrealized before it goes.
  if (!context.get_realized()) co_return false;
  auto alive = std::make_shared<bool>(true);
  auto watch = context.signal_unrealize().connect([alive] { *alive = false; });
  std::set<Tsid> ids;
  for (const auto& dependent : dependents) ids.insert(dependent.id);
  std::map<Tsid, DependentFormulaOwner> owners;
  try {
    auto located = dependentFormulaOwners(ids, model, services.references);
    owners = co_await located;
  } catch (...) {
    platform::logging::Logger("FreeDocumentDeleteActions")
        .warning("Error locating dependent formulas", platform::logging::errorText(std::current_exception()));
  }
  std::set<Tsid> owned;
  for (const auto& [id, owner] : owners) owned.insert(id);
  auto unreadable = unreadableDependentFormulas(dependents, std::move(owned), services.references,
                                                services.permissions);
  auto hidden = co_await unreadable;
  if (!*alive) co_return false;
  watch.disconnect();
  auto warning = dependentFormulasWarning(dependents, owners, hidden, services.texts);
  auto asked = showDependentFormulaLabelsWarning(context, std::move(warning));
  const bool answer = co_await asked;
  co_return answer;
}

}  // namespace veltra::document_manager
