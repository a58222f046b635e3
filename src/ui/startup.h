// What the start of the viewer decides before and after the main window's
// creation: the Qt platform for a run without a display, where messages go
// when nobody can see a window, and whether the program ends right after
// start-up (batch mode, a missing extraction library).
#pragma once

#include <optional>

#include "ui/dialog_provider.h"
#include "viewer/batch_status.h"

namespace vv {

class Tmainwindow;

// Before the QApplication exists. Batch mode (three or more arguments after
// the program name) with neither DISPLAY nor WAYLAND_DISPLAY set and no
// platform chosen in QT_QPA_PLATFORM selects Qt's offscreen platform, so
// scripts run the viewer without a display; Qt's own debug and warning
// messages are then dropped. Returns true when it did.
bool chooseStartPlatform(int argc, char** argv);

// True when the running application has no screen a user could look at
// (the offscreen and minimal platforms).
bool runningHeadless();

// Messages on standard error, "veskavue: CAPTION: text" (the caption left out
// when it is the application title; the "\n\r" line breaks of message texts
// become "\n"); file dialogs answer as cancelled. For a viewer that runs
// without a display.
class ConsoleDialogProvider : public DialogProvider {
 public:
  QStringList openFiles(QWidget* owner, const QString& title, const QString& filter,
                        const OpenFileOptions& options, DialogMemory& memory) override;
  std::optional<QString> saveFile(QWidget* owner, const QString& initialName, const QString& filter,
                                  DialogMemory& memory) override;
  void message(QWidget* owner, const QString& caption, const QString& text,
               MessageIcon icon) override;
};

// How the main window's creation ended.
struct StartupOutcome {
  // Set: the program ends now with this status, without the message loop.
  // Batch mode: 0 when the request (and the 8-bit copy, when asked for)
  // succeeded, the library's error number (1 when it is outside 1..255),
  // 1 when the 8-bit copy failed. 1 when the extraction library could not be
  // loaded.
  std::optional<int> exitStatus;
  // Batch mode: an error box (a text that is no angle or number) stopped the
  // request; the program stays open with its window minimised. A viewer
  // without a display ends instead, with batchStoppedStatus.
  bool batchStopped = false;
};

// Filled by Tmainwindow::FormCreate.
StartupOutcome startupOutcome(const Tmainwindow& mainwindow);

}  // namespace vv
