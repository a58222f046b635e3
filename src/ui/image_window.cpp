#include "ui/image_window.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "ui/application_title.h"
#include "ui/catalogue_pointer.h"
#include "ui/region_editor.h"
#include "ui/error_guard.h"
#include "ui/frame_panel.h"
#include "ui/layout_font.h"
#include "ui/window_frame.h"
#include "viewer/picture_zoom.h"
#include "viewer/pointer_readout.h"
#include "viewer/status_line.h"

namespace vv {

namespace {

int nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// --- The window

TRealsky::TRealsky(QWidget* owner, ShownImage document, const ViewerControls& controls,
                   DialogProvider& dialogs, double layoutScale)
    : QWidget(owner, Qt::Tool),
      document_(std::move(document)),
      controls_(controls),
      dialogs_(dialogs),
      layoutScale_(layoutScale) {
  setObjectName(QStringLiteral("Realsky"));
  setWindowTitle(QString());
  showApplicationTitle(this);
  setBackgroundRole(QPalette::Window);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
  scrollArea_->viewport()->setCursor(Qt::CrossCursor);
  scrollArea_->viewport()->installEventFilter(this);
  scrollArea_->installEventFilter(this);  // arrow keys move a fixed cross-hair
  // A centred picture stays centred while the window settles (the window
  // manager's answer to the size asked for comes after the first show),
  // until the user scrolls or zooms.
  for (QScrollBar* bar : {scrollArea_->horizontalScrollBar(), scrollArea_->verticalScrollBar()}) {
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int minimum, int maximum) {
      if (keepCentred_) bar->setValue((minimum + maximum) / 2);
    });
    connect(bar, &QScrollBar::actionTriggered, this, [this] { keepCentred_ = false; });
  }
  layout->addWidget(scrollArea_);
  // Four lines of a fixed-pitch font; texts wider than the window are cut,
  // never widen it.
  readoutBar_ = new QLabel(this);
  readoutBar_->setObjectName(QStringLiteral("ReadoutBar"));
  readoutBar_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  readoutBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  readoutBar_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  readoutBar_->setContentsMargins(3, 2, 3, 2);
  readoutBar_->setFixedHeight(4 * readoutBar_->fontMetrics().lineSpacing() + 4);
  readoutBar_->hide();
  layout->addWidget(readoutBar_);
  Image1 = new PictureControl(nullptr);
  Image1->setPicture(&picture_);
  Image1->setOverlay(&overlay_);
  // What the document carries over from the window this one replaces.
  overlay_.setSkyFigures(&document_.regions, &document_.catalogue, &document_.catalogueView);
  cataloguePointer_ = new CataloguePointer(Image1, overlay_, document_);
  regionEditor_ = new RegionEditor(this, Image1, overlay_, document_);
  connect(regionEditor_, &RegionEditor::regionsChanged, this, [this] { skyFiguresChanged(); });
  Image1->resize(385, 313);
  scrollArea_->setWidget(Image1);
  resize(407, 343);

  frames_ = new FramePanel(this, dialogs_);

  connect(Image1, &PictureControl::mouseMoved, this, [this](int x, int y) {
    guarded(parentWidget(), dialogs_, [&] { Image1MouseMove(x, y); });
  });
  connect(Image1, &PictureControl::pointerLeft, this, [this] {
    pointerPosition_.reset();
    emit statusChanged(QString());
  });
  connect(Image1, &PictureControl::mousePressed, this, [this](Qt::MouseButtons buttons) {
    guarded(parentWidget(), dialogs_, [&] { Image1MouseDown(buttons); });
  });
}

void TRealsky::placeFrame(QPoint frameTopLeft) { placeWindowFrame(this, frameTopLeft); }

void TRealsky::FormShow() { emit shownChanged(true); }

void TRealsky::FormClose() { emit shownChanged(false); }

