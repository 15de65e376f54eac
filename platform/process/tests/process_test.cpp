#include "veltra/platform/process/process.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "veltra_process_XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void writeScript(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gone, or a zombie waiting for its reaper: either way it no longer runs.
bool stopped(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

struct ProcessTest : async::testing::LoopFixture {
  TempFolder tmp;
  Program sh = Program::find("sh");

  ProcessResult runSh(const std::string& script, RunOptions options = {}) {
    return await(sh.run({"-c", script}, std::move(options)));
  }

  template <class E>
  E failure(const Future<ProcessResult>& f) {
    loop.runUntil([&] { return f.isCompleted(); }, 20s);
    try {
      f.result();
    } catch (const E& e) {
      return e;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected failure: " << e.what();
      throw;
    }
    ADD_FAILURE() << "the run succeeded";
    throw std::logic_error("no failure");
  }
};

TEST_F(ProcessTest, ProbesAVideoMadeByTheEncoderWhoseNameAShellWouldRun) {
  auto ffmpeg = Program::find("ffmpeg");
  auto ffprobe = Program::find("ffprobe");
  ASSERT_TRUE(ffmpeg.available() && ffprobe.available());
  ASSERT_TRUE(fs::path(*ffprobe.path()).is_absolute());
  // Quotes, a command substitution and a separator: one argument each, never read by a shell.
  fs::path clip = tmp.path / "clip ' $(touch pwned) ; x.mp4";
  RunOptions options;
  options.timeout = 60s;
  options.workingDirectory = tmp.path.string();
  auto made = await(ffmpeg.run({"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc=duration=1:size=64x48:rate=10", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                clip.string()},
                               options), 60s);
  ASSERT_TRUE(made.succeeded()) << made.standardError;
  auto probe = await(ffprobe.run({"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams",
                                  "-show_chapters", clip.string()},
                                 options), 60s);
  ASSERT_EQ(probe.exitCode, 0);
  auto reply = nlohmann::json::parse(probe.standardOutput);
  EXPECT_EQ(reply["streams"][0]["codec_type"], "video");
  EXPECT_EQ(reply["streams"][0]["codec_name"], "h264");
  EXPECT_NEAR(std::stod(reply["format"]["duration"].get<std::string>()), 1.0, 0.05);
  EXPECT_FALSE(fs::exists(tmp.path / "pwned"));

  auto missing = await(ffprobe.run({"-v", "quiet", "-print_format", "json", "-show_format",
                                    (tmp.path / "absent.mp4").string()}));
  EXPECT_NE(missing.exitCode, 0);
}

TEST_F(ProcessTest, ExitStatusOfTheChild) {
  struct Case {
    std::string script;
    int exitCode;
    std::optional<int> signal;
    bool succeeded;
  };
  for (const Case& c : std::vector<Case>{{"exit 0", 0, std::nullopt, true},
                                         {"exit 3", 3, std::nullopt, false},
                                         {"exit 255", 255, std::nullopt, false},
                                         {"kill -TERM $$", -1, SIGTERM, false},
                                         {"kill -KILL $$", -1, SIGKILL, false}}) {
    SCOPED_TRACE(c.script);
    auto r = runSh(c.script);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.succeeded(), c.succeeded);
  }
}

TEST_F(ProcessTest, StandardInputReadsAsEmptySoNothingWaitsForAnAnswer) {
  RunOptions options;
  options.timeout = 20s;
  auto r = runSh("read answer; echo \"got:$answer:$?\"; cat; echo end", options);
  EXPECT_EQ(r.standardOutput, "got::1\nend\n");
}

TEST_F(ProcessTest, OutputAndErrorAreKeptApartWithEnvironmentAndFolder) {
  RunOptions options;
  options.workingDirectory = tmp.path.string();
  options.environment["VELTRA_GREETING"] = "hello there";
  options.environment["HOME"] = std::nullopt;
  auto r = runSh("pwd; echo \"$VELTRA_GREETING\"; echo \"home:${HOME-unset}\"; echo oops >&2", options);
  EXPECT_EQ(r.standardOutput, fs::canonical(tmp.path).string() + "\nhello there\nhome:unset\n");
  EXPECT_EQ(r.standardError, "oops\n");
  EXPECT_FALSE(r.outputTruncated || r.errorTruncated);
}

