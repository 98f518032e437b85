#pragma once
// What the record control's stop needs beyond the shared state's once-only flags.
#include <atomic>

namespace OnceOnlyRules {
// The once-only split was chosen while a recording ran: it applies to the next recording, not that one.
std::atomic<bool>& isAutoSplitOnceDeferred();
}  // namespace OnceOnlyRules
