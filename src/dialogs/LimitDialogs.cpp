#include "dialogs/LimitDialogs.h"

#include "dialogs/AutoSplitSetsWindow.h"
#include "dialogs/AutoTimeSetWindow.h"
#include "dialogs/TimeEndWindowColler.h"

namespace dialogs {

void installLimitDialogs() {
  DialogMakers::autoSplitSetsWindow = [] { return std::make_unique<AutoSplitSetsWindow>(); };
  DialogMakers::autoTimeSetWindow = [] { return std::make_unique<AutoTimeSetWindow>(); };
  DialogMakers::timeEndWindowColler = [] { return std::make_unique<TimeEndWindowColler>(); };
}

}  // namespace dialogs
