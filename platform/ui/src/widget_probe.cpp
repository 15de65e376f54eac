#include "veltra/platform/ui/widget_probe.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <string>

#include "veltra/platform/ui/painted_cells.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::ui {
namespace {

std::string limited(const char* text, std::size_t limit = 400) {
  if (!text) return {};
  std::string s(text);
  if (s.size() > limit) s.resize(limit);
  return s;
}

struct Walk {
  nlohmann::json& widgets;
  int originX = 0;
  int originY = 0;
  GtkWidget* top = nullptr;
};

void describe(GtkWidget* widget, int parent, Walk& walk);

// The rows a tree view shows (children of expanded rows only), each with its depth and, for every shown column, the
// cell's text, its box when it has one, whether it can be used and its place on the screen: what a user reads in a
// table and where to click it.
constexpr int kMostRowsDescribed = 500;

void describeRow(GtkTreeView* view, GtkTreeModel* model, GtkTreeIter* iter, int screenX, int screenY,
                 nlohmann::json& rows) {
  GtkTreePath* path = gtk_tree_model_get_path(model, iter);
  nlohmann::json row;
  row["depth"] = gtk_tree_path_get_depth(path) - 1;
  bool expanded = gtk_tree_view_row_expanded(view, path);
  bool hasChildren = gtk_tree_model_iter_has_child(model, iter);
  nlohmann::json cells = nlohmann::json::array();
  for (guint c = 0, n = gtk_tree_view_get_n_columns(view); c < n; ++c) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, static_cast<int>(c));
    if (!gtk_tree_view_column_get_visible(column)) continue;
    gtk_tree_view_column_cell_set_cell_data(column, model, iter, hasChildren, expanded);
    nlohmann::json cell;
    std::string text;
    bool sensitive = true;
    GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* r = renderers; r; r = r->next) {
      auto* renderer = GTK_CELL_RENDERER(r->data);
      if (!gtk_cell_renderer_get_visible(renderer)) continue;
      sensitive = sensitive && gtk_cell_renderer_get_sensitive(renderer);
      if (GTK_IS_CELL_RENDERER_TOGGLE(renderer)) {
        cell["active"] = static_cast<bool>(gtk_cell_renderer_toggle_get_active(GTK_CELL_RENDERER_TOGGLE(renderer)));
      } else if (GTK_IS_CELL_RENDERER_TEXT(renderer)) {
        gchar* shown = nullptr;
        g_object_get(renderer, "text", &shown, nullptr);
        if (shown && *shown) text += (text.empty() ? "" : " ") + limited(shown);
        g_free(shown);
      }
    }
    g_list_free(renderers);
    if (!text.empty()) cell["text"] = text;
    if (!sensitive) cell["sensitive"] = false;
    GdkRectangle area;
    gtk_tree_view_get_cell_area(view, path, column, &area);
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(view, area.x, area.y, &x, &y);
    cell["x"] = screenX + x;
    cell["y"] = screenY + y;
    cell["w"] = area.width;
    cell["h"] = area.height;
    cells.push_back(std::move(cell));
  }
  row["cells"] = std::move(cells);
  rows.push_back(std::move(row));
  if (expanded) {
    GtkTreeIter child;
    for (bool more = gtk_tree_model_iter_children(model, &child, iter);
         more && static_cast<int>(rows.size()) < kMostRowsDescribed; more = gtk_tree_model_iter_next(model, &child)) {
      describeRow(view, model, &child, screenX, screenY, rows);
    }
  }
  gtk_tree_path_free(path);
}

void describeRows(GtkTreeView* view, int screenX, int screenY, nlohmann::json& w) {
  nlohmann::json columns = nlohmann::json::array();
  for (guint c = 0, n = gtk_tree_view_get_n_columns(view); c < n; ++c) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, static_cast<int>(c));
    if (gtk_tree_view_column_get_visible(column)) columns.push_back(limited(gtk_tree_view_column_get_title(column)));
  }
  w["columns"] = std::move(columns);
  nlohmann::json rows = nlohmann::json::array();
  GtkTreeModel* model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  for (bool more = model && gtk_tree_model_get_iter_first(model, &iter);
       more && static_cast<int>(rows.size()) < kMostRowsDescribed; more = gtk_tree_model_iter_next(model, &iter)) {
    describeRow(view, model, &iter, screenX, screenY, rows);
  }
  w["rows"] = std::move(rows);
}

