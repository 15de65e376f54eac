#pragma once
// Journeys: the assembled application driven as a user drives it. The program `veltra` is started as scripts/run
// starts it (its library, the shipped data, the backend stand-in on a free port of 127.0.0.1), on the display,
// window manager, session bus and keyring that journey-session gives the entry; the journey then moves the X
// server's own pointer and presses its keys (XTest) and reads what the windows show through the widget probe that
// the application opens when VELTRA_UI_PROBE_SOCKET names a socket. Each step keeps a screenshot of the screen; a
// failing step throws, naming the step, the texts the windows showed and the screenshot.

#include <cstdio>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"

namespace veltra::app::journeys {

// What a journey looks for on the screen. Every member that is set must hold.
struct Find {
  // The widget's text (label, button, entry, menu item), accessible name, tooltip, placeholder or widget name.
  std::string label;
  // The widget's name starts with this (names that carry an id: "assets_choice_tile:<id>").
  std::string namePrefix;
  // The toolkit's type name, e.g. "GtkEntry".
  std::string type;
  // Only inside the window with this title.
  std::string window;
  // Only inside a widget that `within` finds (its first match).
  std::shared_ptr<Find> within;
  // Of several matches, in the order of the tree.
  int index = 0;

  std::string describe() const;
};
Find label(std::string text, int index = 0);
Find ofType(std::string type, int index = 0);
Find namedFrom(std::string prefix, int index = 0);
Find inside(Find outer, Find inner);

// A row of a tree view as the probe described it: its depth under the top rows, and per shown column its cell.
struct SeenRow {
  int depth = 0;
  std::vector<nlohmann::json> cells;
  std::string text(std::size_t cell) const;
  // A box's tick; none when the cell has no box.
  std::optional<bool> active(std::size_t cell) const;
  bool sensitive(std::size_t cell) const;
};

// One widget as the probe described it.
struct Seen {
  nlohmann::json data;
  int window = 0;
  std::string text() const;
  int x() const;
  int y() const;
  int width() const;
  int height() const;
  bool sensitive() const;
  std::optional<bool> active() const;
  // A tree view's shown columns' titles and its shown rows, parents before their children.
  std::vector<std::string> columns() const;
  std::vector<SeenRow> rows() const;
  // The index of the shown column with this title; fails when there is none.
  std::size_t column(const std::string& title) const;
};

// Pixels as 0xRRGGBB, row after row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};
// A PNG file's pixels; fails (JourneyFailure) when it cannot be read.
Picture readPng(const std::string& path);
void writePng(const Picture& picture, const std::string& path);

// What the probe answered to one look, parsed once and shared by whoever reads it.
using Answer = std::shared_ptr<const nlohmann::json>;

class JourneyFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Journey {
 public:
  // `name` names the folder of its screenshots and logs (build/test/journeys/<name>).
  explicit Journey(std::string name);
  // Another window of the same user: a second application process, on a data folder of its own (another device of
  // his) and against the stand-in of `sameStandIn`, which must have started. Its screenshots and log go to a folder
  // `name` inside that journey's. While both run, each brings its window to the front before it clicks, types or
  // takes a screenshot, so the two are driven one at a time on the one screen. It has a session bus and an unlocked
  // keyring of its own, as another computer has: nothing the first window keeps there signs this one in.
  Journey(std::string name, Journey& sameStandIn);
  ~Journey();
  Journey(const Journey&) = delete;
  Journey& operator=(const Journey&) = delete;

