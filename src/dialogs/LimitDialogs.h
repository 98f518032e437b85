#pragma once
// Installs the auto-split, auto-stop and recording-duration dialogs as the main window's openers' makers.
namespace dialogs {
void installLimitDialogs();
}  // namespace dialogs