void describeChild(GtkWidget* child, gpointer data) {
  auto* pair = static_cast<std::pair<Walk*, int>*>(data);
  describe(child, pair->second, *pair->first);
}

void describe(GtkWidget* widget, int parent, Walk& walk) {
  // What is not on the screen is of no use to a test that clicks, and its children are not there either.
  if (!gtk_widget_get_mapped(widget)) return;
  nlohmann::json w;
  int id = static_cast<int>(walk.widgets.size());
  w["id"] = id;
  w["parent"] = parent;
  w["type"] = G_OBJECT_TYPE_NAME(widget);
  const auto* probeName = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kProbeNameKey));
  const char* name = probeName ? probeName : gtk_widget_get_name(widget);
  if (name && g_strcmp0(name, G_OBJECT_TYPE_NAME(widget)) != 0) w["name"] = name;
  std::string text;
  if (GTK_IS_LABEL(widget)) {
    text = limited(gtk_label_get_text(GTK_LABEL(widget)));
  } else if (GTK_IS_ENTRY(widget)) {
    // A hidden entry (a password, a PIN) says only how long its text is.
    if (gtk_entry_get_visibility(GTK_ENTRY(widget))) text = limited(gtk_entry_get_text(GTK_ENTRY(widget)));
    else w["hiddenLength"] = gtk_entry_get_text_length(GTK_ENTRY(widget));
    if (const char* p = gtk_entry_get_placeholder_text(GTK_ENTRY(widget))) w["placeholder"] = p;
  } else if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    text = limited(all);
    g_free(all);
  } else if (GTK_IS_BUTTON(widget)) {
    text = limited(gtk_button_get_label(GTK_BUTTON(widget)));
  } else if (GTK_IS_MENU_ITEM(widget)) {
    text = limited(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
  } else if (const auto* painted = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kShownTextKey))) {
    text = limited(painted);
  }
  if (!text.empty()) w["text"] = text;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
    const char* a11y = atk_object_get_name(accessible);
    if (a11y && *a11y && text != a11y) w["a11y"] = limited(a11y);
  }
  if (gchar* tip = gtk_widget_get_tooltip_text(widget)) {
    w["tooltip"] = limited(tip);
    g_free(tip);
  }
  // What the widget needs at the least: a child that needs more than the window gives it makes the window grow.
  int minimumHeight = 0, minimumWidth = 0, natural = 0;
  gtk_widget_get_preferred_height(widget, &minimumHeight, &natural);
  gtk_widget_get_preferred_width(widget, &minimumWidth, &natural);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // A widget just put on a shown page is mapped before its first layout, with the toolkit's one-pixel stand-in for
  // an allocation: where it seems to stand then is not where it is drawn, so it shows no size until laid out.
  const bool laidOut = !(a.width == 1 && a.height == 1 && (minimumWidth > 1 || minimumHeight > 1));
  int x = 0, y = 0;
  if (widget != walk.top) gtk_widget_translate_coordinates(widget, walk.top, 0, 0, &x, &y);
  w["x"] = walk.originX + x;
  w["y"] = walk.originY + y;
  w["w"] = laidOut ? a.width : 0;
  w["h"] = laidOut ? a.height : 0;
  w["minH"] = minimumHeight;
  w["minW"] = minimumWidth;
  if (!gtk_widget_is_sensitive(widget)) w["sensitive"] = false;
  if (gtk_widget_has_focus(widget)) w["focus"] = true;
  if (GTK_IS_TOGGLE_BUTTON(widget)) w["active"] = static_cast<bool>(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
  if (GTK_IS_SWITCH(widget)) w["active"] = static_cast<bool>(gtk_switch_get_active(GTK_SWITCH(widget)));
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    w["active"] = static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
  }
  if (GTK_IS_TREE_VIEW(widget)) describeRows(GTK_TREE_VIEW(widget), walk.originX + x, walk.originY + y, w);
  walk.widgets.push_back(std::move(w));
  // Cells painted with no widget of their own show as the widget's children.
  if (const auto* painted = static_cast<const PaintedCells*>(g_object_get_data(G_OBJECT(widget), kPaintedCellsKey))) {
    for (const PaintedCell& cell : (*painted)()) {
      nlohmann::json c;
      c["id"] = static_cast<int>(walk.widgets.size());
      c["parent"] = id;
      c["type"] = "PaintedCell";
      if (!cell.text.empty()) c["text"] = limited(cell.text.c_str());
      if (!cell.tooltip.empty()) c["tooltip"] = limited(cell.tooltip.c_str());
      if (!cell.name.empty()) c["name"] = cell.name;
      c["x"] = walk.originX + x + cell.x;
      c["y"] = walk.originY + y + cell.y;
      c["w"] = cell.w;
      c["h"] = cell.h;
      walk.widgets.push_back(std::move(c));
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    // Internal children too: a window's pop-overs and a dialog's own buttons are there.
    std::pair<Walk*, int> data{&walk, id};
    gtk_container_forall(GTK_CONTAINER(widget), describeChild, &data);
  }
}

