#include "journey.h"

// Before the X headers, whose macros (Success, None) it would take for its own names.
#include <httplib.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <cairo.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

extern char** environ;

namespace veltra::app::journeys {
namespace fs = std::filesystem;
namespace {

Display* xdisplay(void* d) { return static_cast<Display*>(d); }

// The window manager's clients that the process `pid` shows, in the order they were mapped.
std::vector<Window> clientsOf(Display* d, pid_t pid) {
  std::vector<Window> own;
  Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False), pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), clients, 0, 1024, False, XA_WINDOW, &type, &format, &items, &after,
                         &value) == Success && value) {
    const auto* windows = reinterpret_cast<const Window*>(value);
    for (unsigned long i = 0; i < items; ++i) {
      unsigned char* owner = nullptr;
      unsigned long ownerItems = 0;
      if (XGetWindowProperty(d, windows[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &ownerItems, &after,
                             &owner) == Success && owner) {
        if (ownerItems == 1 && static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(owner)) == pid) {
          own.push_back(windows[i]);
        }
        XFree(owner);
      }
    }
    XFree(value);
  }
  return own;
}

// The window manager's delete request, as a title bar's close button sends it.
void askToClose(Display* d, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &event);
  XSync(d, False);
}

// The applications that journeys run now, and the one whose window was last brought to the front (none: unknown).
std::vector<pid_t> liveApplications;
pid_t frontApplication = -1;

void forgetApplication(pid_t pid) {
  std::erase(liveApplications, pid);
  if (frontApplication == pid) frontApplication = -1;
}

// The delivered program a journey runs instead of its own runner (scripts/test names the run build's), with the
// shipped data beside it.
std::optional<std::string> deliveredExecutable() {
  const char* named = std::getenv("VELTRA_JOURNEY_EXECUTABLE");
  if (!named || !*named) return std::nullopt;
  return fs::absolute(named).string();
}

std::string stageDataDir() {
  if (const auto delivered = deliveredExecutable()) return (fs::path(*delivered).parent_path() / "data").string();
  return VELTRA_STAGE_DATA_DIR;
}

std::string makeHome(const std::string& name) {
  // The probe's socket lives in the home folder and a socket's path holds at most 107 bytes: a long journey name
  // under the test run's temporary folder went past it, and the application's window could never be asked.
  std::string pattern =
      (fs::temp_directory_path() / ("veltra-journey-" + name.substr(0, 32) + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw JourneyFailure("cannot make the journey's home folder " + pattern);
  return buffer.data();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  close(s);
  return port;
}

// Where a step's time goes: the looks at the windows (the probe's round trips) and the harness's own pauses.
struct Spent {
  int looks = 0;
  double lookSeconds = 0;
  double pauseSeconds = 0;
  double pollSeconds = 0;
  double settleSeconds = 0;
  // Settled looks answered while the application was still busy.
  int busy = 0;
  // Looks answered with the same bytes as the look before.
  int same = 0;
};
Spent spent;
// Counts what may change the screen or let time pass (a pause, a look, input): a grab of the screen taken before is
// not what it shows now.
unsigned long screenMoves = 0;

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool sleepMs(int ms) {
  ++screenMoves;
  const auto since = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  spent.pauseSeconds += secondsSince(since);
  return true;
}

const Answer& nothingAnswers() {
  static const Answer none = std::make_shared<const nlohmann::json>(nullptr);
  return none;
}

// The windows of an answer; none when the probe did not answer.
const nlohmann::json& windowsOf(const nlohmann::json& answer) {
  static const nlohmann::json none = nlohmann::json::array();
  if (!answer.is_object()) return none;
  const auto at = answer.find("windows");
  return at != answer.end() && at->is_array() ? *at : none;
}

// The last answer of each probe to each request, as read and as parsed: most looks while a journey waits find the
// windows as the look before did, and their bytes need no second parse.
struct LastAnswer {
  std::string body;
  Answer parsed;
};
std::map<std::string, LastAnswer> lastAnswers;

// The probe's answer to `request` ("windows", "settled windows", "settled"), or null when nothing answers yet.
Answer ask(const std::string& socketPath, const std::string& request = "windows") {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return nothingAnswers();
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return nothingAnswers();
  }
  timeval limit{20, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string line = request + "\n";
  if (write(s, line.data(), line.size()) < 0) {
    close(s);
    return nothingAnswers();
  }
  std::string body;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(s, buffer, sizeof buffer);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  close(s);
  auto& last = lastAnswers[socketPath + "\n" + request];
  if (last.parsed && body == last.body) {
    if (request != "settled") ++spent.same;
    return last.parsed;
  }
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  last.body = std::move(body);
  last.parsed = parsed.is_discarded() ? nothingAnswers() : std::make_shared<const nlohmann::json>(std::move(parsed));
  return last.parsed;
}

bool matches(const nlohmann::json& w, const Find& f) {
  if (!f.type.empty()) {
    // gtkmm's wrappers register their own type names: "gtkmm__GtkEntry" is a GtkEntry.
    std::string type = w.value("type", "");
    if (type.rfind("gtkmm__", 0) == 0) type = type.substr(7);
    if (type != f.type) return false;
  }
  if (!f.namePrefix.empty() && w.value("name", "").rfind(f.namePrefix, 0) != 0) return false;
  if (f.label.empty()) return true;
  for (const char* member : {"text", "a11y", "tooltip", "placeholder", "name"}) {
    if (w.contains(member) && w[member].get<std::string>() == f.label) return true;
  }
  return false;
}

// Rows of BGRX pixels (cairo's RGB24, a true-colour screen's 32-bit image) written as an RGB PNG, for speed rather
// than size: cairo's own writer, with the library's default filters and compression, took three quarters of a
// step's screenshot.
bool writeBgrxPng(const std::string& path, const unsigned char* pixels, int width, int height, int stride) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool written = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::ptrdiff_t>(y) * stride);
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  std::fclose(file);
  return written;
}

std::string safeName(std::string s) {
  for (char& c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  }
  return s.substr(0, 60);
}

}  // namespace

std::string Find::describe() const {
  std::string out;
  if (!label.empty()) out += "\"" + label + "\"";
  if (!type.empty()) out += (out.empty() ? "" : " ") + std::string("of type ") + type;
  if (!namePrefix.empty()) out += (out.empty() ? "" : " ") + std::string("named ") + namePrefix + "...";
  if (index) out += " (match " + std::to_string(index + 1) + ")";
  if (!window.empty()) out += " in window \"" + window + "\"";
  if (within) out += " inside " + within->describe();
  return out;
}

Find label(std::string text, int index) {
  Find f;
  f.label = std::move(text);
  f.index = index;
  return f;
}

Find ofType(std::string type, int index) {
  Find f;
  f.type = std::move(type);
  f.index = index;
  return f;
}

Find namedFrom(std::string prefix, int index) {
  Find f;
  f.namePrefix = std::move(prefix);
  f.index = index;
  return f;
}

Find inside(Find outer, Find inner) {
  inner.within = std::make_shared<Find>(std::move(outer));
  return inner;
}

std::string Seen::text() const { return data.value("text", ""); }
int Seen::x() const { return data.value("x", 0); }
int Seen::y() const { return data.value("y", 0); }
int Seen::width() const { return data.value("w", 0); }
int Seen::height() const { return data.value("h", 0); }
bool Seen::sensitive() const { return data.value("sensitive", true); }
std::optional<bool> Seen::active() const {
  if (!data.contains("active")) return std::nullopt;
  return data["active"].get<bool>();
}

std::vector<std::string> Seen::columns() const {
  std::vector<std::string> out;
  if (data.contains("columns")) {
    for (const auto& title : data["columns"]) out.push_back(title.get<std::string>());
  }
  return out;
}

std::vector<SeenRow> Seen::rows() const {
  std::vector<SeenRow> out;
  if (!data.contains("rows")) return out;
  for (const auto& row : data["rows"]) {
    SeenRow seen;
    seen.depth = row.value("depth", 0);
    for (const auto& cell : row["cells"]) seen.cells.push_back(cell);
    out.push_back(std::move(seen));
  }
  return out;
}

std::size_t Seen::column(const std::string& title) const {
  auto all = columns();
  auto at = std::find(all.begin(), all.end(), title);
  if (at == all.end()) throw JourneyFailure("the table " + data.value("name", "") + " has no column \"" + title + "\"");
  return static_cast<std::size_t>(at - all.begin());
}

std::string SeenRow::text(std::size_t cell) const { return cell < cells.size() ? cells[cell].value("text", "") : ""; }
std::optional<bool> SeenRow::active(std::size_t cell) const {
  if (cell >= cells.size() || !cells[cell].contains("active")) return std::nullopt;
  return cells[cell]["active"].get<bool>();
}
bool SeenRow::sensitive(std::size_t cell) const { return cell < cells.size() && cells[cell].value("sensitive", true); }

Journey::Journey(std::string name) : name_(std::move(name)) {
  folder_ = std::string(VELTRA_JOURNEY_OUTPUT_DIR) + "/" + name_;
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  home_ = makeHome(name_);
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw JourneyFailure("no X display (the journey runs under cmake/own-display)");
}

Journey::Journey(std::string name, Journey& sameStandIn) : name_(std::move(name)), sameStandIn_(&sameStandIn) {
  folder_ = sameStandIn.folder_ + "/" + name_;
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  home_ = makeHome(name_);
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw JourneyFailure("no X display (the journey runs under cmake/own-display)");
}

Journey::~Journey() {
  note("ending");
  stopApplication();
  note("the application has ended");
  stopOwnKeyring();
  if (backend_ && backend_.use_count() == 1) {
    backend_->stop();
    std::error_code ec;
    fs::remove_all(backend_->dataDir(), ec);
  }
  std::error_code ec;
  fs::remove_all(home_, ec);
  if (grab_) XDestroyImage(static_cast<XImage*>(grab_));
  if (display_) XCloseDisplay(xdisplay(display_));
  note("ended");
}

