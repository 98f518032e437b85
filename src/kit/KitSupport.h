#pragma once
// What the kit uses of the shared state's services: text lookup, the main queue, the trace sink, the language
// notice.
#include <functional>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace kit {

// The text of a key in the current language (the key itself when the tables lack it).
std::string localizedString(const std::string& key);
// Runs the task on the main queue, after the current event.
void mainAsync(std::function<void()> task);
// A trace line for the log sink, which writes nothing.
void trace(const char* function, int line);
// Observes "ChangeLanguageNotification" for as long as the token lives.
[[nodiscard]] foundation::ObserverToken observeLanguageChange(std::function<void()> handler);

constexpr const char* kChangeLanguageNotification = "ChangeLanguageNotification";

}  // namespace kit
