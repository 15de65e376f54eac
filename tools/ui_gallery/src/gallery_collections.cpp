#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gallery_sections.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/value_filters.h"

namespace veltra::ui_gallery {
namespace {

using namespace veltra::core;


// A picture of a pitch in two greens, for previews and banners.
platform::ui::SvgPicture pitchPicture(int width, int height) {
  std::string w = std::to_string(width), h = std::to_string(height);
  return platform::ui::SvgPicture::fromData(
      "<svg xmlns='http://www.w3.org/2000/svg' width='" + w + "' height='" + h + "' viewBox='0 0 120 80'>"
      "<rect width='120' height='80' fill='#2E7D4F'/><rect x='0' y='0' width='20' height='80' fill='#348A58'/>"
      "<rect x='40' y='0' width='20' height='80' fill='#348A58'/><rect x='80' y='0' width='20' height='80' fill='#348A58'/>"
      "<rect x='6' y='6' width='108' height='68' fill='none' stroke='#FFFFFF' stroke-width='1.5'/>"
      "<line x1='60' y1='6' x2='60' y2='74' stroke='#FFFFFF' stroke-width='1.5'/>"
      "<circle cx='60' cy='40' r='10' fill='none' stroke='#FFFFFF' stroke-width='1.5'/></svg>");
}

Gtk::Widget* listsSection() {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* status = galleryCaption("Choose videos; drag the cuts to reorder them");
  auto chosen = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"v2"});
  auto* list = Gtk::manage(new SelectableList<std::string>(
      {"Name", "Imported", "Length"}, {"v1", "v2", "v3"}, *chosen, {nullptr, nullptr, nullptr},
      {{"Training 12 March", "12/03/2026", "1:12:40"}, {"Match against Porto", "15/03/2026", "1:48:02"},
       {"Set pieces", "18/03/2026", "0:24:11"}},
      true, [status](const std::string& item, bool selected) {
        status->set_text(item + (selected ? " chosen" : " no longer chosen"));
      }));
  list->set_size_request(640, -1);
  list->set_halign(Gtk::ALIGN_START);
  column->pack_start(*list, false, false);

  auto cuts = std::make_shared<std::vector<std::string>>(
      std::vector<std::string>{"Kick-off", "Corner, 12'", "Goal, 34'", "Penalty, 71'"});
  auto* reorderable = Gtk::manage(new CachedReorderableListView<std::string>(
      cuts,
      [](const std::string* cut, int index) -> Gtk::Widget* {
        auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        tile->get_style_context()->add_class("key-chip");
        tile->set_margin_end(8);
        tile->pack_start(*Gtk::manage(new IconLabel(icons::dragIndicator, 18)), false, false);
        tile->pack_start(*Gtk::manage(new Gtk::Label(std::to_string(index + 1) + ". " + (cut ? *cut : ""))), false, false);
        return tile;
      },
      [status](int from, int to) { status->set_text("Cut moved from " + std::to_string(from) + " to " + std::to_string(to)); },
      4, Gtk::ORIENTATION_HORIZONTAL));
  column->pack_start(*reorderable, false, false);
  column->pack_start(*status, false, false);
  return column;
}

