#include "ui/frame_panel.h"

#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/dialog_provider.h"
#include "ui/error_guard.h"
#include "ui/image_window.h"
#include "ui/wait_cursor.h"

namespace vv {

namespace {

constexpr int kFirstBlinkInterval = 500;  // ms

void setUpPictureArea(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(false);
  area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  area->viewport()->setBackgroundRole(QPalette::Window);
}

}  // namespace

FramePanel::FramePanel(TRealsky* window, DialogProvider& dialogs)
    : QObject(window), window_(window), dialogs_(dialogs), dialogMemory_(new DialogMemory) {
  bar_ = new QWidget(window);
  bar_->setObjectName(QStringLiteral("FrameBar"));
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(2, 2, 2, 2);
  tabs_ = new QTabBar(bar_);
  tabs_->setObjectName(QStringLiteral("FrameTabs"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  barLayout->addWidget(tabs_);
  barLayout->addStretch(1);
  barLayout->addWidget(new QLabel(QStringLiteral("Blink every"), bar_));
  interval_ = new QDoubleSpinBox(bar_);
  interval_->setObjectName(QStringLiteral("BlinkInterval"));
  interval_->setRange(0.1, 10.0);
  interval_->setSingleStep(0.1);
  interval_->setDecimals(1);
  interval_->setSuffix(QStringLiteral(" s"));
  interval_->setValue(kFirstBlinkInterval / 1000.0);
  barLayout->addWidget(interval_);
  bar_->hide();
  if (auto* column = qobject_cast<QVBoxLayout*>(window->layout())) column->insertWidget(0, bar_);

  blink_ = new QTimer(this);
  blink_->setTimerType(Qt::PreciseTimer);
  blink_->setInterval(kFirstBlinkInterval);
  connect(blink_, &QTimer::timeout, this, [this] { showFrame((current_ + 1) % count()); });
  connect(interval_, &QDoubleSpinBox::valueChanged, this,
          [this](double seconds) { blink_->setInterval(static_cast<int>(seconds * 1000 + 0.5)); });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index != current_) showFrame(index);
  });
  // B starts and stops the blink while there is more than one frame.
  blinkKey_ = new QAction(QStringLiteral("Blink"), window);
  blinkKey_->setShortcut(QKeySequence(Qt::Key_B));
  blinkKey_->setShortcutContext(Qt::WindowShortcut);
  blinkKey_->setEnabled(false);
  window->addAction(blinkKey_);
  connect(blinkKey_, &QAction::triggered, this, [this] { setBlinking(!blinking()); });
}

FramePanel::~FramePanel() = default;

void FramePanel::askForFrame(Interpolation how) {
  const QString path =
      dialogs_.openFile(window_, QStringLiteral("Add frame"),
                        QStringLiteral("FITS files (*.fit*)|*.FIT*"), *dialogMemory_);
  if (path.isEmpty()) return;
  addFrame(path.toStdString(), how);
}

void FramePanel::addFrame(const std::string& path, Interpolation how) {
  if (window_->document().file.empty() || window_->picture().empty())
    throw std::runtime_error("No picture is shown to add a frame to.");
  // The first frame's grid is read as readPhysicalImage reads a file: its
  // first image's first plane.
  if (!(window_->document().chosen == HduPlane{}))
    throw std::runtime_error(
        "Frames are matched onto the first image of a file: this window shows another HDU or "
        "plane.");
  const WaitCursor wait;
  if (const Result base = frames_.setBase(window_->document().file); !base)
    throw std::runtime_error(base.message);
  if (const Result added = frames_.add(path, how); !added) throw std::runtime_error(added.message);
  frameListChanged(count() - 1);
}

void FramePanel::addDifference() {
  // Of the frame shown, or of the last frame of a file.
  std::size_t of = static_cast<std::size_t>(current_);
  for (std::size_t k = frames_.later(); of == 0 && k >= 1; --k)
    if (frames_.frame(k).differenceOf.empty()) of = k;
  if (of == 0 || !frames_.frame(of).differenceOf.empty())
    throw std::runtime_error("A difference needs a second frame of a file.");
  const WaitCursor wait;
  if (const Result made = frames_.addDifference(of); !made) throw std::runtime_error(made.message);
  frameListChanged(count() - 1);
}

void FramePanel::frameListChanged(int show) {
  refreshTabs();
  if (tiled_) {
    // Made again with the frames there are now.
    setTiled(false);
    setTiled(true);
  } else {
    showFrame(show < count() ? show : 0);
  }
  emit framesChanged();
}

void FramePanel::refreshTabs() {
  const QSignalBlocker quiet(tabs_);
  while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
  if (frames_.later() > 0) {
    const std::string first =
        frames_.base() ? headerCardText(frames_.base()->cards, "DATE-OBS") : std::string();
    tabs_->addTab(QString::fromStdString(frameTitle(frames_.baseFile(), first)));
    for (std::size_t k = 1; k <= frames_.later(); ++k)
      tabs_->addTab(QString::fromStdString(frames_.frame(k).title));
  }
  const bool several = count() > 1;
  if (several && bar_->isHidden()) {
    // The bar takes its height above the picture, not from it.
    bar_->show();
    window_->resize(window_->width(), window_->height() + bar_->sizeHint().height());
  }
  bar_->setVisible(several);
  blinkKey_->setEnabled(several);
  if (!several) {
    setBlinking(false);
    setTiled(false);
  }
  if (current_ >= count()) current_ = 0;
  tabs_->setCurrentIndex(current_);
}