void Journey::start() {
  Display* d = xdisplay(display_);
  // The window manager of journey-session is up once it names its check window on the root.
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  bool managed = false;
  for (int i = 0; i < 200 && !managed; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &value) == Success && value) {
      managed = items == 1;
      XFree(value);
    }
    if (!managed) sleepMs(50);
  }
  if (!managed) fail("no window manager runs on the display (journey-session starts one)");
  note("the window manager is up");

  if (sameStandIn_) {
    backend_ = sameStandIn_->backend_;
    if (!backend_) fail("the other window's journey has not started its stand-in");
    startOwnKeyring();
  } else {
    backend_ = std::make_shared<dev_backend::testing::DevBackendProcess>(
        dev_backend::testing::freshDataDir("journey-" + name_), std::vector<std::string>{"--quiet"});
    if (downStandInPort_ == 0) {
      backend_->start();
      note("the stand-in listens");
    }
  }
  const std::string standInUrl =
      downStandInPort_ != 0 ? "http://127.0.0.1:" + std::to_string(downStandInPort_) : backend_->baseUrl();

  // The shipped data beside the executable, with the development configuration pointed at this journey's stand-in
  // and a loopback port of its own for the sign-in's redirect (journeys run side by side).
  std::string data = home_ + "/stage-data";
  fs::create_directories(data + "/configs");
  const std::string stageData = stageDataDir();
  for (const auto& entry : fs::directory_iterator(stageData)) {
    if (entry.path().filename() != "configs") fs::create_directory_symlink(entry.path(), fs::path(data) / entry.path().filename());
  }
  std::string config = readAll(stageData + "/configs/configs_dev.json");
  replaceAll(config, "http://127.0.0.1:8080", standInUrl);
  replaceAll(config, "http://127.0.0.1:43823/", "http://127.0.0.1:" + std::to_string(freePort()) + "/");
  if (!settings_.empty()) {
    auto shaped = nlohmann::ordered_json::parse(config);
    for (const auto& [pointer, value] : settings_) shaped[nlohmann::ordered_json::json_pointer(pointer)] = value;
    config = shaped.dump(2);
  }
  for (const char* flavour : {"dev", "qa", "prod"}) writeAll(data + "/configs/configs_" + flavour + ".json", config);

  // The desktop's browser for the sign-in.
  writeAll(home_ + "/data/applications/veltra-journey-browser.desktop",
           "[Desktop Entry]\nType=Application\nName=Journey browser\nExec=" VELTRA_JOURNEY_BROWSER
           " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
  writeAll(home_ + "/config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/http=veltra-journey-browser.desktop\n"
           "x-scheme-handler/https=veltra-journey-browser.desktop\n");
  fs::create_directories(home_ + "/cache");
  fs::create_directories(home_ + "/Videos");
  startApplication();
  waitUntil("the application shows its window", [&] {
    return !windowsOf(*look()).empty();
  }, 60000);
  note("the application shows its window");
}

void Journey::startWithStandInDown() {
  if (sameStandIn_) fail("a second window meets the stand-in of the first");
  downStandInPort_ = freePort();
  start();
}

void Journey::startStandIn() {
  if (downStandInPort_ == 0 || backend_->running()) fail("the stand-in was started with the journey");
  backend_->start(downStandInPort_);
  note("the stand-in listens");
}

void Journey::setConfiguration(const std::string& pointer, const nlohmann::json& value) {
  if (app_ > 0) fail("the configuration is set before the application starts");
  settings_[pointer] = value;
}

