// What users look for beside the layout: Ctrl+O and Ctrl+Q, Return in an edit
// box, the bars' positions in their hints, the recent-files list of "&File"
// and "All header cards..." beside the header box.
#include "ui/main_window.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QLabel>

#include "ui/error_guard.h"
#include "ui/header_cards_window.h"
#include "ui/path_bytes.h"
#include "viewer/header_cards.h"
#include "viewer/position_hint.h"
#include "viewer/recent_files.h"

namespace vv {

namespace {

// Sets a bar's hint to the layout's hint and the bar's position just before
// the hint shows, whoever moved the bar (the user, the auto-range, the
// settings).
class PositionHints : public QObject {
 public:
  explicit PositionHints(QObject* parent) : QObject(parent) {}

  void watch(QScrollBar* bar) {
    bars_.push_back({bar, bar->toolTip().toStdString()});
    bar->installEventFilter(this);
    refresh(bar);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip)
      if (auto* bar = qobject_cast<QScrollBar*>(watched)) refresh(bar);
    return false;
  }

 private:
  void refresh(QScrollBar* bar) {
    for (const auto& [b, hint] : bars_)
      if (b == bar)
        bar->setToolTip(QString::fromStdString(positionHintText(hint, bar->sliderPosition())));
  }

  std::vector<std::pair<QScrollBar*, std::string>> bars_;
};

}  // namespace

void Tmainwindow::addConveniences() {
  // The status line: three lines of what the image window reads under the
  // pointer, as wide as the window whatever the text (the window keeps its
  // size).
  ui_.statusLine = new QLabel(this);
  ui_.statusLine->setObjectName(QStringLiteral("statusLine"));
  ui_.statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  ui_.statusLine->setFixedHeight(3 * ui_.statusLine->fontMetrics().lineSpacing() + 4);
  ui_.statusLine->setTextFormat(Qt::PlainText);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(ui_.statusLine, 1);
  // Beside the layout's short-cuts, which stay the first ones (and are shown).
  ui_.LoadFITSfile1->setShortcuts(
      {ui_.LoadFITSfile1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O)});
  ui_.Exit1->setShortcuts({ui_.Exit1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q)});

  for (QLineEdit* e : {ui_.Edit1, ui_.Edit2, ui_.Edit3, ui_.Edit4, ui_.Edit6, ui_.Edit7, ui_.Edit8})
    connect(e, &QLineEdit::returnPressed, this,
            [this] { guarded(this, dialogs_, [this] { Button1Click(); }); });

  auto* hints = new PositionHints(this);
  hints->watch(ui_.background);
  hints->watch(ui_.brightness);

  // After "&Load FITS file", as the files it opened.
  QMenu* file = qobject_cast<QMenu*>(ui_.LoadFITSfile1->parent());
  ui_.RecentFiles1 = new QMenu(QStringLiteral("Recent &files"), file);
  ui_.RecentFiles1->setObjectName(QStringLiteral("RecentFiles1"));
  ui_.RecentFiles1->menuAction()->setObjectName(QStringLiteral("RecentFiles1"));
  file->insertMenu(ui_.SaveasBMP1, ui_.RecentFiles1);
  for (std::size_t i = 0; i < kRecentFilesLimit; ++i) {
    QAction* item = ui_.RecentFiles1->addAction(QString());
    item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    connect(item, &QAction::triggered, this, [this, item] {
      const std::string path = item->data().toByteArray().toStdString();
      guarded(this, dialogs_, [this, &path] { openRecentFile(path); });
    });
  }
  recent_ = std::make_unique<RecentFiles>();
  showRecentFiles();

  // Beside "Show FITS header", enabled with it.
  QMenu* help = qobject_cast<QMenu*>(ui_.ShowFITSheader1->parent());
  ui_.AllHeaderCards1 = help->addAction(QStringLiteral("All header cards\u2026"));
  ui_.AllHeaderCards1->setObjectName(QStringLiteral("AllHeaderCards1"));
  ui_.AllHeaderCards1->setEnabled(ui_.ShowFITSheader1->isEnabled());
  connect(ui_.AllHeaderCards1, &QAction::triggered, this,
          [this] { guarded(this, dialogs_, [this] { AllHeaderCards1Click(); }); });
}

void Tmainwindow::useRecentFiles(const std::string& configPath) {
  std::string error;
  recent_ = std::make_unique<RecentFiles>(configPath, &error);
  if (!error.empty()) qWarning("%s", error.c_str());
  showRecentFiles();
}

void Tmainwindow::rememberRecentFile(const std::string& path) {
  const std::string error = recent_->add(path);
  if (!error.empty()) qWarning("%s", error.c_str());
  showRecentFiles();
}

void Tmainwindow::openRecentFile(const std::string& path) {
  if (recentFileExists(path)) {
    openFitsForDisplay(pathText(path));
    return;
  }
  const std::string error = recent_->remove(path);
  if (!error.empty()) qWarning("%s", error.c_str());
  showRecentFiles();
  dialogs_.message(this, QString::fromLatin1(kRecentFilesCaption),
                   pathText(missingRecentFileText(path)), MessageIcon::warning);
}

// The items stay and change their texts: an item may be the one whose
// trigger is being handled.
void Tmainwindow::showRecentFiles() {
  const std::vector<std::string>& files = recent_->files();
  const QList<QAction*> items = ui_.RecentFiles1->actions();
  for (qsizetype i = 0; i < items.size(); ++i) {
    const bool used = static_cast<std::size_t>(i) < files.size();
    const std::string path = used ? files[static_cast<std::size_t>(i)] : std::string();
    items[i]->setText(used ? pathText(recentFileCaption(static_cast<std::size_t>(i), path))
                           : QString());
    items[i]->setData(QByteArray::fromStdString(path));
    items[i]->setVisible(used);
  }
  ui_.RecentFiles1->menuAction()->setEnabled(!files.empty());
}

HeaderCardsWindow* Tmainwindow::headerCardsWindow() const { return headerCards_; }

void Tmainwindow::AllHeaderCards1Click() {
  const std::string path = shown().file;
  HeaderCards header = readHeaderCards(path);
  if (!header.failure.empty()) {
    dialogs_.message(this, QStringLiteral("All header cards"),
                     pathText(path + "\n\r" + header.failure), MessageIcon::warning);
    return;
  }
  if (!headerCards_) headerCards_ = new HeaderCardsWindow(this);
  headerCards_->showHeader(path, std::move(header));
  headerCards_->show();
  headerCards_->raise();
  headerCards_->activateWindow();
}

}  // namespace vv