void send(GSocketConnection* connection, const nlohmann::json& answer) {
  std::string body = answer.dump();
  body.push_back('\n');
  g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), body.data(), body.size(), nullptr,
                            nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
}

// A settled answer waits until the program has nothing left to do at once (every event and task queued before the
// question handled) and has then laid out and drawn a frame of every window, so that it describes what the input
// sent before the question left on the screen. A program that stays busy is answered anyway after a while.
constexpr guint kSettleLimitMs = 1500;

struct Settling {
  GSocketConnection* connection = nullptr;
  bool describes = true;  // the windows, or only that it settled
  int holds = 0;          // callbacks that still point here
  int frames = 0;         // frames still awaited
  bool answered = false;
  guint limit = 0;
};

void release(Settling* s) {
  if (--s->holds > 0) return;
  g_object_unref(s->connection);
  delete s;
}

void reply(Settling* s, bool settled) {
  if (s->answered) return;
  s->answered = true;
  if (s->limit) {
    g_source_remove(s->limit);
    s->limit = 0;
    release(s);
  }
  nlohmann::json answer = s->describes ? describeWindows() : nlohmann::json::object();
  answer["settled"] = settled;
  send(s->connection, answer);
}

bool anythingMoving();
gboolean lookAgain(gpointer data);

gboolean settledAfterFrames(gpointer data) {
  auto* s = static_cast<Settling*>(data);
  // What the frames set moving (a pop-up mapped, a sheet told to slide) is waited for too.
  if (!s->answered && anythingMoving()) {
    g_timeout_add(16, lookAgain, s);
    return G_SOURCE_REMOVE;
  }
  reply(s, true);
  release(s);
  return G_SOURCE_REMOVE;
}

gboolean frameDrawn(GtkWidget*, GdkFrameClock*, gpointer) { return G_SOURCE_REMOVE; }

// Called once the frame's callback is done with, or its window is gone.
void frameDone(gpointer data) {
  auto* s = static_cast<Settling*>(data);
  if (--s->frames == 0 && !s->answered) {
    ++s->holds;
    // After the frame's layout and drawing, once the program is idle again.
    g_idle_add_full(G_PRIORITY_LOW, settledAfterFrames, s, nullptr);
  }
  release(s);
}

// A mapped sheet sliding, a pop-up fading or a page changing: what a picture taken now would show half way.
bool moving(GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return false;
  if (GTK_IS_POPOVER(widget) && gtk_widget_get_opacity(widget) < 0.999) return true;
  if (GTK_IS_REVEALER(widget) &&
      gtk_revealer_get_reveal_child(GTK_REVEALER(widget)) != gtk_revealer_get_child_revealed(GTK_REVEALER(widget)))
    return true;
  if (GTK_IS_STACK(widget) && gtk_stack_get_transition_running(GTK_STACK(widget))) return true;
  if (!GTK_IS_CONTAINER(widget)) return false;
  bool found = false;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer out) {
        auto* any = static_cast<bool*>(out);
        if (!*any) *any = moving(child);
      },
      &found);
  return found;
}