Gtk::Widget* filtersSection(const std::shared_ptr<const LoadedLocalizations>& texts) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* chips = galleryRow(12);
  chips->pack_start(*Gtk::manage(new OneValueFilter<std::string>("Sort by", {"name", "date"}, {"Name", "Import date"},
                                                                 std::string("name"), false, {})),
                    false, false);
  chips->pack_start(*Gtk::manage(new OneValueFilter<std::string>(
                        "Type", {"video", "image", "document"}, {"Video", "Image", "Document"}, std::string("video"), true,
                        {}, outlinedIcon(icons::filter))),
                    false, false);
  chips->pack_start(*Gtk::manage(new OneValueFilter<std::string>("Location", {"local", "cloud"},
                                                                 {"On this device", "In the cloud"}, std::nullopt, true, {})),
                    false, false);
  MoreThanOneValueFilterView::Options tagOptions;
  tagOptions.showSearch = true;
  tagOptions.showCheckmark = true;
  tagOptions.alwaysShowArrow = true;
  chips->pack_start(*Gtk::manage(new MoreThanOneValueFilter<int>(
                        "Tags", {1, 2, 3, 4}, {"Ação ofensiva", "Defesa", "Transição", "Bola parada"}, {1, 3},
                        [](const std::vector<int>&) {}, tagOptions, texts)),
                    false, false);
  MoreThanOneValueFilterView::Options peopleOptions;
  peopleOptions.leadingBuilder = [](int) { return Gtk::manage(new IconLabel(0xE7FD, 20)); };
  chips->pack_start(*Gtk::manage(new MoreThanOneValueFilter<std::string>(
                        "People", {"ana", "rui"}, {"Ana Costa", "Rui Lopes"}, {}, [](const std::vector<std::string>&) {},
                        peopleOptions, texts)),
                    false, false);
  column->pack_start(*chips, false, false);
  column->pack_start(*galleryCaption("Sort by (not clearable), Type (clearable, chosen), Location, Tags (two chosen), People"),
                     false, false);
  return column;
}