TEST_F(ProcessTest, HangingProgramIsKilledWithWhatItStartedAtItsTimeLimit) {
  // A stand-in that hangs the way a stuck probe would, with a child of its own holding the pipes.
  fs::path stub = tmp.path / "ffprobe";
  writeScript(stub, "echo started\necho $$ > \"$1/shell\"\nsleep 600 &\necho $! > \"$1/sleeper\"\nwait");
  auto program = Program::find(stub.string());
  ASSERT_TRUE(program.available());
  RunOptions options;
  options.timeout = 300ms;
  auto started = std::chrono::steady_clock::now();
  auto e = failure<ProcessTimeoutError>(program.run({tmp.path.string()}, options));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_NE(std::string(e.what()).find("did not finish within 300 ms"), std::string::npos) << e.what();
  EXPECT_EQ(e.partial.standardOutput, "started\n");
  auto shell = std::stoi(readText(tmp.path / "shell"));
  auto sleeper = std::stoi(readText(tmp.path / "sleeper"));
  loop.runUntil([&] { return stopped(shell) && stopped(sleeper); }, 10s);
}

TEST_F(ProcessTest, CancelStopsARunningChildAndATokenStopsEveryRunItWasGiven) {
  std::vector<std::string> lines;
  RunOptions options;
  options.onOutputLine = [&](const std::string& l) { lines.push_back(l); };
  auto running = sh.start({"-c", "echo ready; exec sleep 600"}, options);
  loop.runUntil([&] { return !lines.empty(); }, 20s);
  running.cancel();
  auto e = failure<ProcessCancelledError>(running.result());
  EXPECT_NE(std::string(e.what()).find("\"sh\""), std::string::npos);

  Cancellation token;
  RunOptions shared;
  shared.cancellation = token;
  auto first = sh.run({"-c", "exec sleep 600"}, shared);
  auto second = sh.run({"-c", "exec sleep 600"}, shared);
  loop.runUntilIdle();
  token.cancel();
  failure<ProcessCancelledError>(first);
  failure<ProcessCancelledError>(second);

  // Cancelled before it starts: the program never runs.
  auto late = sh.run({"-c", "touch \"$0\"", (tmp.path / "ran").string()}, shared);
  failure<ProcessCancelledError>(late);
  EXPECT_FALSE(fs::exists(tmp.path / "ran"));

  // Cancelling a run that has ended changes nothing.
  auto done = sh.start({"-c", "echo fine"});
  EXPECT_EQ(await(done.result()).standardOutput, "fine\n");
  done.cancel();
  loop.runUntilIdle();
  EXPECT_EQ(done.result().result().standardOutput, "fine\n");
}