  // A value of the application's configuration in this journey's copy of the shipped data (a JSON pointer such as
  // "/backend/connectivityCheckInterval"), set before start(); what is shipped stays as it is.
  void setConfiguration(const std::string& pointer, const nlohmann::json& value);
  // The stand-in, a data folder pointing at it, and the application; waits until it shows a window.
  void start();
  // The same, with the stand-in's port chosen but the stand-in not started, as on a first start without a network;
  // startStandIn() starts it there later.
  void startWithStandInDown();
  void startStandIn();
  // Signs in through the stand-in's sign-in page (as the user of that login), enters the club, sets a PIN (or gives
  // the one set before) and waits for the rail.
  void signIn(const std::string& login = "dev@veltra.test");
  // Ends the session from the rail and waits for the sign-in page.
  void signOut();
  // The application ended and started again on the same data folder, as a user quits and comes back; waits until it
  // shows a window. `asANewDevice` first removes the user's local databases, so the application starts as a new
  // device of his does, from the club's data.
  void restartApplication(bool asANewDevice = false);
  // The window closed as its title bar's close button closes it (the window manager's delete request); waits until
  // the application has ended. restartApplication() starts it again on the same data folder.
  void closeWindow();
  // The application's newest window other than the main one (a popped-out window) closed as its title bar's close
  // button closes it; waits until the application shows one window fewer, the main window still there.
  void closePoppedOutWindow();
  // After a restart: the sign-in again, or the PIN code, whichever the window asks for; waits for the rail.
  void comeBack();
  // The user closes the main window (the window manager's close); fails unless the application then exits with
  // status 0 within the time.
  void quit(int timeoutMs = 30000);

  // Begins a step: the screenshot of the step before is taken, and failures from here on name this one.
  void step(const std::string& what);
  // The screenshot of the last step; also checks the application's log for toolkit criticals.
  void finish();
  // A line in the journey's output with the time, between steps (where a step's time goes).
  void note(const std::string& what);

  // What the windows show now.
  nlohmann::json windows();
  std::vector<Seen> findAll(const Find& what);
  std::optional<Seen> findNow(const Find& what);
  // The same once the application has handled what it was sent and drawn a frame after it: two such looks in a row
  // that find a widget at one place find it standing still.
  std::optional<Seen> findSettled(const Find& what);
  // Waits until it is shown (sensitive when `sensitive`); fails the step otherwise.
  Seen waitFor(const Find& what, int timeoutMs = 20000, bool sensitive = false);
  // Waits until it is no longer shown.
  void waitGone(const Find& what, int timeoutMs = 20000);
  // A condition on what is shown, polled until it holds.
  void waitUntil(const std::string& what, const std::function<bool()>& condition, int timeoutMs = 20000);

  // The X server's pointer: moves there and clicks the first button (at the widget's centre, or at an offset from
  // its top-left corner). Each event is sent once the application has handled the one before and drawn a frame
  // after it, and none while a modal window of the application would take it.
  Seen click(const Find& what, int timeoutMs = 20000);
  void clickAt(const Seen& widget, int dx = -1, int dy = -1, int button = 1);
  // Clicks a text field and waits until it has the keyboard focus, so that what is typed next goes there.
  Seen clickToType(const Find& what, int timeoutMs = 20000);
  void clickScreen(int x, int y, int button = 1);
  // Two clicks at the widget's centre sent together, so that the toolkit counts them as one double click however
  // slowly a loaded machine runs the application between them.
  void doubleClickAt(const Seen& widget);
  // Clicks the centre of a tree view row's cell (its box, when the column holds one).
  void clickCell(const SeenRow& row, std::size_t cell);
  void drag(int fromX, int fromY, int toX, int toY);
  // A drag taken a piece at a time: the first button pressed at a point, the pointer moved while it is held, and
  // released where it is.
  void press(int x, int y);
  void moveTo(int x, int y);
  void release();
  // The mouse wheel over a widget's centre (or at an offset from its top-left corner): `clicks` notches down (up
  // when negative).
  void wheel(const Seen& over, int clicks, int dx = -1, int dy = -1);
  // A drag from a point of `from` onto the centre of what `to` finds, aimed again at every move: a page may move
  // what lies under the pointer once a drag starts (a dragged row leaves its list). Held still over the target
  // before the release, as a hand does, so the target has answered the last move.
  // Aimed at (toDx, toDy) from the target's top-left corner instead of its centre when both are given.
  void dragOnto(const Seen& from, int dx, int dy, const Find& to, int toDx = -1, int toDy = -1);
  // Keys as the keyboard sends them to the focused window: a key by its X name ("Return", "space", "5"), with
  // modifiers held ("Control_L"); text typed character by character. Both return once the application has handled
  // them and drawn a frame after.
  void key(const std::string& name, const std::vector<std::string>& modifiers = {});
  void type(const std::string& text);
  // Opens a file chooser's location field (Ctrl+L) and types `path` there, typed again until the field holds it:
  // the toolkit drops keys that reach the field before it is realized.
  void typeLocation(const Find& chooser, const std::string& path);