bool anythingMoving() {
  bool found = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l && !found; l = l->next) found = moving(GTK_WIDGET(l->data));
  g_list_free(tops);
  return found;
}

gboolean idleNow(gpointer data);

gboolean lookAgain(gpointer data) {
  g_idle_add_full(G_PRIORITY_LOW, idleNow, data, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean idleNow(gpointer data) {
  auto* s = static_cast<Settling*>(data);
  if (!s->answered && anythingMoving()) {
    // Once more a frame later, the hold passed on; the limit answers a program that never comes to rest.
    g_timeout_add(16, lookAgain, s);
    return G_SOURCE_REMOVE;
  }
  if (!s->answered) {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      GtkWidget* top = GTK_WIDGET(l->data);
      if (!gtk_widget_get_mapped(top)) continue;
      ++s->frames;
      ++s->holds;
      gtk_widget_add_tick_callback(top, frameDrawn, s, frameDone);
    }
    g_list_free(tops);
    if (s->frames == 0) reply(s, true);
  }
  release(s);
  return G_SOURCE_REMOVE;
}

gboolean settleLimit(gpointer data) {
  auto* s = static_cast<Settling*>(data);
  s->limit = 0;
  reply(s, false);
  release(s);
  return G_SOURCE_REMOVE;
}

gboolean answer(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  // The request is one short line: "windows" (what they show now), "settled windows" (what they show once the
  // program has settled) or "settled" (only once it has).
  char request[64] = {};
  g_input_stream_read(in, request, sizeof request - 1, nullptr, nullptr);
  const std::string asked(request);
  if (asked.rfind("settled", 0) != 0) {
    send(connection, describeWindows());
    return TRUE;
  }
  auto* s = new Settling;
  s->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
  s->describes = asked.find("windows") != std::string::npos;
  // The limit's and the first idle's holds.
  s->holds = 2;
  s->limit = g_timeout_add(kSettleLimitMs, settleLimit, s);
  // Below every event, redraw and task of the program: it runs once none of them is left.
  g_idle_add_full(G_PRIORITY_LOW, idleNow, s, nullptr);
  return TRUE;
}

}  // namespace

nlohmann::json describeWindows() {
  nlohmann::json windows = nlohmann::json::array();
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* top = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(top)) continue;
    GdkWindow* gdkWindow = gtk_widget_get_window(top);
    if (!gdkWindow) continue;
    nlohmann::json window;
    GtkWindow* gtkWindow = GTK_WINDOW(top);
    if (const char* title = gtk_window_get_title(gtkWindow)) window["title"] = title;
    window["type"] = G_OBJECT_TYPE_NAME(top);
    window["modal"] = static_cast<bool>(gtk_window_get_modal(gtkWindow));
    window["active"] = static_cast<bool>(gtk_window_is_active(gtkWindow));
    Walk walk{window["widgets"] = nlohmann::json::array()};
    gdk_window_get_origin(gdkWindow, &walk.originX, &walk.originY);
    walk.top = top;
    window["x"] = walk.originX;
    window["y"] = walk.originY;
    window["w"] = gdk_window_get_width(gdkWindow);
    window["h"] = gdk_window_get_height(gdkWindow);
    describe(top, -1, walk);
    windows.push_back(std::move(window));
  }
  g_list_free(tops);
  return {{"windows", std::move(windows)}};
}

bool startWidgetProbeFromEnvironment() {
  const char* path = g_getenv("VELTRA_UI_PROBE_SOCKET");
  if (!path || !*path) return false;
  g_unlink(path);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GError* error = nullptr;
  bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    logging::Logger("WidgetProbe").warning(std::string("Unable to listen on the probe socket: ") + error->message);
    g_clear_error(&error);
    g_object_unref(service);
    return false;
  }
  // Only this user may ask.
  g_chmod(path, 0600);
  g_signal_connect(service, "incoming", G_CALLBACK(answer), nullptr);
  g_socket_service_start(service);
  // The service lives as long as the process.
  return true;
}

}  // namespace veltra::platform::ui
