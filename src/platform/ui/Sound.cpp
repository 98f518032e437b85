#include "Sound.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Log.h"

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

Sound::~Sound() {
  if (process_) {
    process_->disconnect();
    process_->kill();
    process_->waitForFinished(200);
    delete process_;
  }
}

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

bool Sound::play() {
  stop();
  const QString program = QStandardPaths::findExecutable(QStringLiteral("paplay"));
  if (program.isEmpty()) {
    foundation::consoleLog("sound: paplay not found, %s is not played", name_.c_str());
    return false;
  }
  process_ = new QProcess();
  std::weak_ptr<Sound> weak = weak_from_this();
  QProcess* p = process_;
  QObject::connect(p, &QProcess::finished, [weak, p](int code, QProcess::ExitStatus status) {
    auto self = weak.lock();
    if (!self || self->process_ != p) return;
    self->process_ = nullptr;
    p->deleteLater();
    const bool ok = status == QProcess::NormalExit && code == 0;
    if (!ok) foundation::consoleLog("sound: paplay ended with %d for %s", code, self->name_.c_str());
    if (self->didFinishPlaying) self->didFinishPlaying(*self, ok);
  });
  p->start(program, {QString::fromStdString(path_)});
  if (!p->waitForStarted(2000)) {
    foundation::consoleLog("sound: paplay did not start for %s", name_.c_str());
    process_ = nullptr;
    p->deleteLater();
    return false;
  }
  return true;
}

void Sound::stop() {
  if (!process_) return;
  QProcess* p = process_;
  process_ = nullptr;
  p->disconnect();
  p->kill();
  p->waitForFinished(200);
  p->deleteLater();
}

bool Sound::isPlaying() const { return process_ != nullptr; }

}  // namespace ui
