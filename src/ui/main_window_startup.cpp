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
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/hint_timing.h"
#include "ui/image_window.h"
#include "ui/path_bytes.h"
#include "viewer/batch_status.h"
#include "viewer/image_request.h"
#include "viewer/settings_file.h"
#include "ui/startup.h"

namespace vv {

namespace {

// Passes requests on and keeps the last result, which ends a batch run.
class RecordingLink : public ExtractionLink {
 public:
  RecordingLink(std::unique_ptr<ExtractionLink> inner, std::optional<int>& last)
      : inner_(std::move(inner)), last_(last) {}
  int imageExtract(const ExtractionRequest& request) override {
    last_ = inner_->imageExtract(request);
    return *last_;
  }

 private:
  std::unique_ptr<ExtractionLink> inner_;
  std::optional<int>& last_;
};

// Runs the window's show handler at its first showing.
class FirstShowWatcher : public QObject {
 public:
  explicit FirstShowWatcher(Tmainwindow* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      window_->removeEventFilter(this);
      window_->FormShow();
    }
    return false;
  }

 private:
  Tmainwindow* window_;
};

QString fromBytes(const std::string& bytes) { return QString::fromLocal8Bit(bytes); }
std::string toBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

void selectItem(QComboBox* box, int index) {
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// The settings file's values go straight into the controls and windows.
class WindowSettingsSink : public SettingsSink {
 public:
  explicit WindowSettingsSink(Tmainwindow& w) : w_(w) {}

  void setText(SettingField field, const std::string& text) override {
    if (QLineEdit* edit = editFor(field)) edit->setText(fromBytes(text));
  }
  void setNumber(SettingField field, int value) override {
    QWidget* image = w_.imageWindow();
    switch (field) {
      case SettingField::subsampleIndex: selectItem(w_.combobox1, value); break;
      case SettingField::sourceIndex: selectItem(w_.source_selection, value); break;
      case SettingField::mainLeft: w_.move(value, w_.y()); break;
      case SettingField::mainTop: w_.move(w_.x(), value); break;
      case SettingField::imageLeft: image->move(value, image->y()); break;
      case SettingField::imageTop: image->move(image->x(), value); break;
      default: break;
    }
  }
  void setTicked(SettingField field, bool ticked) override {
    if (QCheckBox* box = checkFor(field)) box->setChecked(ticked);
  }

 private:
  QLineEdit* editFor(SettingField field) const {
    switch (field) {
      case SettingField::ra: return w_.Edit1;
      case SettingField::dec: return w_.Edit2;
      case SettingField::width: return w_.Edit3;
      case SettingField::height: return w_.Edit4;
      case SettingField::supplementDir: return w_.Edit6;
      case SettingField::dataDir: return w_.Edit7;
      case SettingField::resultFile: return w_.Edit8;
      default: return nullptr;
    }
  }
  QCheckBox* checkFor(SettingField field) const {
    switch (field) {
      case SettingField::northArrow: return w_.north_arrow;
      case SettingField::showPicture: return w_.showpicture;
      case SettingField::dssPolynom: return w_.dsspolynom;
      case SettingField::promptCd: return w_.prompt_CD;
      case SettingField::autoAdjust: return w_.auto_adjust;
      case SettingField::useDatamin: return w_.use_datamin;
      default: return nullptr;
    }
  }

  Tmainwindow& w_;
};

}  // namespace

struct StartupParts {
  // The settings list: the lines last read or written, from creation to
  // destruction of the main window.
  std::unique_ptr<std::vector<std::string>> settingsList;
  StartupOutcome outcome;
  std::optional<int> lastExtractResult;
};

void StartupPartsDeleter::operator()(StartupParts* parts) const { delete parts; }

StartupOutcome startupOutcome(const Tmainwindow& mainwindow) {
  return mainwindow.startup ? mainwindow.startup->outcome : StartupOutcome{};
}

namespace {

// Reading the settings file into the window. A missing or unreadable file
// selects the two defaults; a bad line shows its message and ends the reading.
void readSettings(Tmainwindow& w, std::vector<std::string>& list) {
  auto lines = loadSettingsLines(kSettingsFileName);
  if (!lines) {
    list.clear();
    w.combobox1->setCurrentIndex(2);         // "4"
    w.source_selection->setCurrentIndex(3);  // "Realsky N+S"
    return;
  }
  list = std::move(*lines);
  WindowSettingsSink sink(w);
  const SettingsReadOutcome outcome = applySettingsLines(list, sink);
  if (outcome.kind == SettingsReadOutcome::Kind::failed)
    showErrorBox(&w, w.dialogs(), outcome.message);
}

void applyCommandLine(Tmainwindow& w) {
  const CommandLineValues v = readCommandLine(w.state().arguments);
  if (v.ra) w.Edit1->setText(fromBytes(*v.ra));
  if (v.dec) w.Edit2->setText(fromBytes(*v.dec));
  if (v.resultFile) {
    w.Edit8->setText(fromBytes(*v.resultFile));
    w.state().eightBitFlag = v.eightBit;
  }
  if (v.width) w.Edit3->setText(fromBytes(*v.width));
  if (v.height) w.Edit4->setText(fromBytes(*v.height));
  if (v.subsampleIndex) w.combobox1->setCurrentIndex(*v.subsampleIndex);
  if (v.minimised) w.setWindowState(w.windowState() | Qt::WindowMinimized);
}

}  // namespace

void Tmainwindow::FormCreate() {
  startup.reset(new StartupParts);
  StartupParts& parts = *startup;

  setUpDdeClient();
  recreateImageWindow();  // the first image window, hidden

  parts.settingsList = std::make_unique<std::vector<std::string>>();
  readSettings(*this, *parts.settingsList);

  QString start = QDir::currentPath();
  if (!start.endsWith(QLatin1Char('/'))) start += QLatin1Char('/');
  state().startDirectory = pathBytes(start);

  applyCommandLine(*this);

  std::unique_ptr<ExtractionLink> link;
  if (const Result opened = openExtractionLink(state().extractionLibraryPath, link); !opened) {
    dialogs().message(this, QGuiApplication::applicationDisplayName(), fromBytes(opened.message),
                      MessageIcon::none);
    parts.outcome.exitStatus = 1;
    return;
  }
  setExtractionLink(std::make_unique<RecordingLink>(std::move(link), parts.lastExtractResult));

  if (startModeFor(state().arguments.size()) == StartMode::batch) {
    bool requested = false;
    guarded(this, dialogs(), [&] {
      Button1Click();
      requested = true;
    });
    if (!requested) {
      parts.outcome.batchStopped = true;
    } else {
      bool copied = true;
      // Made whatever the request's result, as "Save as 8 bit FITS" would.
      if (state().eightBitFlag) {
        const ConversionOutcome c =
            convertTo8BitFits(state().currentFitsFile, eightBitNameOf(state().currentFitsFile),
                              false, state().fits, controls());
        if (c.warns())
          dialogs().message(this, fromBytes(c.caption), fromBytes(c.text), MessageIcon::warning);
        copied = c.kind == ConversionOutcome::Kind::converted;
      }
      // The window shows the library's error in error_get_it; a script run
      // without a display sees it on standard error.
      const int result = parts.lastExtractResult.value_or(1);
      if (result != 0 && runningHeadless())
        std::fprintf(stderr, "veskavue: %s\n", libraryErrorText(result).c_str());
      parts.outcome.exitStatus = batchExitStatus(parts.lastExtractResult, copied);
    }
  }

  new HintTiming(this);
  new FirstShowWatcher(this);
}

void Tmainwindow::FormShow() {
  if (startModeFor(state().arguments.size()) != StartMode::singleFile) return;
  guarded(this, dialogs(), [this] {
    const std::string file = state().arguments[0];
    state().currentFitsFile = file;
    imageWindow()->show();
    if (auto_adjust->isChecked()) AutoRangeFitsImage(file, state().fits, *imageWindow(), controls());
    LoadFitsImage(file, state().fits, *imageWindow(), controls());
  });
}

void Tmainwindow::FormDestroy() {
  unloadExtractionLibrary();
  closeDdeClient();
  if (startup) startup->settingsList.reset();
}

void Tmainwindow::Savesetting1Click() {
  Settings s;
  s.ra = toBytes(Edit1->text());
  s.dec = toBytes(Edit2->text());
  s.width = toBytes(Edit3->text());
  s.height = toBytes(Edit4->text());
  s.subsampleIndex = combobox1->currentIndex();
  s.supplementDir = toBytes(Edit6->text());
  s.dataDir = toBytes(Edit7->text());
  s.resultFile = toBytes(Edit8->text());
  s.sourceIndex = source_selection->currentIndex();
  s.mainLeft = x();
  s.mainTop = y();
  s.imageLeft = imageWindow()->x();
  s.imageTop = imageWindow()->y();
  s.northArrow = north_arrow->isChecked();
  s.showPicture = showpicture->isChecked();
  s.dssPolynom = dsspolynom->isChecked();
  s.promptCd = prompt_CD->isChecked();
  s.autoAdjust = auto_adjust->isChecked();
  s.useDatamin = use_datamin->isChecked();

  if (!startup->settingsList) startup->settingsList = std::make_unique<std::vector<std::string>>();
  *startup->settingsList = settingsToLines(s);
  const Result written = writeSettingsLines(kSettingsFileName, *startup->settingsList);
  if (!written) showErrorBox(this, dialogs(), written.message);
}

}  // namespace vv
