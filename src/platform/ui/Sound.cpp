#include "Sound.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Log.h"

extern char** environ;

namespace ui {
namespace {

// Resource sounds are written once to the cache folder, where paplay can read them.
std::string cacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path base = (xdg && *xdg) ? std::filesystem::path(xdg)
                                             : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".cache";
  return (base / "io.screentake.Screentake" / "sounds").string();
}

}  // namespace

Sound::Sound(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}

Sound::~Sound() { stop(); }

std::shared_ptr<Sound> Sound::soundNamed(const std::string& name) {
  const QString res = QStringLiteral(":/sounds/") + QString::fromStdString(name) + QStringLiteral(".wav");
  QFile f(res);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = f.readAll();
  std::error_code ec;
  const std::string dir = cacheFolder();
  std::filesystem::create_directories(dir, ec);
  const std::string path = dir + "/" + name + ".wav";
  QFile out(QString::fromStdString(path));
  if (!(out.exists() && out.size() == bytes.size())) {
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
      foundation::consoleLog("sound: cannot write %s", path.c_str());
      return nullptr;
    }
  }
  return std::shared_ptr<Sound>(new Sound(name, path));
}

std::shared_ptr<Sound> Sound::soundWithContentsOfFile(const std::string& path) {
  if (!std::filesystem::exists(path)) return nullptr;
  return std::shared_ptr<Sound>(new Sound(std::filesystem::path(path).stem().string(), path));
}

// The player is started with posix_spawn, whose child runs only the C library's own code until the exec (a
// child sharing the parent's memory that ran interposed functions would upset the parent's state).
bool Sound::play() {
  stop();
  const QString program = QStandardPaths::findExecutable(QStringLiteral("paplay"));
  if (program.isEmpty()) {
    foundation::consoleLog("sound: paplay not found, %s is not played", name_.c_str());
    return false;
  }
  const std::string file = program.toStdString();
  char* argv[] = {const_cast<char*>(file.c_str()), const_cast<char*>(path_.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    foundation::consoleLog("sound: paplay did not start for %s (%s)", name_.c_str(), std::strerror(rc));
    return false;
  }
  player_ = pid;
  watch_ = new QTimer();
  std::weak_ptr<Sound> weak = weak_from_this();
  QTimer* watch = watch_;
  QObject::connect(watch, &QTimer::timeout, [weak, watch, pid] {
    auto self = weak.lock();
    if (!self || self->watch_ != watch) return;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0) return;
    self->player_ = -1;
    self->watch_ = nullptr;
    watch->stop();
    watch->deleteLater();
    const int code = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bool ok = code == 0;
    if (!ok) foundation::consoleLog("sound: paplay ended with %d for %s", code, self->name_.c_str());
    if (self->didFinishPlaying) self->didFinishPlaying(*self, ok);
  });
  watch->start(20);
  return true;
}

void Sound::stop() {
  if (player_ < 0) return;
  watch_->stop();
  watch_->deleteLater();
  watch_ = nullptr;
  ::kill(player_, SIGKILL);
  ::waitpid(player_, nullptr, 0);
  player_ = -1;
}

bool Sound::isPlaying() const { return player_ >= 0; }

}  // namespace ui