  // Fails the step with `message`.
  [[noreturn]] void fail(const std::string& message);
  // Saves the screen to a PNG in the journey's folder; answers its path.
  std::string screenshot(const std::string& name);
  // The application's main window resized by the window manager, as a user drags its corner; waits until the
  // window has that size.
  void resizeWindow(int width, int height);
  // A rectangle of the screen as shown now.
  Picture screenArea(int x, int y, int width, int height);
  // The screen's colour (0xRRGGBB) at a point, as shown now: read from one grab of the screen while no look, input
  // or pause came since it was taken, a moment ago.
  std::uint32_t pixelAt(int x, int y);

  const std::string& folder() const { return folder_; }
  const std::string& home() const { return home_; }
  dev_backend::testing::DevBackendProcess& backend() { return *backend_; }
  // The application's standard error so far.
  std::string applicationLog() const;
  bool applicationRunning();

  // The rows a query gives over the stand-in's copy of the club's data (what the devices synchronised to it).
  std::vector<std::vector<std::string>> standInRows(const std::string& sql);
  // A request to the stand-in's fault switches (a path under /control), from this machine as a test makes it;
  // fails the step when it is not answered with a success.
  void standInControl(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nlohmann::json::object());
  // The user's database files under the application's data folder, each checked to be encrypted (no plain
  // database header); fails the step when there is none or one is plain.
  std::vector<std::string> encryptedDatabases();
  // Operations sent to the stand-in as one online transaction from another device of the same user (signed in
  // once, on first use), as that device's change log carries them; fails the step when the stand-in refuses it.
  void sendFromAnotherDevice(const std::string& deviceId, const std::vector<nlohmann::json>& operations);

  // A short video made once per journey (H.264 in MP4), in the user's home folder.
  std::string makeVideo(const std::string& name, int seconds = 4);
  // The same from a still picture (a photo shown for `seconds`).
  std::string makeVideoOfPicture(const std::string& name, const std::string& picture, int seconds = 4);

 private:
  void startApplication();
  void stopApplication();
  // The application's own window, as the window manager lists it; 0 when it is not listed (yet).
  unsigned long mainWindow();
  // Raises and activates the window when another application's came to the front since it was last driven.
  void toFront();
  // Until no modal window of the application keeps a click at this point of the screen from its window.
  void waitForInputAt(int x, int y);
  std::string shownTexts();
  void settle(int ms = 60);
  // Once the application has handled the input sent so far and drawn a frame after it (or stays busy for long).
  void settled();
  // What the windows show now, and once settled so, without a copy.
  Answer look();
  Answer settledLook();
  static std::vector<Seen> findIn(const nlohmann::json& answer, const Find& what);
  // Whether one look finds any of these.
  bool showsAny(const std::vector<Find>& any);
  // Wheels the scrolled windows around a widget until its middle is inside them, as a user would; true when it
  // scrolled.
  bool scrollIntoView(const Find& what);
  // Fails when the application's window has grown past its size at start: some widget needs more than it gives.
  void checkWindowFits();
  static constexpr int kWindowWidth = 1280;
  static constexpr int kWindowHeight = 720;
  std::string stepScreenshot();
  std::string stamp() const;
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  std::string runEncoder(std::vector<std::string> args, const std::string& path);