void Journey::startApplication() {
  probe_ = home_ + "/probe.sock";
  if (probe_.size() >= sizeof(sockaddr_un{}.sun_path))
    fail("the probe's socket path is too long for a socket (" + std::to_string(probe_.size()) + " bytes): " + probe_);
  std::vector<std::string> env;
  auto set = [&](const std::string& name, const std::string& value) {
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    env.push_back(name + "=" + value);
  };
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  set("HOME", home_);
  set("XDG_DATA_HOME", home_ + "/data");
  set("XDG_CONFIG_HOME", home_ + "/config");
  set("XDG_CACHE_HOME", home_ + "/cache");
  set("VELTRA_DATA_DIR", home_ + "/stage-data");
  set("VELTRA_UI_PROBE_SOCKET", probe_);
  // A second window of the session registers a name of its own, or it would hand over to the first and end.
  static int windowsMade = 0;
  if (sameStandIn_) set("VELTRA_APPLICATION_ID", "app.veltra.Veltra.Window" + std::to_string(++windowsMade));
  if (!busAddress_.empty()) set("DBUS_SESSION_BUS_ADDRESS", busAddress_);
  // The application is ended by a signal; its leaks are the unit tests' concern. strspn goes unchecked: the
  // toolkit's style-sheet parser calls it for every token, and the strict string check read the rest of the sheet
  // each time (over a third of the application's CPU in a short journey); no source of ours calls it.
  set("ASAN_OPTIONS", "detect_leaks=0:strict_string_checks=1:intercept_strspn=0:detect_stack_use_after_return=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string log = folder_ + "/application.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The runner with the key derivation of its databases lowered as in the tests (native/runner/CMakeLists.txt),
  // named as the delivered one; or the delivered program that VELTRA_JOURNEY_EXECUTABLE names, as it is.
  std::string exe = VELTRA_JOURNEY_RUNNER;
  std::string name = VELTRA_EXECUTABLE;
  if (const auto delivered = deliveredExecutable()) exe = name = *delivered;
  std::vector<char*> argv{name.data(), nullptr};
  int rc = posix_spawn(&app_, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    app_ = -1;
    fail("cannot start " + exe + ": " + std::strerror(rc));
  }
  liveApplications.push_back(app_);
  // The window manager may or may not give the new window the front: the next window driven is brought there.
  frontApplication = -1;
}

void Journey::startOwnKeyring() {
  if (bus_ > 0) return;
  // The bus prints its address on the pipe once it listens.
  int out[2];
  if (pipe(out) != 0) fail("cannot make a pipe for the window's session bus");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string busLog = folder_ + "/bus.log";
  posix_spawn_file_actions_addopen(&actions, 2, busLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> busArgs{"dbus-daemon", "--session", "--nofork", "--print-address=1"};
  std::vector<char*> argv;
  for (auto& a : busArgs) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&bus_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    bus_ = -1;
    fail(std::string("cannot start dbus-daemon: ") + std::strerror(rc));
  }
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') busAddress_ += c;
  close(out[0]);
  if (busAddress_.empty()) fail("the window's session bus gave no address");

  // The keyring unlocked with the journey's password, its files and control socket in the window's home.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string each = *e;
    if (each.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || each.rfind("XDG_DATA_HOME=", 0) == 0 ||
        each.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
      continue;
    }
    env.push_back(std::move(each));
  }
  for (const char* folder : {"/keyring", "/runtime"}) {
    fs::create_directories(home_ + folder);
    fs::permissions(home_ + folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
  env.push_back("XDG_DATA_HOME=" + home_ + "/keyring");
  env.push_back("XDG_RUNTIME_DIR=" + home_ + "/runtime");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int in[2];
  if (pipe(in) != 0) fail("cannot make a pipe for the window's keyring");
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  std::string keyringLog = folder_ + "/keyring.log";
  posix_spawn_file_actions_addopen(&actions, 1, keyringLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> keyringArgs{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"};
  argv.clear();
  for (auto& a : keyringArgs) argv.push_back(a.data());
  argv.push_back(nullptr);
  rc = posix_spawnp(&keyring_, "gnome-keyring-daemon", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (rc != 0) {
    close(in[1]);
    keyring_ = -1;
    fail(std::string("cannot start gnome-keyring-daemon: ") + std::strerror(rc));
  }
  const char password[] = "journey";
  if (write(in[1], password, sizeof password - 1) < 0) {
    // The daemon ended before it read it: the wait below says so.
  }
  close(in[1]);

  // Ready once the secret service has its name on the bus.
  auto served = [&] {
    int answer[2];
    if (pipe(answer) != 0) return false;
    posix_spawn_file_actions_t ask;
    posix_spawn_file_actions_init(&ask);
    posix_spawn_file_actions_adddup2(&ask, answer[1], 1);
    posix_spawn_file_actions_addclose(&ask, answer[0]);
    posix_spawn_file_actions_addopen(&ask, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> askArgs{"dbus-send", "--bus=" + busAddress_, "--print-reply", "--dest=org.freedesktop.DBus",
                                     "/", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"};
    std::vector<char*> askArgv;
    for (auto& a : askArgs) askArgv.push_back(a.data());
    askArgv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "dbus-send", &ask, nullptr, askArgv.data(), environ);
    posix_spawn_file_actions_destroy(&ask);
    close(answer[1]);
    std::string reply;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(answer[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
    close(answer[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    if (waitpid(keyring_, nullptr, WNOHANG) == keyring_) {
      keyring_ = -1;
      fail("the window's keyring ended at its start (see keyring.log)");
    }
    return reply.find("boolean true") != std::string::npos;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!served()) {
    if (std::chrono::steady_clock::now() > end) fail("the window's keyring serves no secrets (see keyring.log)");
    sleepMs(100);
  }
}

void Journey::stopOwnKeyring() {
  for (pid_t* pid : {&keyring_, &bus_}) {
    if (*pid <= 0) continue;
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

void Journey::stopApplication() {
  if (app_ <= 0) return;
  forgetApplication(app_);
  kill(app_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(app_, nullptr, WNOHANG) == app_) {
      app_ = -1;
      return;
    }
    sleepMs(50);
  }
  kill(app_, SIGKILL);
  waitpid(app_, nullptr, 0);
  app_ = -1;
}

void Journey::quit(int timeoutMs) {
  if (app_ <= 0) fail("the application is not running");
  toFront();
  const unsigned long window = mainWindow();
  if (!window) fail("the window manager lists no window of the application to close");
  // As the window's close button does: the window manager asks the window to close.
  Display* d = xdisplay(display_);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = CurrentTime;
  close.xclient.data.l[1] = 2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
  XFlush(d);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(app_, &status, WNOHANG) != app_) {
    if (std::chrono::steady_clock::now() > deadline) fail("the application did not end after its window was closed");
    sleepMs(50);
  }
  forgetApplication(app_);
  app_ = -1;
  if (WIFSIGNALED(status)) {
    fail(std::string("the application ended on signal ") + strsignal(WTERMSIG(status)) + " after its window was closed");
  }
  if (WEXITSTATUS(status) != 0) {
    fail("the application exited with status " + std::to_string(WEXITSTATUS(status)) + " after its window was closed");
  }
  note("the application has exited");
}

bool Journey::applicationRunning() {
  if (app_ <= 0) return false;
  int status = 0;
  if (waitpid(app_, &status, WNOHANG) == app_) {
    forgetApplication(app_);
    app_ = -1;
    return false;
  }
  return true;
}

unsigned long Journey::mainWindow() {
  // The window manager lists its clients in the order they were mapped: the application's own window comes first.
  const auto own = clientsOf(xdisplay(display_), app_);
  return own.empty() ? 0 : own.front();
}

void Journey::closeWindow() {
  toFront();
  Display* d = xdisplay(display_);
  const Window main = mainWindow();
  if (!main) fail("the application's window is not among the window manager's");
  askToClose(d, main);
  waitUntil("the application has ended", [&] { return !applicationRunning(); }, 30000);
  note("the window was closed and the application has ended");
}

void Journey::closePoppedOutWindow() {
  Display* d = xdisplay(display_);
  const auto own = clientsOf(d, app_);
  if (own.empty()) fail("the application's window is not among the window manager's");
  // The application's last one that is not the main.
  if (own.size() < 2) fail("the application shows no window beside its main one");
  const std::size_t before = windows()["windows"].size();
  askToClose(d, own.back());
  waitUntil("the popped-out window has gone", [&] { return windows()["windows"].size() < before; }, 30000);
  if (!applicationRunning()) fail("the application ended with its popped-out window");
  note("the popped-out window was closed from its title bar");
}

void Journey::toFront() {
  if (liveApplications.size() < 2 || app_ <= 0 || frontApplication == app_) return;
  Display* d = xdisplay(display_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Window main = 0;
  while (!(main = mainWindow()) && std::chrono::steady_clock::now() < end) sleepMs(100);
  if (!main) return;
  // Asked of the window manager as a pager asks it, which it grants whoever has the focus now.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = main;
  event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(d, main);
  XSync(d, False);
  auto active = [&] {
    for (const auto& w : windowsOf(*look())) {
      if (w.value("active", false)) return true;
    }
    return false;
  };
  while (!active() && std::chrono::steady_clock::now() < end) sleepMs(100);
  // Drawn again where the other window covered it.
  settle(400);
  frontApplication = app_;
}

std::string Journey::applicationLog() const { return readAll(folder_ + "/application.log"); }

nlohmann::json Journey::windows() { return *look(); }

Answer Journey::look() {
  ++screenMoves;
  const auto since = std::chrono::steady_clock::now();
  auto answer = ask(probe_);
  ++spent.looks;
  spent.lookSeconds += secondsSince(since);
  return answer;
}

Answer Journey::settledLook() {
  ++screenMoves;
  XSync(xdisplay(display_), False);
  const auto since = std::chrono::steady_clock::now();
  auto answer = ask(probe_, "settled windows");
  ++spent.looks;
  spent.lookSeconds += secondsSince(since);
  if (answer->is_object() && !answer->value("settled", true)) ++spent.busy;
  return answer;
}

void Journey::settled() {
  ++screenMoves;
  // The server has taken the input once the sync returns; the application then handles it before it answers.
  XSync(xdisplay(display_), False);
  const auto since = std::chrono::steady_clock::now();
  const auto answer = ask(probe_, "settled");
  spent.settleSeconds += secondsSince(since);
  if (answer->is_object() && !answer->value("settled", true)) ++spent.busy;
}

std::vector<Seen> Journey::findAll(const Find& what) { return findIn(*look(), what); }

std::vector<Seen> Journey::findIn(const nlohmann::json& answer, const Find& what) {
  std::vector<Seen> out;
  if (!answer.is_object() || !answer.contains("windows")) return out;
  const auto& all = answer.at("windows");
  for (int wi = 0; wi < static_cast<int>(all.size()); ++wi) {
    const auto& window = all[wi];
    if (!what.window.empty() && window.value("title", "") != what.window) continue;
    const auto& widgets = window.at("widgets");
    // Ids of the widgets inside the outer match, when there is one.
    std::vector<bool> allowed(widgets.size(), !what.within);
    if (what.within) {
      int outer = -1;
      int seen = 0;
      for (const auto& w : widgets) {
        if (matches(w, *what.within) && seen++ == what.within->index) {
          outer = w.at("id").get<int>();
          break;
        }
      }
      if (outer < 0) continue;
      for (const auto& w : widgets) {
        int id = w.at("id").get<int>(), parent = w.at("parent").get<int>();
        allowed[id] = id == outer || (parent >= 0 && allowed[parent]);
      }
    }
    for (const auto& w : widgets) {
      if (allowed[w.at("id").get<int>()] && matches(w, what)) out.push_back(Seen{w, wi});
    }
  }
  return out;
}

std::optional<Seen> Journey::findNow(const Find& what) {
  auto all = findAll(what);
  if (static_cast<int>(all.size()) <= what.index) return std::nullopt;
  return all[what.index];
}

bool Journey::showsAny(const std::vector<Find>& any) {
  const auto answer = look();
  for (const auto& what : any) {
    if (static_cast<int>(findIn(*answer, what).size()) > what.index) return true;
  }
  return false;
}

std::optional<Seen> Journey::findSettled(const Find& what) {
  auto all = findIn(*settledLook(), what);
  if (static_cast<int>(all.size()) <= what.index) return std::nullopt;
  return all[what.index];
}

void Journey::waitUntil(const std::string& what, const std::function<bool()>& condition, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Looked at again soon, then less often: most conditions hold a moment after the input that brings them, and a
  // look costs the application a walk over its widgets.
  int pause = 20;
  while (!condition()) {
    if (!applicationRunning()) fail("the application ended while waiting until " + what);
    if (std::chrono::steady_clock::now() > end) fail("timed out waiting until " + what);
    const auto since = std::chrono::steady_clock::now();
    sleepMs(pause);
    spent.pollSeconds += secondsSince(since);
    pause = std::min(100, pause * 3 / 2);
  }
}

Seen Journey::waitFor(const Find& what, int timeoutMs, bool sensitive) {
  std::optional<Seen> found;
  waitUntil(what.describe() + " is shown" + (sensitive ? " and enabled" : ""), [&] {
    found = findNow(what);
    return found && found->width() > 0 && (!sensitive || found->sensitive());
  }, timeoutMs);
  return *found;
}

void Journey::waitGone(const Find& what, int timeoutMs) {
  waitUntil(what.describe() + " is gone", [&] { return !findNow(what); }, timeoutMs);
}

void Journey::settle(int ms) {
  XSync(xdisplay(display_), False);
  const auto since = std::chrono::steady_clock::now();
  sleepMs(ms);
  spent.settleSeconds += secondsSince(since);
}

void Journey::waitForInputAt(int x, int y) {
  // A modal window of the application takes every click outside it, and the blocking synchronisation dialog comes
  // and goes on its own: a click given while it is up is lost, as a user's would be.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto answer = look();
    // Blocked when modal windows are up and the point lies in none of them (a chooser opened over a modal dialog
    // is a modal window inside another). An open menu, a combo box's list opened from a modal dialog among them,
    // holds the pointer and takes a click wherever it reaches, past the dialog's edge too.
    bool modal = false, inModal = false;
    for (const auto& w : windowsOf(*answer)) {
      const auto& widgets = w.value("widgets", nlohmann::json::array());
      // A menu's window holds the menu alone: a GtkMenu or one of its kinds (a combo box's GtkTreeMenu, gtkmm's own
      // types), not a bar or an item.
      const bool menu = std::any_of(widgets.begin(), widgets.end(), [](const nlohmann::json& c) {
        const std::string type = c.value("type", std::string());
        return c.value("parent", -1) == 0 && type.size() >= 4 && type.compare(type.size() - 4, 4, "Menu") == 0;
      });
      if (!menu && !w.value("modal", false)) continue;
      modal |= !menu;
      const int left = w.value("x", 0), top = w.value("y", 0);
      if (x >= left && y >= top && x < left + w.value("w", 0) && y < top + w.value("h", 0)) inModal = true;
    }
    const bool blocked = modal && !inModal;
    // Given all the same after a while: a journey may click outside a modal window on purpose.
    if (!blocked) return;
    if (std::chrono::steady_clock::now() > end) {
      std::string windows;
      for (const auto& w : windowsOf(*answer)) {
        const auto& widgets = w.value("widgets", nlohmann::json::array());
        windows += " " + w.value("type", std::string()) + (w.value("modal", false) ? " modal" : "") + " at " +
                   std::to_string(w.value("x", 0)) + "," + std::to_string(w.value("y", 0)) + " " +
                   std::to_string(w.value("w", 0)) + "x" + std::to_string(w.value("h", 0)) +
                   (widgets.size() > 1 ? " (" + widgets[1].value("type", std::string()) + ")" : "") + ";";
      }
      note("a click at " + std::to_string(x) + ", " + std::to_string(y) + " outside the modal windows, given after 30 s:" +
           windows);
      return;
    }
    sleepMs(50);
  }
}

void Journey::clickScreen(int x, int y, int button) {
  toFront();
  waitForInputAt(x, y);
  Display* d = xdisplay(display_);
  // Each event once the application has taken the one before and drawn what it changed (a row lit under the
  // pointer, a button pressed in), however slowly a loaded machine runs it.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  settled();
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  settled();
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  settled();
}

void Journey::doubleClickAt(const Seen& widget) {
  toFront();
  waitForInputAt(widget.x() + widget.width() / 2, widget.y() + widget.height() / 2);
  Display* d = xdisplay(display_);
  XTestFakeMotionEvent(d, -1, widget.x() + widget.width() / 2, widget.y() + widget.height() / 2, CurrentTime);
  // Sent to an application that has nothing else to do: the toolkit counts the second press as a double one only
  // while its own timer from the first runs, so time spent on other work in between would split them.
  settled();
  // The server stamps each event as it takes it: sent back to back, the four are a few milliseconds apart.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
  }
  settled();
}

void Journey::clickCell(const SeenRow& row, std::size_t cell) {
  if (cell >= row.cells.size()) fail("the row has no cell " + std::to_string(cell));
  const auto& c = row.cells[cell];
  clickScreen(c.value("x", 0) + c.value("w", 0) / 2, c.value("y", 0) + c.value("h", 0) / 2);
}

void Journey::clickAt(const Seen& widget, int dx, int dy, int button) {
  int x = widget.x() + (dx < 0 ? widget.width() / 2 : dx);
  int y = widget.y() + (dy < 0 ? widget.height() / 2 : dy);
  clickScreen(x, y, button);
}

bool Journey::scrollIntoView(const Find& what) {
  toFront();
  bool scrolled = false;
  for (int turn = 0; turn < 60; ++turn) {
    // One look for the target and the scrolled windows around it.
    const auto answer = look();
    const auto all = findIn(*answer, what);
    std::optional<Seen> target;
    if (static_cast<int>(all.size()) > what.index) target = all[what.index];
    const auto& shown = windowsOf(*answer);
    if (!target || target->window >= static_cast<int>(shown.size())) break;
    const auto& widgets = shown[target->window].at("widgets");
    const int cx = target->x() + target->width() / 2, cy = target->y() + target->height() / 2;
    // The nearest scrolled window around it whose shown box leaves its middle out.
    int wheel = 0, wx = 0, wy = 0;
    for (int id = target->data.value("parent", -1); id >= 0 && id < static_cast<int>(widgets.size());
         id = widgets[id].value("parent", -1)) {
      const auto& w = widgets[id];
      if (w.value("type", "").find("ScrolledWindow") == std::string::npos) continue;
      const int top = w.value("y", 0), bottom = top + w.value("h", 0);
      const int left = w.value("x", 0), right = left + w.value("w", 0);
      if (cy >= top && cy < bottom && cx >= left && cx < right) continue;
      wheel = cy >= bottom ? 5 : cy < top ? 4 : cx >= right ? 7 : 6;
      wx = left + w.value("w", 0) / 2;
      wy = top + w.value("h", 0) / 2;
      break;
    }
    if (wheel == 0) break;
    Display* d = xdisplay(display_);
    XTestFakeMotionEvent(d, -1, wx, wy, CurrentTime);
    XTestFakeButtonEvent(d, wheel, True, CurrentTime);
    XTestFakeButtonEvent(d, wheel, False, CurrentTime);
    settled();
    scrolled = true;
  }
  return scrolled;
}

Seen Journey::click(const Find& what, int timeoutMs) {
  // Where it stays: a window that the window manager still places, or a page that slides in, moves what is on it.
  // Two looks in a row, each once the application has drawn a frame after all it had to do, find it at one place.
  std::optional<Seen> last;
  auto waitStill = [&] {
    last.reset();
    waitUntil(what.describe() + " is shown, enabled and still", [&] {
      const auto now = findSettled(what);
      bool still = now && last && now->width() > 0 && now->sensitive() && now->x() == last->x() &&
                   now->y() == last->y() && now->width() == last->width() && now->height() == last->height();
      last = now;
      return still;
    }, timeoutMs);
  };
  waitStill();
  if (scrollIntoView(what)) waitStill();
  clickAt(*last);
  return *last;
}

void Journey::typeLocation(const Find& chooser, const std::string& path) {
  toFront();
  const Find field = inside(chooser, ofType("GtkFileChooserEntry"));
  // Keys reach the chooser once the window manager has made its window the active one: pressed before, they went to
  // the window below it.
  waitUntil(chooser.describe() + " is in the active window", [&] {
    const auto answer = settledLook();
    const auto found = findIn(*answer, chooser);
    if (static_cast<int>(found.size()) <= chooser.index) return false;
    return windowsOf(*answer)[found[chooser.index].window].value("active", false);
  });
  // Ctrl+L is held until the chooser shows its location field, as a hand holds it: released at once, the releases
  // reached the field before it was realized and the toolkit complained ("WIDGET_REALIZED_FOR_EVENT").
  Display* d = xdisplay(display_);
  KeyCode control = XKeysymToKeycode(d, XK_Control_L), letter = XKeysymToKeycode(d, XK_l);
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeKeyEvent(d, letter, True, CurrentTime);
  settle(20);
  const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!findNow(field) && std::chrono::steady_clock::now() < shown) sleepMs(50);
  sleepMs(100);
  XTestFakeKeyEvent(d, letter, False, CurrentTime);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
  settle(40);
  for (int attempt = 1;; ++attempt) {
    waitUntil(field.describe() + " has the keyboard focus", [&] {
      auto now = findNow(field);
      return now && now->data.value("focus", false);
    });
    // What is there already (a name the chooser proposes, a half-typed path) is typed over, a character at a time
    // once the field has taken the one before: it completes folder names as they are typed.
    key("a", {"Control_L"});
    for (std::size_t at = 0; at < path.size();) {
      const auto lead = static_cast<unsigned char>(path[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      type(path.substr(at, length));
      at += length;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      auto now = findNow(field);
      // A folder's name is completed with its slash.
      if (now && (now->text() == path || now->text() == path + "/")) return;
      sleepMs(100);
    }

    if (attempt == 3) fail(field.describe() + " does not hold \"" + path + "\" after three tries");
  }
}

Seen Journey::clickToType(const Find& what, int timeoutMs) {
  Seen seen = click(what, timeoutMs);
  waitUntil(what.describe() + " has the keyboard focus", [&] {
    auto now = findNow(what);
    return now && now->data.value("focus", false);
  }, timeoutMs);
  return seen;
}

void Journey::drag(int fromX, int fromY, int toX, int toY) {
  toFront();
  Display* d = xdisplay(display_);
  XTestFakeMotionEvent(d, -1, fromX, fromY, CurrentTime);
  settled();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  settled();
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    XTestFakeMotionEvent(d, -1, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, CurrentTime);
    settle(25);
  }
  // Released once the application has followed every move, as a hand holds still before it lets go.
  settled();
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  settled();
}

void Journey::press(int x, int y) {
  toFront();
  Display* d = xdisplay(display_);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  settled();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  settled();
}

void Journey::moveTo(int x, int y) {
  XTestFakeMotionEvent(xdisplay(display_), -1, x, y, CurrentTime);
  settle(30);
}

void Journey::release() {
  settled();
  XTestFakeButtonEvent(xdisplay(display_), 1, False, CurrentTime);
  settled();
}

void Journey::wheel(const Seen& over, int clicks, int dx, int dy) {
  toFront();
  Display* d = xdisplay(display_);
  XTestFakeMotionEvent(d, -1, over.x() + (dx < 0 ? over.width() / 2 : dx), over.y() + (dy < 0 ? over.height() / 2 : dy),
                       CurrentTime);
  settle(40);
  // The wheel's notches are the fourth (up) and fifth (down) buttons.
  unsigned int button = clicks < 0 ? 4 : 5;
  for (int i = 0; i < std::abs(clicks); ++i) {
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    settle(30);
  }
  settled();
}

void Journey::dragOnto(const Seen& from, int dx, int dy, const Find& to, int toDx, int toDy) {
  toFront();
  Display* d = xdisplay(display_);
  const int x0 = from.x() + dx, y0 = from.y() + dy;
  XTestFakeMotionEvent(d, -1, x0, y0, CurrentTime);
  settle(40);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  settle(40);
  // Past the toolkit's threshold: the drag begins, and the page may lay itself out again.
  for (int i = 1; i <= 3; ++i) {
    XTestFakeMotionEvent(d, -1, x0 + 5 * i, y0 + 5 * i, CurrentTime);
    settle(40);
  }
  settle(250);
  auto centre = [&] {
    auto target = findNow(to);
    if (!target || target->width() <= 0) {
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      fail(to.describe() + " is not on the screen during the drag");
    }
    if (toDx >= 0 && toDy >= 0) return std::pair{target->x() + toDx, target->y() + toDy};
    return std::pair{target->x() + target->width() / 2, target->y() + target->height() / 2};
  };
  const int x1 = x0 + 15, y1 = y0 + 15;
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    auto [tx, ty] = centre();
    XTestFakeMotionEvent(d, -1, x1 + (tx - x1) * i / steps, y1 + (ty - y1) * i / steps, CurrentTime);
    settle(30);
  }
  for (int i = 0; i < 3; ++i) {
    auto [tx, ty] = centre();
    XTestFakeMotionEvent(d, -1, tx, ty, CurrentTime);
    settle(150);
  }
  settled();
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  settled();
}

void Journey::key(const std::string& name, const std::vector<std::string>& modifiers) {
  toFront();
  Display* d = xdisplay(display_);
  KeySym sym = XStringToKeysym(name.c_str());
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (!code) fail("the keyboard has no key " + name);
  std::vector<KeyCode> held;
  for (const auto& m : modifiers) {
    KeyCode mc = XKeysymToKeycode(d, XStringToKeysym(m.c_str()));
    if (!mc) fail("the keyboard has no key " + m);
    XTestFakeKeyEvent(d, mc, True, CurrentTime);
    held.push_back(mc);
  }
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  settled();
}

void Journey::type(const std::string& text) {
  toFront();
  Display* d = xdisplay(display_);
  KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (std::size_t at = 0; at < text.size();) {
    // One character of the UTF-8 text: Latin-1 characters are their own key symbols, the others Unicode's.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) fail("the text to type is not UTF-8: " + text);
    std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
    at += length;
    KeySym sym = point == '\n' ? XK_Return : point == '\t' ? XK_Tab : point < 0x100 ? point : 0x01000000u | point;
    KeyCode code = XKeysymToKeycode(d, sym);
    bool borrowed = false;
    if (!code) {
      // A character the keyboard has no key for is typed on a spare key given it for the moment, as an input
      // method would.
      int first = 0, last = 0, perCode = 0;
      XDisplayKeycodes(d, &first, &last);
      KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
      for (int c = last; c >= first && !code; --c) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) empty = empty && map[(c - first) * perCode + k] == NoSymbol;
        if (empty) code = static_cast<KeyCode>(c);
      }
      XFree(map);
      if (!code) fail("the keyboard has no spare key to type U+" + std::to_string(point));
      KeySym both[2] = {sym, sym};
      XChangeKeyboardMapping(d, code, 2, both, 1);
      XSync(d, False);
      settle(150);
      borrowed = true;
    }
    bool shifted = !borrowed && XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    // The keys reach the window in the order they are sent: they need no pause between them.
    XFlush(d);
    if (borrowed) {
      settle(100);
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d, code, 2, none, 1);
      XSync(d, False);
      settle(100);
    }
  }
  settled();
}

std::string Journey::screenshot(const std::string& name) {
  toFront();
  // What moves still (a page crossfading, a pop-up fading in) is pictured once it has come to rest. Settled twice: the
  // first frame after an input can still draw what it changed at its start (a chosen entry's list, a button that
  // became sensitive, both seen in their old look), the second draws them as the user sees them.
  if (applicationRunning()) {
    settled();
    settled();
  }
  Display* d = xdisplay(display_);
  XSync(d, False);
  ::Window root = DefaultRootWindow(d);
  XWindowAttributes attributes;
  XGetWindowAttributes(d, root, &attributes);
  // What the application shows: the box around its windows (with the window manager's frames), else the screen.
  int left = attributes.width, top = attributes.height, right = 0, bottom = 0;
  for (const auto& w : windowsOf(*look())) {
    left = std::min(left, w.value("x", 0) - 8);
    top = std::min(top, w.value("y", 0) - 32);
    right = std::max(right, w.value("x", 0) + w.value("w", 0) + 8);
    bottom = std::max(bottom, w.value("y", 0) + w.value("h", 0) + 8);
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, attributes.width);
  bottom = std::min(bottom, attributes.height);
  if (right <= left || bottom <= top) {
    left = top = 0;
    right = attributes.width;
    bottom = attributes.height;
  }
  int width = right - left, height = bottom - top;
  XImage* image = XGetImage(d, root, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  std::string path = folder_ + "/" + name + ".png";
  if (!image) return path + " (not taken)";
  // A true-colour screen's image holds its rows as BGRX already; another is read a pixel at a time.
  const bool bgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                    image->green_mask == 0xff00 && image->blue_mask == 0xff;
  std::vector<std::uint32_t> converted;
  if (!bgrx) {
    converted.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        converted[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
      }
    }
  }
  const bool written =
      bgrx ? writeBgrxPng(path, reinterpret_cast<const unsigned char*>(image->data), width, height, image->bytes_per_line)
           : writeBgrxPng(path, reinterpret_cast<const unsigned char*>(converted.data()), width, height, width * 4);
  XDestroyImage(image);
  return written ? path : path + " (not written)";
}

Picture Journey::screenArea(int x, int y, int width, int height) {
  toFront();
  Display* d = xdisplay(display_);
  XSync(d, False);
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) fail("the screen cannot be read at " + std::to_string(x) + "," + std::to_string(y));
  Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      picture.rgb[static_cast<std::size_t>(row) * width + column] =
          static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xffffffu;
    }
  }
  XDestroyImage(image);
  return picture;
}

Picture readPng(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw JourneyFailure("cannot read the picture " + path);
  }
  // Drawn onto an opaque surface: whatever format the file has, the pixels come out as RGB over white.
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(opaque);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(opaque);
  Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  const unsigned char* pixels = cairo_image_surface_get_data(opaque);
  const int stride = cairo_image_surface_get_stride(opaque);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<long>(y) * stride);
    for (int x = 0; x < width; ++x) picture.rgb[static_cast<std::size_t>(y) * width + x] = row[x] & 0xffffffu;
  }
  cairo_surface_destroy(opaque);
  cairo_surface_destroy(surface);
  return picture;
}

