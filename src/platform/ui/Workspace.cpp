#include "Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/foundation/Log.h"

namespace ui {
namespace {

Workspace::Handler& handler() {
  static Workspace::Handler h;
  return h;
}

}  // namespace

Workspace& Workspace::sharedWorkspace() {
  static Workspace w;
  return w;
}

void Workspace::setTestHandler(Handler h) { handler() = std::move(h); }

bool Workspace::openURL(const std::string& url) {
  if (handler()) return handler()("openURL", {url});
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid() || u.scheme().isEmpty()) {
    foundation::consoleLog("workspace: not an address: %s", url.c_str());
    return false;
  }
  return QDesktopServices::openUrl(u);
}

bool Workspace::openFile(const std::string& path, const std::string&) {
  if (handler()) return handler()("openFile", {path});
  if (!QFileInfo::exists(QString::fromStdString(path))) {
    foundation::consoleLog("workspace: no file to open at %s", path.c_str());
    return false;
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool Workspace::activateFileViewerSelectingURLs(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  if (handler()) return handler()("reveal", paths);
  QStringList uris;
  for (const auto& p : paths) uris << QUrl::fromLocalFile(QString::fromStdString(p)).toString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    foundation::consoleLog("workspace: no file manager answered ShowItems (%s), opening the folder",
                           reply.errorName().toUtf8().constData());
  }
  const QString folder = QFileInfo(QString::fromStdString(paths.front())).absolutePath();
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool Workspace::selectFile(const std::string& path, const std::string&) {
  return activateFileViewerSelectingURLs({path});
}

}  // namespace ui
