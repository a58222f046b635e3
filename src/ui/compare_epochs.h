// "Compare epochs…" as a region of the main window: one field (the R.A.,
// DEC., width and height boxes) asked of two online surveys, the two answers
// kept beside the result file as <name>-<survey>.fits and shown as the two
// frames of the picture window, the second matched onto the first by their
// world coordinates; each frame's tab names its file and its DATE-OBS. The
// two are fetched before anything is shown: when either fails, an error box
// names the survey and the picture window keeps what it had.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "viewer/data_source.h"

class QAction;
class QWidget;

namespace vv {

class DialogProvider;
class ExtractionLink;
class FrameMenu;
class RequestPanel;
class RequestQueue;
class TRealsky;
struct AppState;

// What the region reaches of the main window: the request's controls, the
// loaded library (null when none) and its online surveys, the request queue,
// the current picture window, a fresh picture window in its place, and a
// fetched file shown in it as a request's is.
struct EpochRequestRoad {
  const AppState& state;
  RequestPanel& panel;
  const std::unique_ptr<ExtractionLink>& link;
  const std::vector<OnlineSurvey>& surveys;
  RequestQueue& queue;
  std::function<TRealsky*()> window;
  std::function<void()> recreateWindow;
  std::function<void(const std::string&)> showPicture;
};

class CompareEpochs : public QObject {
  Q_OBJECT

 public:
  // The item goes into the View menu after frames' "Add frame…".
  // owner owns the region and its boxes; dialogs outlives it.
  CompareEpochs(QWidget* owner, DialogProvider& dialogs, FrameMenu& frames, EpochRequestRoad road);

  QAction* item() const { return item_; }
  // Asks for the two surveys, then compares them.
  void ask();
  // The field of the boxes from the surveys named a and b (as the library
  // knows them); throws std::runtime_error with the reason.
  void compare(const std::string& a, const std::string& b);

 private:
  QWidget* owner_;
  DialogProvider& dialogs_;
  FrameMenu& frames_;
  EpochRequestRoad road_;
  QAction* item_ = nullptr;
};

}  // namespace vv