void writePng(const Picture& picture, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<long>(y) * stride);
    for (int x = 0; x < picture.width; ++x) row[x] = picture.at(x, y);
  }
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

std::uint32_t Journey::pixelAt(int x, int y) {
  toFront();
  Display* d = xdisplay(display_);
  // Read from one grab of the screen while nothing happened since it was taken, a moment ago: journeys read many
  // pixels in a row, and a round trip to the server for each took seconds on a loaded machine.
  const auto now = std::chrono::steady_clock::now();
  if (!grab_ || grabMoves_ != screenMoves || now - grabAt_ > std::chrono::milliseconds(100)) {
    if (grab_) XDestroyImage(static_cast<XImage*>(grab_));
    XSync(d, False);
    XWindowAttributes root;
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    grab_ = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(root.width),
                      static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    grabMoves_ = screenMoves;
    grabAt_ = now;
  }
  auto* image = static_cast<XImage*>(grab_);
  if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height)
    fail("the screen cannot be read at " + std::to_string(x) + "," + std::to_string(y));
  return static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
}

void Journey::resizeWindow(int width, int height) {
  toFront();
  Display* d = xdisplay(display_);
  const Window main = mainWindow();
  if (!main) fail("the application's window is not among the window manager's");
  XResizeWindow(d, main, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(d, False);
  waitUntil("the window is " + std::to_string(width) + "x" + std::to_string(height), [&] {
    const auto answer = look();
    const auto& shown = windowsOf(*answer);
    return !shown.empty() && shown[0].value("w", 0) == width && shown[0].value("h", 0) == height;
  });
  settle(200);
}

std::string Journey::shownTexts() {
  auto answer = windows();
  if (!answer.is_object()) return "(the application does not answer)";
  std::string out;
  for (auto& window : answer["windows"]) {
    out += "\n  window \"" + window.value("title", "") + "\" (" + window.value("type", "") +
           (window.value("active", false) ? ", active" : "") + "):";
    std::string last;
    for (auto& w : window["widgets"]) {
      std::string t = w.value("text", w.value("a11y", ""));
      if (t.empty() || t == last) continue;
      last = t;
      out += " [" + t + (w.value("sensitive", true) ? "" : " (disabled)") + "]";
    }
  }
  return out;
}

void Journey::fail(const std::string& message) {
  std::string shot = screenshot(std::to_string(stepNumber_) + "-" + safeName(stepName_) + "-failed");
  // Every widget the probe saw, for a closer look than the texts below.
  writeAll(shot.substr(0, shot.size() - 4) + ".json", windows().dump(1));
  std::string log = applicationLog();
  auto lines = 0;
  auto cut = log.size();
  while (cut > 0 && lines < 25) {
    cut = log.rfind('\n', cut - 1);
    if (cut == std::string::npos) {
      cut = 0;
      break;
    }
    ++lines;
  }
  throw JourneyFailure("journey " + name_ + ", step " + std::to_string(stepNumber_) + " \"" + stepName_ + "\": " +
                       message + "\nThe windows showed:" + shownTexts() + "\nScreenshot: " + shot +
                       "\nThe application's log ends:\n" + log.substr(cut));
}

std::string Journey::stepScreenshot() {
  std::string shot = screenshot(std::to_string(stepNumber_) + "-" + safeName(stepName_));
  // For writing a journey: every widget of every step, beside its screenshot.
  if (const char* dump = std::getenv("VELTRA_JOURNEY_DUMP"); dump && std::string(dump) == "1") {
    writeAll(shot.substr(0, shot.size() - 4) + ".json", windows().dump(1));
  }
  return shot;
}

void Journey::checkWindowFits() {
  const auto answer = look();
  if (windowsOf(*answer).empty()) return;
  // The first window is the application's own; only resizeWindow makes it smaller.
  const auto& window = windowsOf(*answer)[0];
  int width = window.value("w", 0), height = window.value("h", 0);
  if (width <= kWindowWidth && height <= kWindowHeight) return;
  // The innermost widgets that need more than the window had: what made it grow.
  std::string needs;
  const auto& widgets = window.at("widgets");
  std::vector<bool> grown(widgets.size(), false);
  for (const auto& w : widgets) {
    if (w.value("minH", 0) > kWindowHeight - 40 || w.value("minW", 0) > kWindowWidth) grown[w.at("id").get<int>()] = true;
  }
  for (const auto& w : widgets) {
    int parent = w.at("parent").get<int>();
    if (parent >= 0 && grown[w.at("id").get<int>()]) grown[parent] = false;
  }
  for (const auto& w : widgets) {
    if (!grown[w.at("id").get<int>()]) continue;
    needs += " " + w.value("type", std::string()) + (w.contains("name") ? " \"" + w.value("name", "") + "\"" : "") +
             " needs " + std::to_string(w.value("minW", 0)) + "x" + std::to_string(w.value("minH", 0)) + ";";
  }
  fail("the window grew from " + std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight) + " to " +
       std::to_string(width) + "x" + std::to_string(height) + ":" + needs);
}