void TRealsky::watchFraming() {
  // Installed again, a filter is not doubled.
  if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

void TRealsky::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitWhenFramed_) watchFraming();
  centreIfWanted();
  if (!event->spontaneous()) FormShow();
}

void TRealsky::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();  // hidden only: it stays the current window with its picture
}

bool TRealsky::eventFilter(QObject* watched, QEvent* event) {
  if (fitWhenFramed_ && watched == windowHandle() &&
      (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
      windowHandle()->frameMargins().top() > 0) {
    setClientSize(askedClient_.width(), askedClient_.height());
    return false;
  }
  if (watched == scrollArea_ && event->type() == QEvent::KeyPress && fixedAt_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Down ? -1 : key == Qt::Key_Up ? 1 : 0;  // FITS y goes up
    if (dx != 0 || dy != 0) {
      moveCrossHairBy(dx, dy);
      return true;
    }
  }
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Wheel) {
    // One zoom step per notch; the wheel does not also scroll the picture.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    wheelRemainder_ += delta;
    // The picture point under the pointer stays under the pointer.
    const QPoint at = wheel->position().toPoint();
    const QPoint before = Image1->pos();  // negative offsets of the scrolled picture
    const QSize oldSize = Image1->size();
    while (wheelRemainder_ >= QWheelEvent::DefaultDeltasPerStep) {
      wheelRemainder_ -= QWheelEvent::DefaultDeltasPerStep;
      FormMouseWheelUp();
    }
    while (wheelRemainder_ <= -QWheelEvent::DefaultDeltasPerStep) {
      wheelRemainder_ += QWheelEvent::DefaultDeltasPerStep;
      FormMouseWheelDown();
    }
    keepPicturePoint(at, before, oldSize);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TRealsky::keepPicturePoint(QPoint at, QPoint before, QSize oldSize) {
  if (Image1->size() == oldSize || oldSize.width() <= 0 || oldSize.height() <= 0) return;
  const double fx = double(Image1->width()) / oldSize.width();
  const double fy = double(Image1->height()) / oldSize.height();
  const QPointF onPicture = QPointF(at - before);  // in the old control's pixels
  scrollArea_->horizontalScrollBar()->setValue(nearest(onPicture.x() * fx - at.x()));
  scrollArea_->verticalScrollBar()->setValue(nearest(onPicture.y() * fy - at.y()));
}

void TRealsky::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    if (pointerPosition_)
      QGuiApplication::clipboard()->setText(
          QString::fromStdString(positionClipboardText(*pointerPosition_)));
    return;
  }
  if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
    QWidget::keyPressEvent(event);  // Ctrl+-, Alt++ and the like are not zooms
    return;
  }
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // "+" without Shift on many keyboards
      FormMouseWheelDown();
      break;
    case Qt::Key_Minus:
      FormMouseWheelUp();
      break;
    case Qt::Key_F:
      zoomToFit();
      break;
    case Qt::Key_1:
      zoomOneToOne();
      break;
    case Qt::Key_C:
      setCrossHairMode(!crossHairMode_);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TRealsky::FormMouseWheelUp() {
  keepCentred_ = false;
  if (clientHeight() < 100) return;
  if (2 * clientHeight() >= Image1->height())
    setClientSize(nearest(Image1->width() * 0.5), nearest(Image1->height() * 0.5));
  Image1->resize(nearest(Image1->width() * 0.5), nearest(Image1->height() * 0.5));
  noteZoom();
}

void TRealsky::FormMouseWheelDown() {
  keepCentred_ = false;
  if (Image1->height() > 8000) return;
  if (clientHeight() < 450) setClientSize(2 * Image1->width(), 2 * Image1->height());
  Image1->resize(2 * Image1->width(), 2 * Image1->height());
  noteZoom();
}

void TRealsky::zoomToFit() {
  if (picture_.empty()) return;
  keepCentred_ = false;
  const PixelSize fit = fitPictureSize({picture_.width(), picture_.height()},
                                       {scrollArea_->width(), scrollArea_->height()});
  Image1->resize(fit.width, fit.height);
  noteZoom();
}