TEST_F(ProcessTest, FloodingOutputIsCappedWhileTheChildRunsToItsEnd) {
  RunOptions options;
  options.outputLimit = 1000;
  options.errorLimit = 10;
  options.timeout = 60s;
  // About 14 MB on standard output and 100 kB on standard error: the child must not stall on full pipes.
  auto r = runSh("seq 1 2000000; seq 1 20000 >&2", options);
  EXPECT_EQ(r.exitCode, 0);
  std::string expected;
  for (int i = 1; expected.size() < 1000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(r.standardOutput, expected.substr(0, 1000));
  EXPECT_TRUE(r.outputTruncated);
  EXPECT_EQ(r.standardError, "1\n2\n3\n4\n5\n");
  EXPECT_TRUE(r.errorTruncated);

  // One that never stops writing is stopped by its limit with the capped part in hand.
  auto yes = Program::find("yes");
  RunOptions endless;
  endless.outputLimit = 4096;
  endless.timeout = 500ms;
  auto e = failure<ProcessTimeoutError>(yes.run({}, endless));
  EXPECT_EQ(e.partial.standardOutput.size(), 4096u);
  EXPECT_TRUE(e.partial.outputTruncated);
}

TEST_F(ProcessTest, OutputIsValidUtf8UnlessAskedForBytes) {
  struct Case {
    std::string printf;
    std::size_t limit;
    bool binary;
    std::string expected;
    bool truncated;
  };
  for (const Case& c : std::vector<Case>{
           {"caf\\303\\251", 100, false, "caf\xC3\xA9", false},
           {"a\\377b", 100, false, "a\xEF\xBF\xBD" "b", false},
           {"a\\377b", 100, true, "a\xFF" "b", false},
           // The cap falls inside the second letter: the cut half is dropped, not turned into U+FFFD.
           {"\\303\\251\\303\\251", 3, false, "\xC3\xA9", true},
           {"\\303\\251\\303\\251", 3, true, "\xC3\xA9\xC3", true},
       }) {
    SCOPED_TRACE(c.printf);
    RunOptions options;
    options.outputLimit = c.limit;
    options.binaryOutput = c.binary;
    auto r = runSh("printf '" + c.printf + "'", options);
    EXPECT_EQ(r.standardOutput, c.expected);
    EXPECT_EQ(r.outputTruncated, c.truncated);
  }
}

TEST(ProcessUtf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string in;
    bool cutAtEnd;
    std::string out;
  };
  const std::string R = "\xEF\xBF\xBD";
  for (const Case& c : std::vector<Case>{
           {"plain", false, "plain"},
           {std::string("a\0b", 3), false, std::string("a\0b", 3)},
           {"\xE2\x82\xAC \xF0\x9F\x98\x80", false, "\xE2\x82\xAC \xF0\x9F\x98\x80"},
           {"\xC0\xAF", false, R + R},              // overlong slash
           {"\xED\xA0\x80", false, R + R + R},      // a surrogate
           {"\xF4\x90\x80\x80", false, R + R + R + R},  // past U+10FFFF
           {"\x80x", false, R + "x"},
           {"ok\xE2\x82", false, "ok" + R + R},
           {"ok\xE2\x82", true, "ok"},
           {"ok\xE2x", true, "ok" + R + "x"},
       }) {
    EXPECT_EQ(toValidUtf8(c.in, c.cutAtEnd), c.out) << c.in;
  }
}

TEST_F(ProcessTest, LinesReachTheLoopInOrderBeforeTheResult) {
  std::vector<std::string> out, err;
  bool resultSeenFirst = false;
  RunOptions options;
  options.errorLimit = 8;
  options.onOutputLine = [&](const std::string& l) { out.push_back(l); };
  options.onErrorLine = [&](const std::string& l) { err.push_back(l); };
  auto f = sh.run({"-c", "printf 'one\\r\\ntwo\\n\\nthree'; echo frame=1 >&2; echo frame=2-and-a-long-tail >&2"},
                  options);
  f.onComplete([&](const Future<ProcessResult>&) { resultSeenFirst = out.size() < 4 || err.size() < 2; });
  await(f);
  loop.runUntilIdle();
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_EQ(err, (std::vector<std::string>{"frame=1", "frame=2-"}));
  EXPECT_FALSE(resultSeenFirst);
}

TEST_F(ProcessTest, ChildThatEndsWhileSomethingItStartedHoldsItsOutputStillCompletes) {
  RunOptions options;
  options.timeout = 60s;
  fs::path pidFile = tmp.path / "sleeper";
  auto r = await(sh.run({"-c", "sleep 600 & echo $! > \"$0\"; echo done", pidFile.string()}, options), 20s);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.standardOutput, "done\n");
  auto sleeper = std::stoi(readText(pidFile));
  loop.runUntil([&] { return stopped(sleeper); }, 10s);
}