std::string Journey::stamp() const {
  // The wall clock, to set beside the application's log, and the seconds since the journey began, to see where
  // its time goes.
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", std::gmtime(&seconds));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
  char out[64];
  std::snprintf(out, sizeof out, "%s.%03d (+%.1f s)", clock, static_cast<int>(ms), since);
  return out;
}

void Journey::note(const std::string& what) {
  std::cout << "journey " << name_ << ": at " << stamp() << ": " << what << std::endl;
}

void Journey::step(const std::string& what) {
  if (stepNumber_ > 0) {
    stepScreenshot();
    checkWindowFits();
  }
  char before[160] = "";
  if (stepNumber_ > 0) {
    std::snprintf(before, sizeof before,
                  " (step %d: %d looks %.1f s, %d unchanged, pauses %.1f s: polls %.1f, settles %.1f, %d busy)",
                  stepNumber_, spent.looks, spent.lookSeconds, spent.same, spent.pauseSeconds, spent.pollSeconds,
                  spent.settleSeconds, spent.busy);
  }
  spent = {};
  ++stepNumber_;
  stepName_ = what;
  std::cout << "journey " << name_ << ": step " << stepNumber_ << " at " << stamp() << before << ": " << what
            << std::endl;
}

void Journey::finish() {
  // Whatever moves after the last action (a dialog closing, a list filling) is on the last screenshot.
  sleepMs(300);
  std::cout << "journey " << name_ << ": last screenshot " << stepScreenshot() << std::endl;
  char last[160];
  std::snprintf(last, sizeof last,
                "finished (step %d: %d looks %.1f s, %d unchanged, pauses %.1f s: polls %.1f, settles %.1f, %d busy)",
                stepNumber_, spent.looks, spent.lookSeconds, spent.same, spent.pauseSeconds, spent.pollSeconds,
                spent.settleSeconds, spent.busy);
  note(last);
  checkWindowFits();
}

void Journey::standInControl(const std::string& method, const std::string& path, const nlohmann::json& body) {
  httplib::Client client(backend_->baseUrl());
  client.set_read_timeout(15, 0);
  auto answer = method == "PUT"      ? client.Put(path, body.dump(), "application/json")
                : method == "DELETE" ? client.Delete(path)
                                     : client.Post(path, body.dump(), "application/json");
  if (!answer || answer->status < 200 || answer->status >= 300) {
    fail("the stand-in did not take " + method + " " + path + (answer ? ": " + std::to_string(answer->status) : ""));
  }
}

