#include "annotate_video_cut/game/mixins/overlay_annotation_menu_view.h"

#include <gtkmm/box.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/separator.h>
#include <glibmm/main.h>
#include <gtkmm/textview.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/dimensions.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/scene/scene_view.h"

namespace veltra::match_analysis::game {

namespace {

// An overlay child placed by its margins at the top left of the view.
void place(Gtk::Widget& w, const std::optional<OverlayPlacement>& p) {
  if (!p) return;
  w.set_margin_start(static_cast<int>(std::lround(std::max(0.0, p->position.x))));
  w.set_margin_top(static_cast<int>(std::lround(std::max(0.0, p->position.y))));
  w.set_opacity(p->visible ? 1.0 : 0.0);
}

// The menu's look, in the editor's (alternative) theme: one provider for the box, its buttons and its dividers.
Glib::RefPtr<Gtk::CssProvider> menuStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    const auto& c = core::altTheme().colorScheme;
    const std::string line = core::cssColor(c.outlineVariant);
    auto made = Gtk::CssProvider::create();
    made->load_from_data(
        "box.annotation-menu { background-color: " + core::cssColor(c.surfaceContainer) + "; border: 1px solid " + line +
        "; border-radius: " + std::to_string(static_cast<int>(core::radius.xs)) + "px; }"
        "button { border-radius: 0; border: none; box-shadow: none; background-image: none; }"
        "button:disabled { opacity: 0.38; }"
        "separator { background-color: " + line + "; min-width: 1px; margin: " +
        std::to_string(static_cast<int>(core::gap.xs)) + "px 0; }");
    return made;
  }();
  return provider;
}

void styleMenuPart(Gtk::Widget& w) {
  w.get_style_context()->add_provider(menuStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

class AnnotationContextualMenu : public Gtk::Box {
 public:
  explicit AnnotationContextualMenu(AnalysisGame& game) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), game_(game) {
    set_halign(Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_START);
    get_style_context()->add_class("annotation-menu");
    styleMenuPart(*this);
    const std::uint32_t glyphs[] = {0xE5CA, 0xE14D, 0xE92E};  // check, content copy, delete
    const char* names[] = {"done", "copy", "delete"};
    const core::Color ink = core::altTheme().colorScheme.onSurface;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
        styleMenuPart(*divider);
        pack_start(*divider, false, false);
      }
      auto* b = Gtk::make_managed<Gtk::Button>();
      b->set_name(names[i]);
      b->set_relief(Gtk::RELIEF_NONE);
      styleMenuPart(*b);
      b->add(*Gtk::make_managed<core::IconLabel>(glyphs[i], 24, ink));
      b->set_sensitive(game.hasMenuAction(i));
      connectHandler(b->signal_clicked(), [this, i] { game_.pressMenuAction(i); });
      pack_start(*b, false, false);
      buttons_.push_back(b);
    }
    show_all();
  }
  void refresh() {
    for (int i = 0; i < 3; ++i) buttons_[i]->set_sensitive(game_.hasMenuAction(i));
  }

 private:
  AnalysisGame& game_;
  std::vector<Gtk::Button*> buttons_;
};

// The field's alignment from the annotation's (left, right, center, justify, start, end).
Gtk::Justification textFieldJustification(int textAlign) {
  switch (textAlign) {
    case 0: case 4: return Gtk::JUSTIFY_LEFT;
    case 1: case 5: return Gtk::JUSTIFY_RIGHT;
    case 3: return Gtk::JUSTIFY_FILL;
    default: return Gtk::JUSTIFY_CENTER;
  }
}

class OverlayTextField : public Gtk::TextView {
 public:
  explicit OverlayTextField(AnalysisGame& game) : game_(game) {
    set_name("annotation_text_field");
    set_halign(Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_START);
    set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab leaves the field for the menu's buttons instead of typing a tab.
    set_accepts_tab(false);
    set_left_margin(0);
    set_right_margin(0);
    set_top_margin(0);
    set_bottom_margin(0);
    apply();
    connectHandler(get_buffer()->signal_changed(), [this] {
      if (!applying_) game_.textChanged(get_buffer()->get_text());
    });
    connectHandler(signal_key_press_event(),
        [this](GdkEventKey* e) {
          if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) {
            game_.textSubmitted(get_buffer()->get_text());
            return true;
          }
          return false;
        },
        false);
    show();
  }

  // The settings of the latest showTextField: text, width, alignment and look.
  void apply() {
    auto& s = game_.textFieldSettings();
    // The view cannot be scaled: the field takes the drawn text's size in view pixels instead.
    double width = s ? s->size.x * s->scale.x + 2 : 200;
    set_size_request(static_cast<int>(width), -1);
    set_justification(s ? textFieldJustification(s->textAlign) : Gtk::JUSTIFY_CENTER);
    // Over an annotation the field shows only the caret and the selection: the annotation keeps drawing its text
    // as it changes. A new text is typed in white, in the large title style.
    const auto& title = core::altTheme().textTheme.titleLarge;
    std::string css = "textview, textview text { background-color: transparent; background-image: none; border: none;"
                      " padding: 0; caret-color: white; color: " +
                      std::string(s ? "transparent" : "white") + "; }";
    if (!s) {
      css += "textview { font-size: " + std::to_string(static_cast<int>(title.fontSize)) +
             "px; font-weight: " + std::to_string(title.fontWeight) + "; }";
    }
    if (style_) get_style_context()->remove_provider(style_);
    style_ = Gtk::CssProvider::create();
    style_->load_from_data(css);
    get_style_context()->add_provider(style_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    applying_ = true;
    get_buffer()->set_text(s ? s->text : "");
    applying_ = false;
    unset_font();
    if (s) {
      if (s->fontSize > 0) {
        Pango::FontDescription font(s->fontFamily.empty() ? "Sans" : s->fontFamily);
        font.set_absolute_size(s->fontSize * s->scale.y * PANGO_SCALE);
        override_font(font);
      }
    }
  }

 private:
  AnalysisGame& game_;
  Glib::RefPtr<Gtk::CssProvider> style_;
  bool applying_ = false;
};

}  // namespace