  std::string name_;
  std::string folder_;  // screenshots and logs, kept
  std::string home_;    // the user's home and data folders, removed at the end
  // Shared by the windows of one stand-in; the last one to end stops it.
  std::shared_ptr<dev_backend::testing::DevBackendProcess> backend_;
  Journey* sameStandIn_ = nullptr;
  // The port of a stand-in that startWithStandInDown() left down; 0 when it started with the journey.
  int downStandInPort_ = 0;
  // A second window's own session bus and keyring.
  void startOwnKeyring();
  void stopOwnKeyring();
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string busAddress_;
  pid_t app_ = -1;
  std::string probe_;
  int stepNumber_ = 0;
  std::string stepName_ = "start";
  void* display_ = nullptr;
  // The last grab of the screen that pixelAt reads (an XImage), and when it was taken.
  void* grab_ = nullptr;
  unsigned long grabMoves_ = 0;
  std::chrono::steady_clock::time_point grabAt_;
  std::map<std::string, dev_backend::testing::DeviceSession> devices_;
  std::map<std::string, nlohmann::json> settings_;
};

// Steps that several journeys take the same way.

// How far two colours stand apart, the largest of their channels' differences.
int colourDistance(std::uint32_t a, std::uint32_t b);

// The designer's Squad table's ids as the club's data holds them: the table and its columns by name.
struct DesignerTable {
  std::string table;
  std::map<std::string, std::string> columns;
  std::string column(const std::string& name) const { return "column_" + columns.at(name); }
};
DesignerTable squadTable(Journey& j);

// The database designer opened from the rail, its first table made and renamed `name`, its page open.
void makeFirstDesignerTable(Journey& j, const std::string& name);
// The designer's graph, a card's open-form glyph pressed: the transient form over `table`'s records.
void openFormOf(Journey& j, const std::string& table);
// The database designer's draft row `row`: its Type chosen `steps` below the list's first entry ("Down") or above
// its last ("Up"); its name typed over what it holds.
void pickDraftType(Journey& j, int row, const char* from, const char* step, int steps);
void nameRow(Journey& j, int row, const std::string& name);
// The designer's first table `name` with a "Player" text column and a "Goals" number column, waited for in the
// club's data; back on the designer's list.
void makeSquadWithPlayerAndGoals(Journey& j, const std::string& name);
// `count` records of the Squad table written by another device, record n named `playerOf(n)` with n goals under the
// id `idOf(n)`, waited for in the club's data.
void writeSquadRecords(Journey& j, int count, const std::function<std::string(int)>& playerOf,
                       const std::function<std::int64_t(int)>& idOf);

// From the applications' documents card to a template's creation named `name`.
void startTemplate(Journey& j, const std::string& name);
// The template's data source in its creation: the side sheet from "+", the Squad table ticked, named "Players",
// saved. `fromEditor`: the same from the "+" beside "Data source" in the open template's editor.
void addSquadDataSource(Journey& j, bool fromEditor = false);
// The template's creation confirmed: its editor open, its toolbar shown and "Players" in its panel.
void createWithPlayers(Journey& j);
// From the documents home: its first template's setup, and from there its editor.
void openFirstTemplate(Journey& j);
// The "Players" data source dragged from the editor's panel onto the page, at the fractions `x` and `y` of the view,
// until its dialog opens (a drag the toolkit did not take up is made again); shown as a list of all its records in
// view mode, the dialog on its columns step. `typesShot`: a screenshot of the first step before Next, when named.
void dropPlayersAsList(Journey& j, double x, double y, const std::string& typesShot = "");
// `bytes` of text on the display's clipboard, copied by another program (lines of 79 letters), held while this
// lives and a few seconds after a paste took it; made once that program holds the clipboard.
class CopiedElsewhere {
 public:
  CopiedElsewhere(Journey& j, std::size_t bytes);
  ~CopiedElsewhere();
  CopiedElsewhere(const CopiedElsewhere&) = delete;
  CopiedElsewhere& operator=(const CopiedElsewhere&) = delete;