void TRealsky::zoomOneToOne() {
  if (picture_.empty()) return;
  keepCentred_ = false;
  const QPoint centre(scrollArea_->viewport()->width() / 2, scrollArea_->viewport()->height() / 2);
  const QPoint before = Image1->pos();
  const QSize oldSize = Image1->size();
  Image1->resize(picture_.width(), picture_.height());
  keepPicturePoint(centre, before, oldSize);
  noteZoom();
}

void TRealsky::noteZoom() {
  if (fixedAt_) moveCrossHairBy(0, 0);  // the mark to the pixel's new place
  if (!picture_.empty()) document_.zoom = zoomOf(Image1->width(), picture_.width());
}

PointerAt TRealsky::pointerAt(const PictureControl& control, int x, int y) const {
  PointerAt at;
  at.x = x;
  at.y = y;
  at.controlWidth = control.width();
  at.controlHeight = control.height();
  at.displayedRed = control.displayedRed(x, y);
  at.fileName = document_.file;
  at.northArrow = controls_.northArrow();
  at.dssPolynomial = controls_.dssReadout();
  return at;
}

void TRealsky::Image1MouseMove(int x, int y) {
  const PointerAt at = pointerAt(*Image1, x, y);
  if (const std::optional<FrameSet::Readout> other = frames_->readoutOfShownFrame(at)) {
    showFrameReadout(*other);
    return;
  }
  const std::optional<PointerReadout> readout = readoutAt(document_.fits.header, at);
  if (!readout) return;
  if (readout->position) document_.lastMousePosition = *readout->position;
  setCaption(readout->caption);
  pointerPosition_ = readout->position;
  const std::optional<StoredSample> sample = pictureSamples().at(readout->pixelX, readout->pixelY);
  lastPointer_ = QPoint(x, y);
  if (!fixedAt_) showTools(*readout, sample, at.dssPolynomial);
  emit statusChanged(QString::fromStdString(
      statusLineText(document_.fits.header, *readout, at.dssPolynomial, sample)));
}

void TRealsky::Image1MouseDown(Qt::MouseButtons buttons) {
  if (crossHairMode_ && (buttons & Qt::LeftButton)) showToolsAtControl(lastPointer_);
  if (buttons & Qt::RightButton) emit centreHereClicked();
  if (buttons & Qt::LeftButton) emit positionClicked();
}

void TRealsky::setCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TRealsky::beep() { QApplication::beep(); }

void TRealsky::paintText(const std::string& text) {
  if (picture_.empty()) {
    // A picture of the control's size, white, as an empty picture's canvas.
    if (Image1->width() <= 0 || Image1->height() <= 0) return;
    picture_ = Raster(Image1->width(), Image1->height());
    picture_.fill(255);
  }
  QImage image = imageOver(picture_);
  QPainter painter(&image);
  painter.setFont(layoutFont("MS Sans Serif", 13, layoutScale_));
  painter.setPen(Qt::black);
  painter.setBackground(Qt::white);
  painter.setBackgroundMode(Qt::OpaqueMode);
  const QFontMetrics metrics(painter.font());
  painter.drawText(30, 30 + metrics.ascent(), QString::fromStdString(text));
  painter.end();
  Image1->pictureChanged();
}

