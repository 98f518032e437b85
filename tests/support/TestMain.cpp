// Runs every test binary in a fresh temporary HOME/XDG tree, removed afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <utility>

extern char** environ;

namespace testenv {
void setHome(const std::string& h);
bool haveX11();
bool havePulse();
// What the test binary needs ("x11,pulse"), written by st_add_test into each binary's own build.
extern const char kBuildNeeds[];
}  // namespace testenv

namespace {

bool listsNeed(const std::string& needs, const std::string& what) {
  size_t start = 0;
  while (start <= needs.size()) {
    size_t end = needs.find(',', start);
    if (end == std::string::npos) end = needs.size();
    if (needs.compare(start, end - start, what) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool onlyLists(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--gtest_list_tests") return true;
  return false;
}

// Under ctest, the display and sound servers this test was given among the test environments': ctest names
// them by resource (CTEST_RESOURCE_GROUP_0_X11="id:1,slots:1"), scripts/run-tests.sh says what each one is
// (SCREENTAKE_TEST_X11_1="display environment-folder", SCREENTAKE_TEST_PULSE_1="server"). They become this
// process's DISPLAY and PULSE_SERVER; the ctest variables go, so that a child test binary keeps them.
bool takeGivenResources() {
  const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
  if (!count) return true;
  const int groups = std::atoi(count);
  bool ok = true;
  for (int g = 0; g < groups; ++g) {
    const std::string group = "CTEST_RESOURCE_GROUP_" + std::to_string(g);
    for (const char* type : {"X11", "PULSE", "PIPEWIRE"}) {
      const std::string var = group + "_" + type;
      const char* given = std::getenv(var.c_str());
      if (!given) continue;
      std::string id = given;  // "id:N,slots:1"
      if (id.rfind("id:", 0) == 0) id = id.substr(3, id.find(',') - 3);
      const char* what = std::getenv(("SCREENTAKE_TEST_" + std::string(type) + "_" + id).c_str());
      if (!what) {
        std::fprintf(stderr, "ctest gave %s %s, which the test environment does not describe\n", type, id.c_str());
        ok = false;
        continue;
      }
      std::string value = what;
      if (std::string(type) == "X11") {
        const size_t space = value.find(' ');
        ::setenv("DISPLAY", value.substr(0, space).c_str(), 1);
        ::setenv("SCREENTAKE_TEST_ENV", space == std::string::npos ? "" : value.substr(space + 1).c_str(), 1);
      } else if (std::string(type) == "PULSE") {
        ::setenv("PULSE_SERVER", value.c_str(), 1);
      } else {
        ::setenv("SCREENTAKE_TEST_PIPEWIRE_SERVER", value.c_str(), 1);
      }
      ::unsetenv(var.c_str());
    }
    ::unsetenv(group.c_str());
  }
  ::unsetenv("CTEST_RESOURCE_GROUP_COUNT");
  return ok;
}

// The sound server as the test environment made it: a test binary that ended before giving it back (a crash,
// a timeout, an app killed with its display) leaves aggregate devices and switched defaults to the next one.
void resetSoundServer() {
  {
    char sh[] = "sh", c[] = "-c";
    char script[] = "pactl list short modules | grep -F 'LX-' | cut -f1 | xargs -r -n1 pactl unload-module";
    char* argv[] = {sh, c, script, nullptr};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&io, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sh", &io, nullptr, argv, environ) == 0) ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&io);
  }
  const std::pair<std::string, std::string> defaults[] = {{"set-default-sink", "BuiltinOutput"},
                                                          {"set-default-source", "BuiltinMicrophone"}};
  for (auto [verb, device] : defaults) {
    char pactl[] = "pactl";
    char* argv[] = {pactl, verb.data(), device.data(), nullptr};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&io, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "pactl", &io, nullptr, argv, environ) == 0) ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&io);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!takeGivenResources()) return 1;
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "screentake-test.XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path home = tmpl;
  fs::create_directories(home / ".config");
  fs::create_directories(home / ".cache");
  fs::create_directories(home / "Videos");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  ::setenv("XDG_VIDEOS_DIR", (home / "Videos").c_str(), 1);
  ::setenv("TZ", "UTC", 0);
  testenv::setHome(home.string());
  std::error_code ec;

  // The PipeWire run of a sound test: the environment's PipeWire server is the one it talks to.
  const char* variant = std::getenv("SCREENTAKE_TEST_SOUND_SERVER");
  if (variant && std::string(variant) == "pipewire") {
    const char* server = std::getenv("SCREENTAKE_TEST_PIPEWIRE_SERVER");
    ::setenv("PULSE_SERVER", server && *server ? server : "unix:/nonexistent/no-pipewire-server", 1);
  }

  // The build's needs, plus any the environment adds (SCREENTAKE_TEST_NEEDS, as ctest sets it).
  std::string needs = testenv::kBuildNeeds;
  if (const char* extra = std::getenv("SCREENTAKE_TEST_NEEDS"); extra && *extra) needs += std::string(",") + extra;
  const bool needsX11 = listsNeed(needs, "x11");
  const bool needsPulse = listsNeed(needs, "pulse");
  if (!needsX11) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Tests that do not hold the sound server's lock run beside those that do: they must not reach it (the
  // recorder's aggregate devices there are found and replaced by name).
  if (!needsPulse) ::setenv("PULSE_SERVER", "unix:/nonexistent/screentake/native", 1);

  if (!onlyLists(argc, argv)) {
    const std::string self = argc > 0 ? fs::path(argv[0]).filename().string() : "test";
    std::string missing;
    if (needsX11 && !testenv::haveX11())
      missing += self + ": needs the test environment's X display, and DISPLAY=" +
                 (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + " does not answer\n";
    if (needsPulse && !testenv::havePulse())
      missing += self + ": needs the test environment's sound server, and PULSE_SERVER=" +
                 (std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "") + " does not answer\n";
    if (!missing.empty()) {
      std::fprintf(stderr, "%sRun it under scripts/run-tests.sh, or after eval \"$(scripts/test-env.sh start)\".\n",
                   missing.c_str());
      fs::remove_all(home, ec);
      return 1;
    }
  }

  if (needsPulse && !onlyLists(argc, argv)) resetSoundServer();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (!std::getenv("SCREENTAKE_KEEP_TEST_HOME")) fs::remove_all(home, ec);
  return rc;
}
