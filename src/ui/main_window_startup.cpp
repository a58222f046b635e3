// Creation, show and destruction of the main window, and "Save settings".
#include "ui/main_window.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>

#include "fits/convert8.h"
#include "fits/file_name.h"
#include "fits/render.h"
#include "viewer/command_line.h"
#include "ui/application_title.h"
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/hint_timing.h"
#include "ui/image_window.h"
#include "ui/path_bytes.h"
#include "viewer/batch_status.h"
#include "viewer/image_request.h"
#include "viewer/settings_file.h"
#include "ui/startup.h"
#include "ui/settings_controls.h"
#include "ui/startup_state.h"
#include "ui/window_frame.h"

namespace vv {

namespace {

QString fromBytes(const std::string& bytes) { return QString::fromLocal8Bit(bytes); }

}  // namespace

StartupOutcome startupOutcome(const Tmainwindow& mainwindow) {
  return mainwindow.startupState() ? mainwindow.startupState()->outcome() : StartupOutcome{};
}

namespace {

// Reading the settings file into the window. A missing or unreadable file
// selects the two defaults; a bad line shows its message and ends the reading.
void readSettings(Tmainwindow& w, MainWindowWidgets& ui, std::vector<std::string>& list) {
  auto lines = loadSettingsLines(kSettingsFileName);
  if (!lines) {
    list.clear();
    ui.combobox1->setCurrentIndex(2);         // "4"
    ui.source_selection->setCurrentIndex(3);  // "Realsky N+S"
    return;
  }
  list = std::move(*lines);
  ControlSettingsSink sink(ui, [&w](SettingField field, int value) {
    TRealsky* image = w.imageWindow();
    switch (field) {
      case SettingField::sourceIndex:
        w.selectDataSource(value);
        break;
      case SettingField::mainLeft:
        w.move(value, w.y());
        break;
      case SettingField::mainTop:
        placeWindowFrame(&w, QPoint(w.x(), value));
        break;
      case SettingField::imageLeft:
        image->move(value, image->y());
        break;
      case SettingField::imageTop:
        image->placeFrame(QPoint(image->x(), value));
        break;
      default:
        break;
    }
  });
  const SettingsReadOutcome outcome = applySettingsLines(list, sink);
  if (outcome.kind == SettingsReadOutcome::Kind::failed)
    showErrorBox(&w, w.dialogs(), outcome.message);
}

void applyCommandLine(Tmainwindow& w, MainWindowWidgets& ui) {
  const CommandLineValues v = readCommandLine(w.state().arguments);
  if (v.ra) ui.Edit1->setText(fromBytes(*v.ra));
  if (v.dec) ui.Edit2->setText(fromBytes(*v.dec));
  if (v.resultFile) {
    ui.Edit8->setText(fromBytes(*v.resultFile));
    w.state().eightBitFlag = v.eightBit;
  }
  if (v.width) ui.Edit3->setText(fromBytes(*v.width));
  if (v.height) ui.Edit4->setText(fromBytes(*v.height));
  if (v.subsampleIndex) ui.combobox1->setCurrentIndex(*v.subsampleIndex);
  if (v.minimised) w.setWindowState(w.windowState() | Qt::WindowMinimized);
}

}  // namespace

void Tmainwindow::FormCreate() {
  startup_ = std::make_unique<StartupState>();
  setUpDdeClient();
  recreateImageWindow();  // the first image window, hidden
  readSettings(*this, ui_, startup_->settingsLines());

  QString start = QDir::currentPath();
  if (!start.endsWith(QLatin1Char('/'))) start += QLatin1Char('/');
  state().startDirectory = pathBytes(start);

  applyCommandLine(*this, ui_);

  std::unique_ptr<ExtractionLink> link;
  if (const Result opened = openExtractionLink(state().extractionLibraryPath, link); !opened) {
    dialogs().message(this, applicationTitle(), fromBytes(opened.message), MessageIcon::none);
    startup_->outcome().exitStatus = 1;
    return;
  }
  setExtractionLink(startup_->recordingLink(std::move(link)));
  if (startModeFor(state().arguments.size()) == StartMode::batch) runBatchRequest();

  new HintTiming(this);
  onFirstShow(this, [this] { FormShow(); });
}

void Tmainwindow::runBatchRequest() {
  StartupOutcome& outcome = startup_->outcome();
  bool requested = false;
  guarded(this, dialogs(), [&] {
    Button1Click();
    requested = true;
  });
  if (!requested) {
    outcome.batchStopped = true;
    return;
  }
  bool copied = true;
  // Made whatever the request's result, as "Save as 8 bit FITS" would.
  if (state().eightBitFlag) {
    const ConversionOutcome c = convertTo8BitFits(shown().file, eightBitNameOf(shown().file), false,
                                                  shown().fits, controls());
    if (c.warns())
      dialogs().message(this, fromBytes(c.caption), fromBytes(c.text), MessageIcon::warning);
    copied = c.kind == ConversionOutcome::Kind::converted;
  }
  // The window shows the library's error in error_get_it; a script run
  // without a display sees it on standard error.
  const int result = startup_->lastExtractResult().value_or(1);
  if (result != 0 && runningHeadless())
    std::fprintf(stderr, "veskavue: %s\n",
                 libraryErrorWithWords(result, startup_->lastExtractWords()).c_str());
  outcome.exitStatus = batchExitStatus(startup_->lastExtractResult(), copied);
}

void Tmainwindow::FormShow() {
  if (startModeFor(state().arguments.size()) != StartMode::singleFile) return;
  guarded(this, dialogs(), [this] {
    // Files named beside the first are opened before it, the last first, so
    // the first is the one left shown; all of them are then recent files.
    const std::vector<std::string>& more = state().moreFiles;
    std::vector<std::string> files(more.rbegin(), more.rend());
    files.push_back(state().arguments[0]);
    for (const std::string& file : files) {
      shown().setFile(file);
      imageWindow()->show();
      showFitsImage(file, shown(), *imageWindow(), controls(), autoAdjust());
      if (!more.empty()) rememberRecentFile(file);
    }
  });
}

void Tmainwindow::FormDestroy() {
  unloadExtractionLibrary();
  closeDdeClient();
  closeLinks();
  if (startup_) startup_->settingsLines().clear();
}

void Tmainwindow::Savesetting1Click() {
  Settings s;
  readControlSettings(ui_, s);
  s.mainLeft = x();
  s.mainTop = y();
  s.imageLeft = imageWindow()->x();
  s.imageTop = imageWindow()->y();

  startup_->settingsLines() = settingsToLines(s);
  const Result written = writeSettingsLines(kSettingsFileName, startup_->settingsLines());
  if (!written) showErrorBox(this, dialogs(), written.message);
}

}  // namespace vv