std::vector<std::vector<std::string>> Journey::standInRows(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  std::string tenants = backend_->dataDir() + "/tenants";
  if (!fs::exists(tenants)) return rows;
  for (const auto& entry : fs::directory_iterator(tenants)) {
    if (entry.path().extension() != ".sqlite") continue;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      continue;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
          auto* text = sqlite3_column_text(statement, c);
          row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  return rows;
}

void Journey::sendFromAnotherDevice(const std::string& deviceId, const std::vector<nlohmann::json>& operations) {
  auto known = devices_.find(deviceId);
  if (known == devices_.end()) {
    try {
      known = devices_.emplace(deviceId, dev_backend::testing::openDeviceSession(*backend_, deviceId)).first;
    } catch (const std::exception& e) {
      fail("the device " + deviceId + " could not sign in: " + e.what());
    }
  }
  // Every transaction a new id, later than the ones before it.
  static std::int64_t next = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count() * 1000;
  const std::int64_t id = ++next;
  httplib::Client client(backend_->baseUrl());
  client.set_read_timeout(60, 0);
  // The other device holds the rows as the stand-in does: its updates and deletes carry the versions held there.
  nlohmann::json held = nlohmann::json::array();
  if (auto versions = client.Get("/control/version-hashes?tenant=" + std::to_string(known->second.tenantId));
      versions && versions->status == 200) {
    held = nlohmann::json::parse(versions->body, nullptr, false).value("records", nlohmann::json::array());
  }
  nlohmann::json list = nlohmann::json::array();
  std::int64_t operationId = id * 100;
  for (nlohmann::json op : operations) {
    op["id"] = std::to_string(++operationId);
    op["transactionId"] = id;
    if ((op["kind"] == "UPDATE" || op["kind"] == "DELETE") && op.value("versionHash", nlohmann::json()).is_null()) {
      for (const auto& record : held) {
        if (record["table"] == op["table"] && record["primaryKey"] == op["primaryKey"]) {
          op["versionHash"] = record["versionHash"];
        }
      }
    }
    list.push_back(std::move(op));
  }
  const nlohmann::json transaction = {{"id", std::to_string(id)}, {"operations", std::move(list)}};
  httplib::Headers headers;
  for (const auto& [name, value] : known->second.headers()) headers.emplace(name, value);
  auto answer = client.Post("/r/v1/database/transactions/online", headers, transaction.dump(), "application/json");
  if (!answer || answer->status != 200) {
    fail("the stand-in refused the device's changes: " +
         (answer ? std::to_string(answer->status) + " " + answer->body : std::string("no answer")));
  }
  // Taken, or refused as its event says.
  auto events = client.Get("/r/v1/database/events?startId=1&endId=1000000000", headers);
  if (events && events->status == 200) {
    for (const auto& event : nlohmann::json::parse(events->body, nullptr, false)) {
      if (event["header"].value("originTransactionId", std::int64_t{0}) != id) continue;
      if (event.value("eventType", "") != "DATABASE_CHANGES") fail("the stand-in refused the device's changes: " + event.dump());
    }
  }
}

nlohmann::json rowOperation(const std::string& kind, const std::string& table, const nlohmann::json& primaryKey,
                            const nlohmann::json& values) {
  nlohmann::json changes = nlohmann::json::object();
  for (const auto& [column, value] : values.items()) changes[column] = {{"oldValue", nullptr}, {"newValue", value}};
  return {{"creationDate", "2026-12-30T00:00:00.000Z"},
          {"kind", kind},
          {"table", table},
          {"primaryKey", primaryKey},
          {"changes", std::move(changes)},
          {"versionHash", nullptr},
          {"schemaVersion", 19},
          {"squashedAt", nullptr}};
}

std::vector<std::string> Journey::encryptedDatabases() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(home_ + "/data", ec)) {
    if (!entry.is_regular_file()) continue;
    auto name = entry.path().filename().string();
    if (name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal")) continue;
    std::string head(16, '\0');
    std::ifstream(entry.path(), std::ios::binary).read(head.data(), 16);
    auto ext = entry.path().extension().string();
    if (head.rfind("SQLite format 3", 0) == 0) fail("the database " + entry.path().string() + " is not encrypted");
    if (ext == ".db" || ext == ".sqlite" || ext == ".sqlite3") found.push_back(entry.path().string());
  }
  if (found.empty()) fail("the user's data folder holds no database");
  return found;
}

namespace {
std::vector<std::string> encodeArguments(std::vector<std::string> inputs, const std::string& duration,
                                         const std::string& path) {
  std::vector<std::string> args{"ffmpeg", "-loglevel", "error", "-y"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  for (const char* a : {"-f", "lavfi", "-i"}) args.emplace_back(a);
  args.push_back("sine=frequency=440:duration=" + duration);
  for (const char* a : {"-t"}) args.emplace_back(a);
  args.push_back(duration);
  for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2",
                        "-preset", "ultrafast", "-c:a", "aac", "-shortest"}) {
    args.emplace_back(a);
  }
  args.push_back(path);
  return args;
}
}  // namespace

std::string Journey::makeVideoOfPicture(const std::string& name, const std::string& picture, int seconds) {
  std::string path = home_ + "/Videos/" + name;
  return runEncoder(encodeArguments({"-loop", "1", "-framerate", "25", "-i", picture}, std::to_string(seconds), path),
                    path);
}

std::string Journey::makeVideo(const std::string& name, int seconds) {
  std::string path = home_ + "/Videos/" + name;
  std::string duration = std::to_string(seconds);
  return runEncoder(
      encodeArguments({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=" + duration}, duration, path), path);
}

std::string Journey::runEncoder(std::vector<std::string> args, const std::string& path) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) fail("cannot run ffmpeg");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(path)) fail("ffmpeg made no video " + path);
  return path;
}

void Journey::signIn(const std::string& login) {
  step(login == "dev@veltra.test" ? std::string("sign in through the browser")
                                  : "sign in through the browser as " + login);
  // The journey's browser signs in whom this file names (see journey_browser.cpp).
  writeAll(home_ + "/journey-login", login + "\n");
  click(label("Login"), 60000);
  // A user of one club enters it at once, else chooses it; who set a PIN code on this device before may be let in
  // at once, or give it.
  auto pinOrIn = [&] { return showsAny({label("Set PIN code"), label("Enter"), label("Applications")}); };
  waitUntil("the club or the PIN code is asked for", [&] {
    return showsAny({label("Set PIN code"), label("Enter"), label("Applications"), label("Veltra Dev Club")});
  }, 60000);
  if (!pinOrIn()) {
    click(label("Veltra Dev Club"));
    waitUntil("the PIN code is asked for", pinOrIn, 30000);
  }
  if (findNow(label("Applications"))) {
    // In already.
  } else if (findNow(label("Set PIN code"))) {
    step("set a PIN code");
    for (int field = 0; field < 2; ++field) {
      clickToType(ofType("GtkEntry", field));
      type("13579");
    }
    click(label("Continue"));
    click(label("Enter application"), 30000);
  } else {
    step("give the PIN code");
    clickToType(ofType("GtkEntry"));
    type("13579");
    click(label("Enter"));
  }
  step("the signed-in window");
  // The first synchronisation holds the window until it has ended; the applications are there once it has.
  waitFor(label("Applications"), 90000);
  note("the rail is shown");
  waitUntil("the first synchronisation has ended", [&] { return !findNow(ofType("GtkSpinner")); }, 90000);
  note("the first synchronisation has ended");
}

void Journey::restartApplication(bool asANewDevice) {
  stopApplication();
  note("the application has ended");
  if (asANewDevice) {
    std::error_code ec;
    for (const auto& path : encryptedDatabases()) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
    }
  }
  startApplication();
  waitUntil("the application shows its window again", [&] {
    return !windowsOf(*look()).empty();
  }, 60000);
  // Mapped is not drawn: the step's picture waits for the window's first frames.
  settled();
  note("the application shows its window again");
}

void Journey::comeBack() {
  step("back in the application");
  waitUntil("the sign-in, the PIN code or the rail", [&] {
    return showsAny({label("Login"), label("Enter"), label("Applications")});
  }, 90000);
  if (findNow(label("Login"))) {
    signIn();
    return;
  }
  if (!findNow(label("Applications"))) {
    clickToType(ofType("GtkEntry"));
    type("13579");
    click(label("Enter"));
  }
  waitFor(label("Applications"), 90000);
  waitUntil("the first synchronisation has ended", [&] { return !findNow(ofType("GtkSpinner")); }, 90000);
}

void Journey::signOut() {
  step("end the session from the rail");
  click(namedFrom("nav_rail_end_session"), 30000);
  waitFor(label("Login"), 60000);
}

int colourDistance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
    most = std::max(most, std::abs(d));
  }
  return most;
}

std::vector<Card> tableCards(Journey& j) {
  const Seen graph = j.waitFor(namedFrom("ddm_graph"), 30000);
  constexpr int kStep = 6;
  const int columns = graph.width() / kStep, rows = graph.height() / kStep;
  std::vector<std::uint32_t> grid(static_cast<std::size_t>(columns * rows));
  std::map<std::uint32_t, int> counts;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const auto colour = j.pixelAt(graph.x() + c * kStep, graph.y() + r * kStep);
      grid[static_cast<std::size_t>(r * columns + c)] = colour;
      ++counts[colour];
    }
  // The canvas is the commonest colour; the cards' fill is the one of the next few whose patches have a card's size.
  std::vector<std::pair<int, std::uint32_t>> ranked;
  for (auto [colour, n] : counts) ranked.emplace_back(n, colour);
  std::sort(ranked.rbegin(), ranked.rend());
  std::vector<Card> cards;
  for (std::size_t candidate = 1; candidate < std::min<std::size_t>(ranked.size(), 6) && cards.empty(); ++candidate) {
    const std::uint32_t fill = ranked[candidate].second;
    auto isFill = [&](int x, int y) { return colourDistance(j.pixelAt(x, y), fill) < 8; };
    std::vector<int> seen(grid.size(), 0);
    for (int start = 0; start < static_cast<int>(grid.size()); ++start) {
      if (seen[static_cast<std::size_t>(start)] || grid[static_cast<std::size_t>(start)] != fill) continue;
      Card box{columns, rows, -1, -1};
      std::vector<int> stack{start};
      seen[static_cast<std::size_t>(start)] = 1;
      while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int r = at / columns, c = at % columns;
        box.left = std::min(box.left, c);
        box.right = std::max(box.right, c);
        box.top = std::min(box.top, r);
        box.bottom = std::max(box.bottom, r);
        // Text inside a card breaks the fill: neighbours two cells away still join.
        for (int dr = -2; dr <= 2; ++dr)
          for (int dc = -2; dc <= 2; ++dc) {
            const int nr = r + dr, nc = c + dc;
            if (nr < 0 || nc < 0 || nr >= rows || nc >= columns) continue;
            const int next = nr * columns + nc;
            if (seen[static_cast<std::size_t>(next)] || grid[static_cast<std::size_t>(next)] != fill) continue;
            seen[static_cast<std::size_t>(next)] = 1;
            stack.push_back(next);
          }
      }
      const int width = (box.right - box.left + 1) * kStep, height = (box.bottom - box.top + 1) * kStep;
      if (width < 120 || width > 420 || height < 30 || height > 100) continue;
      Card card{graph.x() + box.left * kStep, graph.y() + box.top * kStep, graph.x() + box.right * kStep,
                graph.y() + box.bottom * kStep};
      // The edges to the pixel: the right one half-way down, top and bottom just inside the right edge, where no
      // text is drawn.
      const int middle = (card.top + card.bottom) / 2;
      while (isFill(card.right + 1, middle)) ++card.right;
      while (isFill(card.right - 8, card.top - 1)) --card.top;
      while (isFill(card.right - 8, card.bottom + 1)) ++card.bottom;
      cards.push_back(card);
    }
  }
  // Top to bottom, then left to right.
  std::sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return cards;
}

Find namedShowing(std::string prefix, std::string text) {
  Find f = namedFrom(std::move(prefix));
  f.label = std::move(text);
  return f;
}

// The open-form glyph of a card: the first of two 24-pixel icons (a thin space between them) that end 16 before the
// card's right edge, on a card 56 high; a zoomed graph scales all of it.
namespace {
std::pair<int, int> openFormGlyph(const Card& card) {
  const double scale = (card.bottom - card.top + 1) / 56.0;
  return {card.right - static_cast<int>((16 + 52 - 12) * scale), (card.top + card.bottom) / 2};
}
}  // namespace