TEST_F(ProcessTest, MissingProgramIsLoggedWhenLookedUpAndRefusedAtUse) {
  std::vector<std::string> warnings;
  auto id = logging::LogHub::instance().addListener([&](const logging::LogRecord& r) {
    if (r.level == logging::Level::WARNING) warnings.push_back(r.message);
  });
  struct Case {
    std::map<std::string, std::string> configured;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{{}, "veltra-no-such-program"},
                                         {{{"ffprobe", (tmp.path / "nothing/ffprobe").string()}}, "ffprobe"},
                                         {{{"ffprobe", "relative/ffprobe"}}, "ffprobe"},
                                         {{{"ffprobe", tmp.path.string()}}, "ffprobe"}}) {
    SCOPED_TRACE(c.name);
    warnings.clear();
    Programs programs(c.configured);
    const Program& p = programs.get(c.name);
    EXPECT_FALSE(p.available());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"" + c.name + "\" was not found"), std::string::npos) << warnings[0];
    auto e = failure<ProgramNotFoundError>(p.run({"-version"}));
    EXPECT_NE(std::string(e.what()).find("\"" + c.name + "\""), std::string::npos) << e.what();
    EXPECT_EQ(&programs.get(c.name), &p);
  }
  logging::LogHub::instance().removeListener(id);
}

TEST_F(ProcessTest, ConfiguredPathTakesThePlaceOfTheSearchAndIsKept) {
  fs::path stub = tmp.path / "probe-stand-in";
  writeScript(stub, "echo stand-in \"$@\"");
  Programs programs({{"ffprobe", stub.string()}});
  const Program& p = programs.get("ffprobe");
  ASSERT_EQ(p.path(), stub.string());
  EXPECT_EQ(p.name(), "ffprobe");
  EXPECT_EQ(await(p.run({"a b", "*"})).standardOutput, "stand-in a b *\n");
  EXPECT_EQ(programs.get("ffprobe").path(), stub.string());
}

TEST_F(ProcessTest, ArgumentWithANulIsRefusedRatherThanCut) {
  auto e = failure<ProcessStartError>(sh.run({"-c", std::string("touch x\0; rm -rf y", 18)}));
  EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos);
}

TEST_F(ProcessTest, ProgramRemovedAfterItWasFoundFailsToStart) {
  fs::path stub = tmp.path / "soon-gone";
  writeScript(stub, "exit 0");
  auto p = Program::find(stub.string());
  ASSERT_TRUE(p.available());
  fs::remove(stub);
  auto e = failure<ProcessStartError>(p.run({}));
  EXPECT_NE(std::string(e.what()).find("Could not start"), std::string::npos) << e.what();
}

TEST_F(ProcessTest, AFolderThatCannotBeEnteredFailsTheStartBeforeTheProgramRuns) {
  RunOptions options;
  options.workingDirectory = (tmp.path / "absent").string();
  auto e = failure<ProcessStartError>(sh.run({"-c", "touch \"$0\"", (tmp.path / "ran").string()}, options));
  EXPECT_NE(std::string(e.what()).find("Could not start \"sh\""), std::string::npos) << e.what();
  EXPECT_NE(std::string(e.what()).find((tmp.path / "absent").string()), std::string::npos) << e.what();
  EXPECT_FALSE(fs::exists(tmp.path / "ran"));
}

std::string statusLine(const std::string& status, const std::string& key) {
  auto at = status.find("\n" + key + ":");
  if (at == std::string::npos) return {};
  auto end = status.find('\n', at + 1);
  auto line = status.substr(at + key.size() + 2, end - at - key.size() - 2);
  return line.substr(line.find_first_not_of(" \t"));
}

TEST_F(ProcessTest, TheChildLeadsItsOwnGroupDiesWithUsAndKeepsNothingElseOfOurs) {
  auto python = Program::find("/usr/bin/python3");
  ASSERT_TRUE(python.available());
  // Ours, and not closed on exec: the child must not get it all the same.
  int ours = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 3);
  const std::string script =
      "import ctypes, os, sys\n"
      "sig = ctypes.c_int(-1)\n"
      "ctypes.CDLL(None).prctl(2, ctypes.byref(sig))\n"  // the signal it gets when we die
      "try:\n"
      "    os.fstat(int(sys.argv[1])); kept = 'kept'\n"
      "except OSError:\n"
      "    kept = 'closed'\n"
      "blocked = [l.split()[1] for l in open('/proc/self/status') if l.startswith('SigBlk:')][0]\n"
      "print(os.getpgrp() == os.getpid(), sig.value, kept, blocked)\n";
  auto r = await(python.run({"-c", script, std::to_string(ours)}), 60s);
  ::close(ours);
  ASSERT_TRUE(r.succeeded()) << r.standardError;
  // Signals blocked as they are here, not as they were while it was being started.
  auto blocked = statusLine(readText("/proc/self/status"), "SigBlk");
  ASSERT_FALSE(blocked.empty());
  EXPECT_EQ(r.standardOutput, "True " + std::to_string(SIGKILL) + " closed " + blocked + "\n");
}

}  // namespace
}  // namespace veltra::platform::process

