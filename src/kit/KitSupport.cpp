#include "KitSupport.h"

#include "platform/foundation/Dispatch.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

namespace kit {

std::string localizedString(const std::string& key) { return LanguageManager::localizedStringForKey(key); }

void mainAsync(std::function<void()> task) { dispatch::main().async(std::move(task)); }

void trace(const char* function, int line) { TZLog::showMessage(function, line); }

foundation::ObserverToken observeLanguageChange(std::function<void()> handler) {
  return foundation::NotificationCenter::defaultCenter().addObserver(
      kChangeLanguageNotification, [handler = std::move(handler)](const foundation::Notification&) { handler(); });
}

}  // namespace kit