void FramePanel::showFrame(int index) {
  if (index < 0 || index >= count() || tiled_) index = 0;
  current_ = index;
  window_->Image1->setPicture(index == 0 ? &window_->picture() : &frames_.frame(index).picture);
  {
    const QSignalBlocker quiet(tabs_);
    if (index < tabs_->count()) tabs_->setCurrentIndex(index);
  }
  emit frameShown(index);
}

bool FramePanel::blinking() const { return blink_->isActive(); }

void FramePanel::setBlinking(bool on) {
  if (on && count() > 1) {
    if (tiled_) setTiled(false);
    blink_->start();
  } else {
    blink_->stop();
  }
}

int FramePanel::blinkInterval() const { return blink_->interval(); }

void FramePanel::setBlinkInterval(int milliseconds) { interval_->setValue(milliseconds / 1000.0); }

void FramePanel::setTiled(bool on) {
  if (on == tiled_ || (on && count() < 2)) return;
  QScrollArea* main = window_->scrollArea();
  if (!on) {
    for (const Tile& t : tiles_) delete t.area;
    tiles_.clear();
    tiled_ = false;
    disconnect(window_->Image1, nullptr, row_, nullptr);
    window_->Image1->hideCrossHair();
    window_->setClientSize(untiledWidth_, window_->height());
    showFrame(current_);
    return;
  }
  blink_->stop();
  if (!row_) {
    // The window's picture area moves into a row that takes the tiles too.
    auto* column = qobject_cast<QVBoxLayout*>(window_->layout());
    if (!column) return;
    column->removeWidget(main);
    row_ = new QWidget(window_);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(2);
    rowLayout_->addWidget(main);
    column->addWidget(row_);
    row_->show();
    window_->Image1->installEventFilter(this);
  }
  tiled_ = true;
  showFrame(0);
  for (int k = 1; k < count(); ++k) {
    auto* area = new QScrollArea(row_);
    setUpPictureArea(area);
    auto* control = new PictureControl(nullptr);
    control->setObjectName(QStringLiteral("Frame%1").arg(k + 1));
    control->setPicture(&frames_.frame(static_cast<std::size_t>(k)).picture);
    control->resize(window_->Image1->size());
    area->setWidget(control);
    rowLayout_->addWidget(area);
    area->show();
    area->viewport()->installEventFilter(this);
    // Scrolled together with the first frame's area, either way round.
    const std::pair<QScrollBar*, QScrollBar*> bars[] = {
        {main->horizontalScrollBar(), area->horizontalScrollBar()},
        {main->verticalScrollBar(), area->verticalScrollBar()}};
    for (const auto& [ours, theirs] : bars) {
      connect(ours, &QScrollBar::valueChanged, theirs, &QScrollBar::setValue);
      connect(theirs, &QScrollBar::valueChanged, ours, &QScrollBar::setValue);
      connect(theirs, &QScrollBar::rangeChanged, theirs,
              [ours, theirs] { theirs->setValue(ours->value()); });
    }
    connect(control, &PictureControl::mouseMoved, this,
            [this, k](int x, int y) { tilePointerMoved(k, x, y); });
    tiles_.push_back({area, control});
  }
  // The cross-hair over one tile stands at the same place over the others.
  for (int k = 0; k < count(); ++k) {
    PictureControl* control = tileControl(k);
    connect(control, &PictureControl::mouseMoved, row_, [this, k](int x, int y) {
      for (int other = 0; other < count(); ++other)
        if (other != k) tileControl(other)->moveCrossHair(QPoint(x, y));
    });
    connect(control, &PictureControl::pointerLeft, row_, [this, k] {
      for (int other = 0; other < count(); ++other)
        if (other != k) tileControl(other)->hideCrossHair();
    });
  }
  untiledWidth_ = window_->width();
  window_->setClientSize(window_->width() * count(), window_->height());
}

PictureControl* FramePanel::tileControl(int index) const {
  if (!tiled_ || index < 0 || index >= count()) return nullptr;
  return index == 0 ? window_->Image1 : tiles_[static_cast<std::size_t>(index - 1)].control;
}

void FramePanel::tilePointerMoved(int index, int x, int y) {
  guarded(window_->parentWidget(), dialogs_, [&] {
    const PictureControl& control = *tiles_[static_cast<std::size_t>(index - 1)].control;
    if (const auto readout =
            frames_.readoutAt(static_cast<std::size_t>(index), window_->pointerAt(control, x, y)))
      window_->showFrameReadout(*readout);
  });
}

bool FramePanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == window_->Image1) {
    for (const Tile& t : tiles_) t.control->resize(window_->Image1->size());
  } else if (event->type() == QEvent::Wheel && watched != window_->Image1) {
    // A tile zooms as the first frame's area does, and all follow.
    QApplication::sendEvent(window_->scrollArea()->viewport(), event);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void FramePanel::matchScale() {
  frames_.matchScale(window_->document().scale);
  window_->Image1->update();
  for (const Tile& t : tiles_) t.control->update();
}

std::optional<FrameSet::Readout> FramePanel::readoutOfShownFrame(const PointerAt& at) const {
  if (current_ == 0 || tiled_) return std::nullopt;
  return frames_.readoutAt(static_cast<std::size_t>(current_), at);
}

void FramePanel::pictureReplaced() {
  if (frames_.later() == 0) return;
  const Result matched = frames_.setBase(window_->document().file);
  frameListChanged(current_);
  if (!matched) {
    // Told once the render that made the picture is over.
    const QString text = QString::fromStdString(matched.message);
    QTimer::singleShot(0, this, [this, text] {
      dialogs_.message(window_, QStringLiteral("Frames"), text, MessageIcon::warning);
    });
  }
}

}  // namespace vv