namespace veltra::platform::process {
namespace {

struct PipedInputTest : async::testing::LoopFixture {
  TempFolder tmp;
  Program sh = Program::find("sh");

  RunningProcess startPiped(const std::string& script) {
    RunOptions options;
    options.pipedInput = true;
    options.binaryOutput = true;
    options.outputLimit = 64 * 1024 * 1024;
    return sh.start({"-c", script}, std::move(options));
  }
};

TEST_F(PipedInputTest, WritesReachTheChildWholeAndInOrderAndClosingEndsItsInput) {
  auto run = startPiped("cat");
  // Larger than a pipe's buffer, so that a write has to wait for the child to read.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  std::vector<Future<void>> writes;
  writes.push_back(run.writeInput(std::make_shared<const std::string>(big)));
  writes.push_back(run.writeInput(std::make_shared<const std::string>("tail\n")));
  for (auto& w : writes) await(w, 60s);
  await(run.closeInput(), 60s);
  await(run.closeInput(), 60s);  // twice does nothing
  auto result = await(run.result(), 60s);
  EXPECT_TRUE(result.succeeded());
  ASSERT_EQ(result.standardOutput.size(), big.size() + 5);
  EXPECT_TRUE(result.standardOutput == big + "tail\n");
  EXPECT_ANY_THROW(await(run.writeInput(std::make_shared<const std::string>("late")), 60s));
}

TEST_F(PipedInputTest, AWriteToAChildThatStoppedReadingFailsAndTheProcessLivesOn) {
  // Reads nothing and ends at once: its input's reading end is gone.
  auto run = startPiped("exit 4");
  auto result = await(run.result(), 60s);
  EXPECT_EQ(result.exitCode, 4);
  std::string frame(1024 * 1024, 'x');
  try {
    await(run.writeInput(std::make_shared<const std::string>(frame)), 60s);
    ADD_FAILURE() << "the write succeeded";
  } catch (const ProcessError& e) {
    EXPECT_NE(std::string(e.what()).find("Could not write"), std::string::npos) << e.what();
  }
}

TEST_F(PipedInputTest, ACancelledChildFailsItsPendingWriteAndAHandleWithoutAPipeRefusesWrites) {
  auto run = startPiped("sleep 600");
  auto write = run.writeInput(std::make_shared<const std::string>(std::string(4 * 1024 * 1024, 'y')));
  run.cancel();
  EXPECT_THROW(await(run.result(), 60s), ProcessCancelledError);
  EXPECT_THROW(await(write, 60s), ProcessError);

  auto plain = sh.start({"-c", "exit 0"});
  EXPECT_THROW(await(plain.writeInput(std::make_shared<const std::string>("x")), 60s), ProcessError);
  await(plain.result(), 60s);
}

TEST_F(PipedInputTest, AnAskedForPipeSizeTakesAWholeBlockWhileTheChildReadsNothing) {
  RunOptions options;
  options.pipedInput = true;
  options.inputPipeBytes = 1024 * 1024;
  // Never reads: with the system's 64 KiB pipe the write below would wait for ever.
  auto run = sh.start({"-c", "sleep 600"}, std::move(options));
  await(run.writeInput(std::make_shared<const std::string>(std::string(768 * 1024, 'z'))), 60s);
  run.cancel();
  EXPECT_THROW(await(run.result(), 60s), ProcessCancelledError);
}

TEST_F(PipedInputTest, DroppingTheLastHandleEndsTheChildsInput) {
  Future<ProcessResult> result;
  {
    auto run = startPiped("cat >/dev/null; exit 7");
    await(run.writeInput(std::make_shared<const std::string>("abc")), 60s);
    result = run.result();
  }
  EXPECT_EQ(await(result, 60s).exitCode, 7);
}

}  // namespace
}  // namespace veltra::platform::process