void TRealsky::setClientSize(int width, int height) {
  // As a window system limits a window's size: the window, frame included,
  // fits the free area of its screen, and a larger picture gets scroll bars.
  // A repaint then never covers more than a screen, whatever the picture.
  // Before the window manager has framed this window its frame is taken to
  // be the main window's and a few pixels more (a tool window's frame may be
  // heavier), so the window never ends larger than the free area.
  // Framed by neither, the size is fitted again once this window is framed.
  askedClient_ = QSize(width, height);
  QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  fitWhenFramed_ = margins.top() <= 0;
  if (fitWhenFramed_) watchFraming();
  if (margins.top() <= 0 && parentWidget() && parentWidget()->windowHandle()) {
    margins = parentWidget()->windowHandle()->frameMargins();
    if (margins.top() > 0) margins += QMargins(4, 4, 4, 4);
  }
  // The readout bar, when shown, sits under the picture's area as a part of
  // the frame.
  const QSize frame(margins.left() + margins.right(),
                    margins.top() + margins.bottom() + readoutBarHeight());
  std::optional<QPoint> fitted;
  if (const QScreen* s = screen()) {
    const QRect free = s->availableGeometry();
    if (free.width() > frame.width() && free.height() > frame.height()) {
      width = std::min(width, free.width() - frame.width());
      height = std::min(height, free.height() - frame.height());
      // The frame moves as far as needed to lie in the free area whole.
      const int fw = width + frame.width(), fh = height + frame.height();
      const QPoint at(std::clamp(x(), free.left(), free.left() + free.width() - fw),
                      std::clamp(y(), free.top(), free.top() + free.height() - fh));
      if (at != pos()) fitted = at;
    }
  }
  resize(width < 1 ? 1 : width, (height < 1 ? 1 : height) + readoutBarHeight());
  if (fitted) placeFrame(*fitted);
}

void TRealsky::centreIfWanted() {
  if (!centreWanted_ || !isVisible()) return;
  centreWanted_ = false;
  keepCentred_ = true;
  for (QScrollBar* bar : {scrollArea_->horizontalScrollBar(), scrollArea_->verticalScrollBar()})
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
}

void TRealsky::setPictureSize(int width, int height) {
  const QSize before = Image1->size();
  QSize size(width < 0 ? 0 : width, height < 0 ? 0 : height);
  if (keepZoom_ && document_.zoom != 1 && width > 0 && height > 0) {
    // The zoom of the picture before, the window sized to it as a load sizes it.
    const PixelSize kept = zoomedPictureSize({width, height}, document_.zoom);
    size = QSize(kept.width, kept.height);
    setClientSize(size.width(), size.height());
  } else {
    document_.zoom = 1;
  }
  Image1->resize(size);
  // A picture of another size opens with its centre in view (a large cut's
  // field centre, not its empty top-left corner); one rendered again keeps
  // where it was scrolled to.
  if (Image1->size() != before) {
    centreWanted_ = true;
    centreIfWanted();
  }
}

void TRealsky::replacePicture(Raster raster) {
  picture_ = std::move(raster);
  samples_.reset();  // the file may be a new one under the same name
  canvas_.setRaster(&picture_);
  // The header just scanned describes this picture.
  overlay_.setPicture(document_.fits.header, controls_.dssReadout());
  overlay_.setLightSky(document_.scale.invert);
  Image1->pictureChanged();
  frames_->pictureReplaced();
}

void TRealsky::setOverlayShown(const PictureOverlay::Shown& shown) {
  overlay_.setShown(shown);
  Image1->update();
}

void TRealsky::setOverlayFields(std::vector<InstrumentField> fields) {
  overlay_.setFields(std::move(fields));
  Image1->update();
}

void TRealsky::showRegions(RegionFile regions) {
  document_.regions = std::move(regions);
  skyFiguresChanged();
}

void TRealsky::showCatalogue(CatalogueTable catalogue) {
  document_.catalogue = std::move(catalogue);
  document_.catalogueView.labelColumn = -1;
  document_.catalogueTableId.clear();
  document_.catalogueUrl.clear();
  cataloguePointer_->select(std::nullopt);
  skyFiguresChanged();
}

void TRealsky::skyFiguresChanged() {
  overlay_.skyFiguresChanged();
  Image1->update();
}

void TRealsky::setOverlayPolynomial(bool polynomial) {
  overlay_.setPolynomial(polynomial);
  Image1->update();
}

// Also after lines drawn on the canvas (the north arrow).
void TRealsky::repaint() {
  Image1->pictureChanged();
  emit rendered();
}

}  // namespace vv