void attachAnnotationOverlays(platform::scene::SceneView& view, AnalysisGame& game) {
  view.registerOverlay(AnalysisGame::kMenuOverlay, [](platform::scene::Game& g) -> Gtk::Widget* {
    auto& game = static_cast<AnalysisGame&>(g);
    auto* menu = new AnnotationContextualMenu(game);
    place(*menu, game.menuPlacement());
    return menu;
  });
  view.registerOverlay(AnalysisGame::kTextFieldOverlay, [](platform::scene::Game& g) -> Gtk::Widget* {
    auto& game = static_cast<AnalysisGame&>(g);
    auto* field = new OverlayTextField(game);
    place(*field, game.textFieldPlacement());
    field->grab_focus();
    return field;
  });
  auto* v = &view;
  game.measureOverlay = [v](const std::string& name) -> std::optional<platform::scene::Vec2> {
    auto* w = v->overlayWidget(name);
    if (!w) return std::nullopt;
    // Its laid-out size; before the first layout, the size it asks for.
    if (w->get_allocated_width() > 1 && w->get_allocated_height() > 1) {
      return platform::scene::Vec2{static_cast<double>(w->get_allocated_width()),
                                   static_cast<double>(w->get_allocated_height())};
    }
    int minW = 0, natW = 0, minH = 0, natH = 0;
    w->get_preferred_width(minW, natW);
    w->get_preferred_height_for_width(natW, minH, natH);
    if (natW <= 0 || natH <= 0) return std::nullopt;
    return platform::scene::Vec2{static_cast<double>(natW), static_cast<double>(natH)};
  };
  auto* g = &game;
  game.onTextFieldRenewed = [v] {
    if (auto* field = dynamic_cast<OverlayTextField*>(v->overlayWidget(AnalysisGame::kTextFieldOverlay))) {
      field->apply();
    }
  };
  game.onPlacementChanged = [v, g] {
    if (auto* menu = dynamic_cast<AnnotationContextualMenu*>(v->overlayWidget(AnalysisGame::kMenuOverlay))) {
      place(*menu, g->menuPlacement());
      menu->refresh();
    }
    if (auto* field = v->overlayWidget(AnalysisGame::kTextFieldOverlay)) {
      place(*field, g->textFieldPlacement());
      if (g->textFieldPlacement() && g->textFieldPlacement()->visible) field->grab_focus();
    }
  };
  // A press anywhere in the view outside the field submits what the field holds at that moment. It is seen before
  // the canvas or the menu take the press, and submitted once they have handled it, as a tap elsewhere does.
  // The view lives no longer than the game: a submit pending when the view goes is dropped.
  struct Holder {
    Glib::RefPtr<Gtk::GestureMultiPress> gesture;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~Holder() { *alive = false; }
  };
  auto* holder = new Holder{Gtk::GestureMultiPress::create(view)};
  auto& outside = holder->gesture;
  std::weak_ptr<bool> alive = holder->alive;
  outside->set_propagation_phase(Gtk::PHASE_CAPTURE);
  outside->signal_pressed().connect([v, g, alive](int, double x, double y) {
    auto* field = v->overlayWidget(AnalysisGame::kTextFieldOverlay);
    if (!field || !g->textFieldPlacement()) return;
    int fx = 0, fy = 0;
    if (!field->translate_coordinates(*v, 0, 0, fx, fy)) return;
    bool inside = x >= fx && y >= fy && x < fx + field->get_allocated_width() && y < fy + field->get_allocated_height();
    if (inside) return;
    auto* view = dynamic_cast<Gtk::TextView*>(field);
    std::string text = view ? view->get_buffer()->get_text() : "";
    onIdleOnce([alive, g, text] {
      auto live = alive.lock();
      if (live && *live) g->textSubmitted(text);
    });
  });
  view.set_data(Glib::Quark("veltra-text-field-outside-press"), holder,
                [](void* p) { delete static_cast<Holder*>(p); });
  // Work after a frame (measuring the overlays) runs once the view has finished drawing it.
  game.postFrameRunner = [](std::function<void()> work) { Glib::signal_idle().connect_once(std::move(work)); };
}

}  // namespace veltra::match_analysis::game