// The designer's graph, a card's open-form glyph pressed: the transient form over that card's table, whose root
// frame names `table`; another card is tried when the first one was some other table.
void openFormOf(Journey& j, const std::string& table) {
  j.waitFor(namedFrom("ddm_graph"), 30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Found again each time: the graph moves once a form was open over it.
    const auto cards = tableCards(j);
    if (cards.empty()) j.fail("the graph shows no table card");
    const Card& card = cards[static_cast<std::size_t>(attempt) % cards.size()];
    const auto [x, y] = openFormGlyph(card);
    j.clickScreen(x, y);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < limit && !j.findNow(namedFrom("ddm_form_transient")))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!j.findNow(namedFrom("ddm_form_transient"))) {
      j.screenshot("no-form-from-card-" + std::to_string(attempt));
      continue;
    }
    j.waitFor(namedFrom("dm_dataview_table:"), 30000);
    if (j.findNow(inside(namedFrom("dm_dataview_table:", 0), label(table)))) return;
    j.click(namedFrom("ddm_back"));
    j.waitGone(namedFrom("ddm_form_transient"), 30000);
    j.waitFor(namedFrom("ddm_graph"), 30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  j.fail("no card opened the form of " + table);
}

void renameOpenTable(Journey& j, const std::string& name) {
  j.click(namedFrom("ddm_table_rename"));
  j.clickToType(inside(namedFrom("ddm_table_name"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type(name);
  j.key("Return");
  j.waitFor(inside(namedFrom("ddm_table_title"), label(name)), 30000);
}

DesignerTable squadTable(Journey& j) {
  DesignerTable squad;
  const auto tables = j.standInRows("SELECT id FROM dynamic_database__dynamic_tables WHERE name = 'Squad'");
  if (tables.size() != 1) j.fail("the club's data holds no one Squad table");
  squad.table = "dynamic_database__dynamic_" + tables.front().front();
  for (const auto& row : j.standInRows("SELECT id, name FROM dynamic_column_properties WHERE table_id = " +
                                       tables.front().front()))
    squad.columns[row[1]] = row[0];
  return squad;
}

void dropPlayersAsList(Journey& j, double x, double y, const std::string& typesShot) {
  const Find canvas = inside(namedFrom("dm_format_view"), ofType("GtkLayout"));
  for (int attempt = 0; attempt < 3 && !j.findNow(namedFrom("dm_ds_dialog")); ++attempt) {
    const Seen tile = j.waitFor(label("Players"));
    const Seen area = j.waitFor(canvas);
    j.dragOnto(tile, tile.width() / 2, tile.height() / 2, canvas, static_cast<int>(area.width() * x),
               static_cast<int>(area.height() * y));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit && !j.findNow(namedFrom("dm_ds_dialog")))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.waitFor(namedFrom("dm_ds_dialog"), 30000);
  j.click(namedFrom("dm_dataview_display_list"));
  j.click(namedFrom("dm_dataview_source_all"));
  j.click(namedFrom("dm_dataview_mode_view"));
  j.waitFor(namedFrom("dm_dataview_next"), 20000, true);
  if (!typesShot.empty()) j.screenshot(typesShot);
  j.click(namedFrom("dm_dataview_next"));
  j.waitFor(namedFrom("dm_dataview_columns_body"), 30000);
}

void makeSquadWithPlayerAndGoals(Journey& j, const std::string& name) {
  j.step("the designer: " + name + ", with a player and goals");
  makeFirstDesignerTable(j, name);
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Player");
  // The entry below text is a number.
  pickDraftType(j, 1, "Home", "Down", 1);
  nameRow(j, 1, "Goals");
  j.waitUntil("the club's data holds both columns", [&] {
    const auto squad = squadTable(j);
    return squad.columns.count("Player") && squad.columns.count("Goals") && squad.columns.count("id");
  }, 60000);
  j.click(namedFrom("ddm_table_back"));
}

void writeSquadRecords(Journey& j, int count, const std::function<std::string(int)>& playerOf,
                       const std::function<std::int64_t(int)>& idOf) {
  j.step("its " + std::to_string(count) + " records, written by another device");
  const DesignerTable squad = squadTable(j);
  std::vector<nlohmann::json> inserts;
  for (int n = 1; n <= count; ++n) {
    const nlohmann::json values = {{squad.column("Player"), playerOf(n)},
                                   {squad.column("Goals"), n},
                                   {squad.column("created_at"), 1798588800000 + n},
                                   {squad.column("updated_at"), 1798588800000 + n},
                                   {squad.column("created_by_artifact_coordinate_id"), nullptr}};
    inserts.push_back(rowOperation("INSERT", squad.table, {{squad.column("id"), idOf(n)}}, values));
  }
  j.sendFromAnotherDevice("device-tablet", inserts);
  j.waitUntil("the club's data holds the " + std::to_string(count) + " records", [&] {
    return j.standInRows("SELECT COUNT(*) FROM " + squad.table).front().front() == std::to_string(count);
  }, 30000);
}

void makeFirstDesignerTable(Journey& j, const std::string& name) {
  j.click(namedFrom("nav_rail_database"));
  j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  j.click(namedFrom("ddm_create_table_button"));
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 1")), 30000);
  renameOpenTable(j, name);
}

void pickDraftType(Journey& j, int row, const char* from, const char* step, int steps) {
  j.click(namedFrom("ddm_column_type:", row));
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key(from);
  for (int i = 0; i < steps; ++i) j.key(step);
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
}

void nameRow(Journey& j, int row, const std::string& name) {
  j.clickToType(namedFrom("ddm_column_name:", row));
  j.key("a", {"Control_L"});
  j.type(name);
  j.key("Return");
}

std::size_t storedColumns(Journey& j, const std::string& table) {
  return j.standInRows("SELECT c.id FROM dynamic_database__dynamic_columns c "
                       "JOIN dynamic_database__dynamic_table_properties p ON p.id = c.table_property_id "
                       "JOIN dynamic_database__dynamic_tables t ON t.id = p.table_id "
                       "WHERE t.name = '" + table + "' AND c.system = 0").size();
}

void startTemplate(Journey& j, const std::string& name) {
  j.step("the documents from the applications: a new template named " + name);
  j.click(label("Applications"));
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type(name);
  j.waitFor(inside(namedFrom("dm_template_name_field"), label(name)));
}

void addSquadDataSource(Journey& j, bool fromEditor) {
  j.step(fromEditor ? "its data source from the editor: the Squad table, from the side sheet"
                    : "its data source: the Squad table, from the side sheet");
  j.click(namedFrom(fromEditor ? "dm_editor_datasource_add" : "dm_datasource_add"), 20000);
  j.waitFor(namedFrom("dm_datasource_panel"), 20000);
  if (!j.findNow(namedFrom("dm_datasource_dialog_table:"))) {
    if (auto group = j.findNow(namedFrom("dm_datasource_dialog_category:"))) j.clickAt(*group);
  }
  j.waitFor(namedFrom("dm_datasource_dialog_table:"), 20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  j.clickToType(namedFrom("dm_datasource_dialog_name"));
  j.key("a", {"Control_L"});
  j.type("Players");
  // The sheet slides in: its box is ticked once it stands still, as a user waits for it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const Seen table = j.waitFor(namedFrom("dm_datasource_dialog_table:"));
    if (table.active().value_or(false)) break;
    j.clickAt(table, 10, table.height() / 2);
  }
  j.waitUntil("the table is ticked", [&] {
    const auto table = j.findNow(namedFrom("dm_datasource_dialog_table:"));
    return table && table->active().value_or(false);
  });
  j.waitFor(namedFrom("dm_datasource_dialog_save"), 20000, true);
  j.click(namedFrom("dm_datasource_dialog_save"));
  j.waitGone(namedFrom("dm_datasource_panel"), 20000);
  if (fromEditor) j.waitFor(label("Players"), 30000);
  else j.waitFor(namedFrom("dm_datasource_row:"), 20000);
}

void createWithPlayers(Journey& j) {
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  j.waitFor(label("Players"), 30000);
}

void openFirstTemplate(Journey& j) {
  j.click(namedFrom("dm_template_row:", 0), 30000);
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.click(namedFrom("dm_template_open_editor"), 30000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
}

CopiedElsewhere::CopiedElsewhere(Journey& j, std::size_t bytes) {
  const std::string command = std::string("'") + VELTRA_JOURNEY_CLIPBOARD + "' " + std::to_string(bytes);
  program_ = popen(command.c_str(), "r");
  if (!program_) j.fail("cannot start " + command);
  char line[64] = {};
  if (!std::fgets(line, sizeof line, program_) || std::string(line) != "ready\n") {
    pclose(program_);
    program_ = nullptr;
    j.fail("another program could not take the clipboard");
  }
}

CopiedElsewhere::~CopiedElsewhere() {
  if (program_) pclose(program_);
}

void pickRedFill(Journey& j) {
  j.click(namedFrom("cf_bg_color_picker"));
  j.click(namedFrom("color_swatch_FFF44336"), 20000);
  j.click(namedFrom("color_picker_apply"));
  j.waitGone(namedFrom("color_picker_apply"));
}

void createTemplateNamed(Journey& j, const std::string& name) {
  j.click(namedFrom("app_card_document_manager-setup"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type(name);
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
}

Seen whereItStands(Journey& j, const Seen& element) {
  Find same = namedFrom(element.data.value("name", ""));
  std::optional<Seen> last;
  j.waitUntil("the element stands still", [&] {
    auto now = j.findSettled(same);
    bool still = now && last && now->x() == last->x() && now->y() == last->y() && now->width() == last->width();
    last = now;
    return still;
  });
  return *last;
}

Band elementsBand(Journey& j) {
  Band band;
  for (const auto& e : j.findAll(namedFrom("dm_element:"))) {
    const Seen now = whereItStands(j, e);
    band.left = std::min(band.left, now.x());
    band.top = std::min(band.top, now.y());
    band.right = std::max(band.right, now.x() + now.width());
    band.bottom = std::max(band.bottom, now.y() + now.height());
  }
  return band;
}

void openForTyping(Journey& j, const Seen& element) {
  // Found again where it stands still: the page moves while the side panels come and go.
  for (int attempt = 0; attempt < 3; ++attempt) {
    j.doubleClickAt(whereItStands(j, element));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < limit) {
      if (j.findNow(namedFrom("dm_text_box:"))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
}

void typeIntoBox(Journey& j, const Seen& shown, const std::string& text) {
  const Find typed = inside(namedFrom("dm_text_box:"), label(text));
  // Typed again, as a user would, when the keys went to a dialog that came up meanwhile (the window's own
  // synchronisation after a refused edit): such keys never reach the box.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!j.findNow(namedFrom("dm_text_box:"))) openForTyping(j, shown);
    j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
    j.key("a", {"Control_L"});
    j.type(text);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!j.findNow(typed) && std::chrono::steady_clock::now() < limit) sleepMs(150);
    if (j.findNow(typed)) break;
  }
  const Seen element = j.waitFor(namedFrom(shown.data.value("name", "")));
  j.waitFor(typed);
  leaveBoxAbove(j, element);
}

void leaveBoxAbove(Journey& j, const Seen& element) {
  // Clicked again while the box stays open, as a user would: a click that a passing dialog took is lost.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Seen now = whereItStands(j, element);
    j.clickScreen(now.x() + now.width() / 2, now.y() - 150);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (j.findNow(namedFrom("dm_text_box:")) && std::chrono::steady_clock::now() < limit) sleepMs(100);
    if (!j.findNow(namedFrom("dm_text_box:"))) return;
  }
  j.waitGone(namedFrom("dm_text_box:"));
}

namespace {

// A lone glyph of the icon font (a private-use code point), as the icons' labels show.
bool iconGlyph(const std::string& text) {
  const auto lead = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  return text.size() == 3 && (lead == 0xEE || lead == 0xEF);
}

}  // namespace

bool storedInDocument(Journey& j, const std::string& document, const std::string& text) {
  // An element's configuration is kept as a blob: the text is looked for in its hexadecimal.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return !j.standInRows("SELECT e.id FROM document_manager__free_doc_elements e JOIN "
                        "document_manager__free_containers c ON c.id = e.container_id JOIN "
                        "document_manager__free_documents d ON d.id = c.document_id WHERE d.name = '" + document +
                        "' AND instr(hex(e.config), '" + hex + "') > 0")
              .empty();
}

std::optional<Seen> nameLabel(Journey& j, int row) {
  // The row paints its name where its label was.
  for (const auto& shown : j.findAll(inside(namedFrom("dm_template_row:", row), namedFrom("dm_template_row_title")))) {
    if (!shown.text().empty() && !iconGlyph(shown.text())) return shown;
  }
  return std::nullopt;
}

std::vector<std::string> templateNames(Journey& j) {
  std::vector<std::string> names;
  const int rows = static_cast<int>(j.findAll(namedFrom("dm_template_row:")).size());
  for (int i = 0; i < rows; ++i) {
    const auto shown = nameLabel(j, i);
    names.push_back(shown ? shown->text() : std::string());
  }
  return names;
}

std::optional<SeenRow> permissionsRow(Journey& j, const std::string& under, const std::string& name) {
  auto table = j.findNow(namedFrom("permissions_table"));
  if (!table) return std::nullopt;
  bool inside = under.empty();
  // The owner's row carries its chip after the name.
  auto named = [](const SeenRow& row, const std::string& wanted) {
    return row.text(0) == wanted || row.text(0) == wanted + " Owner";
  };
  for (const auto& row : table->rows()) {
    if (row.depth == 0) inside = under.empty() || named(row, under);
    if (inside && named(row, name) && (row.depth == 0) == under.empty()) return row;
  }
  return std::nullopt;
}

void addPermissionReceiver(Journey& j, const std::string& shown) {
  j.click(namedFrom("permissions_receiver_field"), 30000);
  j.click(inside(ofType("GtkPopover"), label(shown)), 30000);
  j.click(inside(ofType("GtkPopover"), ofType("GtkButton")));
  j.click(namedFrom("permissions_add_receivers"));
}

void waitForViewAlone(Journey& j, const std::string& receiver, std::size_t view, std::size_t edit) {
  j.waitUntil(receiver + "'s view box alone is ticked", [&] {
    auto row = permissionsRow(j, "", receiver);
    return row && row->active(view).value_or(false) && !row->active(edit).value_or(true);
  });
}

std::vector<std::vector<std::string>> storedPermissionsOf(Journey& j, const std::string& email) {
  return j.standInRows(
      "SELECT p.permissions FROM authentication_controller__artifact_permissions p JOIN "
      "authentication_controller__users u ON u.id = p.target_id WHERE p.target_type = 'USER' AND "
      "u.email = '" + email + "'");
}

void chooseInDropDown(Journey& j, const std::string& key, int steps) {
  j.click(inside(namedFrom(key), ofType("GtkComboBoxText")), 20000);
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Home");
  for (int i = 0; i < steps; ++i) j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
}

void makeContractsTable(Journey& j) {
  j.step("Contracts: a term and the player it belongs to");
  j.click(namedFrom("ddm_table_back"));
  j.click(namedFrom("ddm_create_table_button"), 30000);
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 2")), 30000);
  renameOpenTable(j, "Contracts");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Term");
  pickDraftType(j, 1, "End", "Up", 1);
  j.click(namedFrom("relationTargetSelect"), 30000);
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  j.clickToType(namedFrom("ddm_relation_name"));
  j.type("player");
  j.click(namedFrom("ddm_relation_confirm"), 20000);
  j.waitGone(namedFrom("ddm_relation_confirm"));
  nameRow(j, 1, "contracts");
  j.waitUntil("the club's data holds the relation", [&] {
    return !j.standInRows("SELECT id FROM dynamic_database__dynamic_relations").empty();
  }, 60000);
  j.click(namedFrom("ddm_table_back"));
}

void openDossier(Journey& j) {
  j.click(namedFrom("nav_rail_applications"), 30000);
  j.click(namedFrom("app_card_dossier-dossier"), 30000);
  j.waitFor(namedFrom("dossier_create_divider_button"), 30000, true);
}

Find tableTitleShowing(const std::string& name) { return inside(namedFrom("ddm_table_title"), label(name)); }
void openOnlyTable(Journey& j, const std::string& name) {
  j.click(namedFrom("nav_rail_database"), 30000);
  j.waitFor(namedFrom("ddm_graph"), 30000);
  for (int attempt = 0; attempt < 4 && !j.findNow(tableTitleShowing(name)); ++attempt) {
    std::vector<Card> cards;
    j.waitUntil("the graph shows the table's card", [&] { return !(cards = tableCards(j)).empty(); }, 60000);
    const Card& card = cards.front();
    // The card's last glyph opens its details; the rest of the card only selects it.
    const double scale = (card.bottom - card.top + 1) / 56.0;
    j.clickScreen(card.right - static_cast<int>((16 + 12) * scale), (card.top + card.bottom) / 2);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit && !j.findNow(tableTitleShowing(name)))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.waitFor(tableTitleShowing(name), 30000);
}

std::string dividerCardOf(Journey& j, const std::string& name) {
  std::string found;
  j.waitUntil("the divider " + name + " is on the page", [&] {
    auto title = j.findNow(inside(namedFrom("dossier_divider_row:"), label(name)));
    if (!title) return false;
    for (const auto& row : j.findAll(namedFrom("dossier_divider_row:"))) {
      if (title->x() >= row.x() && title->y() >= row.y() && title->x() < row.x() + row.width() &&
          title->y() < row.y() + row.height()) {
        found = row.data.value("name", "").substr(std::string("dossier_divider_row:").size());
        return true;
      }
    }
    return false;
  }, 30000);
  return found;
}

std::string createDivider(Journey& j, const std::string& name) {
  j.click(namedFrom("dossier_create_divider_button"), 30000);
  j.clickToType(namedFrom("dossier_create_divider_name"), 30000);
  j.type(name);
  j.click(namedFrom("dossier_create_divider_save"));
  j.waitGone(namedFrom("dossier_create_divider_name"), 30000);
  return dividerCardOf(j, name);
}

std::vector<std::vector<GridCell>> tableCells(Journey& j, const Seen& table) {
  std::vector<std::vector<GridCell>> rows;
  const auto answer = j.windows();
  if (!answer.is_object() || answer["windows"].empty()) return rows;
  const auto& widgets = answer["windows"][table.window]["widgets"];
  auto typeOf = [](const nlohmann::json& w) {
    std::string type = w.value("type", "");
    return type.rfind("gtkmm__", 0) == 0 ? type.substr(7) : type;
  };
  // The grid is the layout inside the frame that holds the most cells: a bound table's headers lie in one of their
  // own above it.
  std::vector<GridCell> cells;
  for (const auto& w : widgets) {
    const int cx = w.value("x", 0) + 20, cy = w.value("y", 0) + 20;
    if (typeOf(w) != "GtkLayout" || cx <= table.x() || cx >= table.x() + table.width() || cy <= table.y() ||
        cy >= table.y() + table.height())
      continue;
    std::vector<GridCell> held;
    for (const auto& child : widgets) {
      if (child.value("parent", -1) != w["id"].get<int>() || child.value("w", 0) < 80) continue;
      held.push_back({child.value("x", 0), child.value("y", 0), child.value("w", 0), child.value("h", 0)});
    }
    if (held.size() > cells.size()) cells = std::move(held);
  }
  std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  for (const auto& c : cells) {
    if (rows.empty() || rows.back().front().y != c.y) rows.emplace_back();
    rows.back().push_back(c);
  }
  return rows;
}


void placeFirstTemplateInTheCalendar(Journey& j) {
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_row:", 0), 30000);
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.click(namedFrom("instantion_location_tick:location-calendar-system_calendar"), 30000);
  j.waitFor(namedFrom("calendar_destination_color:"), 30000);
  j.waitUntil("the club's data holds the template's place", [&] {
    return !j.standInRows("SELECT id FROM calendar__system_calendar_to_actions WHERE action_identifier = 'instantiate'")
                .empty();
  }, 60000);
}

void instanceFromTheCalendar(Journey& j, const std::string& name) {
  j.click(label("Applications"));
  j.click(namedFrom("app_card_calendar-calendar"), 30000);
  j.click(namedFrom("calendar_slot_add:"), 30000);
  j.click(namedFrom("calendar_action:"), 30000);
  j.waitFor(inside(namedFrom("dm_editor_name"), label(name)), 30000);
  j.waitFor(namedFrom("dm_page:0"), 30000);
  j.waitUntil("the calendar holds an event for the instance", [&] {
    return !j.standInRows("SELECT id FROM calendar__calendar_event_to_actions").empty();
  }, 60000);
}

void tapDossierRow(Journey& j, const std::string& name) {
  const Find shown = inside(namedFrom("dossier_artifact_row:"), label(name));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int group = 0; !j.findNow(shown) && group < 6; ++group) {
    // Its group may be folded: each is unfolded in turn until the artifact shows.
    const auto groups = j.findAll(namedFrom("dossier_unorganized_row"));
    if (group >= static_cast<int>(groups.size())) break;
    j.clickAt(groups[static_cast<std::size_t>(group)]);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  j.click(shown, 30000);
}

}  // namespace veltra::app::journeys
