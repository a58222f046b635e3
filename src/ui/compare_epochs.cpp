#include "ui/compare_epochs.h"

#include <stdexcept>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>

#include "extract/extraction_library.h"
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/frame_menu.h"
#include "ui/frame_panel.h"
#include "ui/image_window.h"
#include "ui/app_state.h"
#include "ui/online_request.h"
#include "ui/request_panel.h"
#include "viewer/image_request.h"
#include "viewer/result_file.h"

namespace vv {

namespace {

const OnlineSurvey& surveyNamed(const std::vector<OnlineSurvey>& surveys, const std::string& name) {
  for (const OnlineSurvey& s : surveys)
    if (s.name == name) return s;
  throw std::runtime_error("No online survey is called '" + name + "'.");
}

// resultFile's folder and name without its extension, then "-", the survey's
// name (its characters outside letters, digits, '.', '_' and '-' as '_') and
// ".fits".
std::string epochFile(const std::string& resultFile, const std::string& survey) {
  const std::size_t slash = resultFile.rfind('/');
  const std::size_t dot = resultFile.rfind('.');
  std::string path = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? resultFile.substr(0, dot)
                         : resultFile;
  path += '-';
  for (const char c : survey) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    path += plain ? c : '_';
  }
  return path + ".fits";
}

}  // namespace

CompareEpochs::CompareEpochs(QWidget* owner, DialogProvider& dialogs, FrameMenu& frames,
                             EpochRequestRoad road)
    : QObject(owner), owner_(owner), dialogs_(dialogs), frames_(frames), road_(std::move(road)) {
  QAction* addFrame = frames.addFrame();
  auto* view = qobject_cast<QMenu*>(addFrame->parent());
  item_ = new QAction(QStringLiteral("Compare &epochs\u2026"), view);
  item_->setObjectName(QStringLiteral("CompareEpochs1"));
  const QList<QAction*> items = view->actions();
  const qsizetype at = items.indexOf(addFrame);
  view->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, item_);
  connect(item_, &QAction::triggered, this,
          [this] { guarded(owner_, dialogs_, [this] { ask(); }); });
}

void CompareEpochs::ask() {
  const std::vector<OnlineSurvey>& surveys = road_.surveys;
  if (surveys.size() < 2)
    throw std::runtime_error("Comparing epochs needs two online surveys; " +
                             std::to_string(surveys.size()) + " are known.");
  QDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("compareEpochs"));
  dialog.setWindowTitle(QStringLiteral("Compare epochs"));
  auto* form = new QFormLayout(&dialog);
  QComboBox* boxes[2];
  for (int k = 0; k < 2; ++k) {
    boxes[k] = new QComboBox(&dialog);
    boxes[k]->setObjectName(k == 0 ? QStringLiteral("epochA") : QStringLiteral("epochB"));
    for (const OnlineSurvey& s : surveys)
      boxes[k]->addItem(QString::fromStdString(s.title), QString::fromStdString(s.name));
    form->addRow(k == 0 ? QStringLiteral("First epoch:") : QStringLiteral("Second epoch:"),
                 boxes[k]);
  }
  boxes[1]->setCurrentIndex(1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  compare(boxes[0]->currentData().toString().toStdString(),
          boxes[1]->currentData().toString().toStdString());
}

void CompareEpochs::compare(const std::string& a, const std::string& b) {
  if (a == b) throw std::runtime_error("Choose two different surveys to compare.");
  ExtractionLink* link = road_.link.get();
  if (!link) throw std::runtime_error("libgetdss.so is not loaded");
  if (road_.queue.running()) throw std::runtime_error("An online request is running.");
  const OnlineSurvey* epochs[] = {&surveyNamed(road_.surveys, a), &surveyNamed(road_.surveys, b)};
  const RequestTexts texts = road_.panel.texts();
  ExtractionRequest request = imageRequestFor(texts, road_.state.startDirectory);
  request.ownerWindow = static_cast<std::uintptr_t>(owner_->winId());
  const std::string resultFile = shownFitsFile(texts.resultFile, road_.state.startDirectory);
  std::string files[2];
  for (int k = 0; k < 2; ++k) {
    const OnlineSurvey& survey = *epochs[k];
    files[k] = epochFile(resultFile, survey.name);
    request.resultFile = files[k];
    // What arrives meanwhile runs once both are in.
    const RequestQueue::Online running(road_.queue);
    const OnlineResult got = runOnline(
        owner_, QStringLiteral("VESKAVUE"), QString::fromStdString(survey.title),
        [&](const SurveyProgress& progress, const TileProgress& tiles) {
          return link->imageExtractFromSurveyCounting(request, survey.name, progress, tiles);
        });
    if (got.status != 0)
      throw std::runtime_error("Cannot fetch the field from " + survey.title + " (" + survey.name +
                               "): " + onlineErrorText(got));
  }
  // A window that shows frames already starts again with these two alone.
  if (road_.window()->frames()->count() > 1) road_.recreateWindow();
  road_.showPicture(files[0]);
  road_.window()->frames()->addFrame(files[1], frames_.interpolation());
}

}  // namespace vv