Gtk::Widget* smallViewsSection(const std::shared_ptr<const LoadedLocalizations>& texts) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  auto search = std::make_shared<TextController>();
  auto* add = Gtk::manage(new Gtk::Button());
  add->get_style_context()->add_class("icon-button");
  add->get_style_context()->add_class("tonal");
  add->add(*Gtk::manage(new IconLabel(icons::add, 24)));
  auto* bar = Gtk::manage(new SharedTopBar("Manage tags", Gtk::manage(new SearchBarWidget(search, *texts, 500.0)), {add}));
  column->pack_start(*bar, false, false);

  auto* create = Gtk::manage(new PrimaryButton("Create tag", [] {}));
  column->pack_start(*Gtk::manage(new AssistantWidget(pitchPicture(180, 120), create, "Create tag",
                                                      "Tags mark the moments of a match: create the first one to "
                                                      "start annotating your videos.")),
                     false, false);

  auto* cards = galleryRow(16);
  auto* placeholder = Gtk::manage(new ArtifactPlaceholderWidget(outlinedIcon(0xE02C), "No video chosen"));
  placeholder->set_size_request(230, 150);
  cards->pack_start(*placeholder, false, false);
  auto when = std::chrono::sys_days{std::chrono::year{2026} / 3 / 15} + std::chrono::hours{18};
  cards->pack_start(*Gtk::manage(new SelectableItemBuilder("Match against Porto", DateTime(when), true,
                                                           Gtk::manage(new ColoredSvg(pitchPicture(230, 160), Color(0))))),
                    false, false);
  cards->pack_start(*Gtk::manage(new SelectableItemBuilder("Set pieces", std::nullopt, false,
                                                           Gtk::manage(new ColoredSvg(pitchPicture(230, 160), Color(0))))),
                    false, false);
  cards->pack_start(*Gtk::manage(new ArtifactPreviewWidget(
                        Gtk::manage(new ColoredSvg(pitchPicture(160, 100), Color(0))),
                        {{"Name", "Match against Porto"}, {"Imported", "15 de março 2026"}})),
                    false, false);
  column->pack_start(*cards, false, false);

  auto* warning = Gtk::manage(new RoundedCornerCard(
      "Deleted table", "The table in the relation was deleted, it is currently unavailable.", 0, 12, 12));
  warning->set_size_request(480, -1);
  warning->set_hexpand(false);
  warning->set_halign(Gtk::ALIGN_START);
  column->pack_start(*warning, false, false);

  auto* badges = galleryRow(24);
  badges->pack_start(*Gtk::manage(new FormFieldTitle("Define a project name *", 1)), false, false);
  badges->pack_start(*Gtk::manage(new FormFieldTitle("Upload videos", 2)), false, false);
  auto* big = CircularBadge::count(1234);
  big->set_valign(Gtk::ALIGN_CENTER);
  badges->pack_start(*big, false, false);
  auto* cursor = Gtk::manage(new MouseRegionCustomCursor(Gtk::manage(new Gtk::Label("Move me (four-way cursor)"))));
  badges->pack_start(*cursor, false, false);
  column->pack_start(*badges, false, false);

  auto* options = galleryRow(16);
  // The owner answers a tap by passing the new group value back to both cards.
  auto optionCards = std::make_shared<std::vector<OneOption<std::string>*>>();
  auto choose = [optionCards](const std::string& v) {
    for (auto* card : *optionCards) card->setGroupValue(v);
  };
  for (const auto& [value, text] : std::vector<std::pair<std::string, std::string>>{{"list", "List"}, {"single", "Single entry"}}) {
    auto* card = Gtk::manage(new OneOption<std::string>(240, [choose, value] { choose(value); }, value, "list", text));
    optionCards->push_back(card);
    options->pack_start(*card, false, false);
  }
  auto* radios = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  Gtk::RadioButton::Group group;
  radios->pack_start(*Gtk::manage(new RadioWithLabel<std::string>(group, "top", "Top")), false, false);
  radios->pack_start(*Gtk::manage(new RadioWithLabel<std::string>(group, "side", "Side")), false, false);
  options->pack_start(*radios, false, false);
  auto* preview = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  preview->set_size_request(200, 150);
  for (int i = 0; i < 3; ++i) preview->pack_start(*Gtk::manage(new CustomContainer()), true, true);
  options->pack_start(*preview, false, false);
  column->pack_start(*options, false, false);

  auto* fading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  for (const char* name : {"Ana Costa", "Rui Lopes", "Marta Silva", "João Pinto", "Inês Ramos"}) {
    auto* label = Gtk::manage(new Gtk::Label(name));
    label->set_halign(Gtk::ALIGN_START);
    fading->pack_start(*label, false, false);
  }
  auto* mask = Gtk::manage(new FadingEdgeMask({true, true}, 24, fading));
  mask->set_halign(Gtk::ALIGN_START);
  auto* shadows = galleryRow(24);
  shadows->pack_start(*mask, false, false);
  for (auto type : {ShadowType::cellShadow, ShadowType::floatMenuShadow}) {
    auto* cell = Gtk::manage(new Gtk::Label(type == ShadowType::cellShadow ? "Cell shadow" : "Menu shadow"));
    cell->get_style_context()->add_class("shadow-sample");
    cell->set_size_request(140, 60);
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("* { background-color: #FFFFFF; border-radius: 4px; box-shadow: " +
                             cssBoxShadow(boxShadow(type)) + "; }");
    cell->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    cell->set_valign(Gtk::ALIGN_CENTER);
    shadows->pack_start(*cell, false, false);
  }
  auto* tile = Gtk::manage(new Gtk::Label("Asset not on this device"));
  tile->set_size_request(200, 60);
  shadows->pack_start(*Gtk::manage(new HorizontalContextMenu(
                          tile,
                          [] {
                            auto* name = Gtk::manage(new Gtk::Label("Match against Porto"));
                            auto* download = Gtk::manage(new Gtk::Button());
                            download->get_style_context()->add_class("icon-button");
                            download->set_size_request(40, 40);
                            download->add(*Gtk::manage(new IconLabel(0xF090, 24)));
                            return std::vector<Gtk::Widget*>{name, download};
                          },
                          {220, 44}, 9, true)),
                      false, false);
  column->pack_start(*shadows, false, false);
  column->pack_start(*galleryCaption("Fading edges, cell and menu shadows, a tile whose click offers a download"), false, false);
  return column;
}

}  // namespace

Gtk::Label* galleryCaption(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->get_style_context()->add_class("body-small");
  label->get_style_context()->add_class("muted");
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

Gtk::Box* galleryRow(int spacing) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing));
  box->set_halign(Gtk::ALIGN_START);
  return box;
}

void addCollectionSections(GallerySectionContext& context) {
  context.section("Lists", *listsSection());
  context.section("Filters", *filtersSection(context.texts));
  context.section("Small views", *smallViewsSection(context.texts));
}

}  // namespace veltra::ui_gallery