 private:
  FILE* program_ = nullptr;
};
// The rule editor's fill set to the palette's red.
void pickRedFill(Journey& j);
inline constexpr std::uint32_t kRuleRed = 0xF44336;

// One operation of a device's change log on a row of `table`: "INSERT" and "UPDATE" carry the new values of the
// columns they set, "DELETE" none.
nlohmann::json rowOperation(const std::string& kind, const std::string& table, const nlohmann::json& primaryKey,
                            const nlohmann::json& values = nlohmann::json::object());

// The documents' editor, as its journeys work it.

// A new template named `name` from the applications' documents card, its editor open with its toolbar.
void createTemplateNamed(Journey& j, const std::string& name);
// A double tap on the element opens its box for typing; made again if the box did not open, as a user would.
void openForTyping(Journey& j, const Seen& element);
// Types `text` over what the box holds and leaves it by a click on the page above it.
void typeIntoBox(Journey& j, const Seen& element, const std::string& text);
// Leaves the box open for typing by a click on the page above its element, found again where it stands still: the
// page moves while the side panels and the scroll bars come and go, so a place read before is not where it is now.
void leaveBoxAbove(Journey& j, const Seen& element);
// The element where it stands now, once two looks in a row find it at the same place.
Seen whereItStands(Journey& j, const Seen& element);
// The box around every element of the page, each where it stands now.
struct Band {
  int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
};
Band elementsBand(Journey& j);

// From the open template's editor: back on the documents home, the home's first template placed in the calendar
// (its place the calendar's events of a colour), waited for until the club's data holds the place.
void placeFirstTemplateInTheCalendar(Journey& j);
// From the rail: the calendar's slot action makes an instance of the template placed there; waited for until the
// instance named `name` is open in its editor and the slot holds it as an event.
void instanceFromTheCalendar(Journey& j, const std::string& name);
// On the dossier's page: the artifact named `name` found (its folded groups unfolded in turn) and opened by a tap on
// its name, as a user opens it.
void tapDossierRow(Journey& j, const std::string& name);

// Shared readings of the screens several journeys walk.
// Whether the club's data holds `text` in the configuration of an element of the free document named `document`.
bool storedInDocument(Journey& j, const std::string& document, const std::string& text);
// The label that names the template in the documents home's row `row`; none while the row is not shown.
std::optional<Seen> nameLabel(Journey& j, int row);
// The names the documents home lists, top to bottom.
std::vector<std::string> templateNames(Journey& j);
// The permissions table's row of `name` under the top row `under` (a top row itself when `under` is empty).
std::optional<SeenRow> permissionsRow(Journey& j, const std::string& under, const std::string& name);
// On an artifact's permissions: the receiver the picker shows as `shown` chosen in the field, selected and added.
void addPermissionReceiver(Journey& j, const std::string& shown);
// Until the permissions table's top row of `receiver` has its view box ticked and its edit box not.
void waitForViewAlone(Journey& j, const std::string& receiver, std::size_t view, std::size_t edit);
// The permissions the club's data holds for the user of this email, a row for each artifact he was given one on.
std::vector<std::vector<std::string>> storedPermissionsOf(Journey& j, const std::string& email);

// A widget whose name starts with `prefix` and that shows `text`.
Find namedShowing(std::string prefix, std::string text);

// The database designer: the open table renamed from its title; a draft row's Type chosen `steps` below the list's
// first entry ("Home", "Down") or above its last ("End", "Up"); a row's name typed over.
void renameOpenTable(Journey& j, const std::string& name);
// The non-system columns of a user table as the club's data holds them.
std::size_t storedColumns(Journey& j, const std::string& table);

// The documents: from the applications' card to a creation named `name`; a drop-down of the setup set to the entry
// `steps` below its first.
void chooseInDropDown(Journey& j, const std::string& key, int steps);

// In the designer, over its first table: the table "Contracts", a term and a relation "player" to the first table
// (named "contracts" on its side); back on the list once the club's data holds the relation.
void makeContractsTable(Journey& j);

// One cell of a table's grid as the page lays it out.
struct GridCell {
  int x = 0, y = 0, w = 0, h = 0;
  int centreX() const { return x + w / 2; }
  int centreY() const { return y + h / 2; }
};
// The data cells of the table whose frame is `table`, rows top to bottom and each left to right: the boxes of its
// grid a data column wide (the row-select and delete columns of a selected table are narrower).
std::vector<std::vector<GridCell>> tableCells(Journey& j, const Seen& table);

// The table cards the designer's graph draws: boxes of the cards' fill, found on a coarse grid and then edge by edge;
// top to bottom, then left to right.
struct Card {
  int left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<Card> tableCards(Journey& j);

// The dossier's card of the divider that bears this name: the id its widgets' names carry.
std::string dividerCardOf(Journey& j, const std::string& name);
// The dossier opened from the applications.
void openDossier(Journey& j);
// On the dossier's page: a divider named `name` made from its create button; answers the id its card carries.
std::string createDivider(Journey& j, const std::string& name);
// The designer's open table's title showing `name`.
Find tableTitleShowing(const std::string& name);
// The designer from the rail, its one table's card tapped: the table's page open.
void openOnlyTable(Journey& j, const std::string& name);

}  // namespace veltra::app::journeys
