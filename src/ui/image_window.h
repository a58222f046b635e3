// TRealsky: the image window. It shows the rendered picture stretched over its
// picture control Image1 (ui/picture_control.h), writes pixel and sky position under the pointer
// into its caption, zooms with the wheel, and carries out the image display operations for the FITS
// routines. It owns the document of what it shows (viewer/shown_image.h): readout, overlay and what
// is saved from the window read that document alone, so windows on different files stand side by
// side. The main window keeps one at a time.
#pragma once

#include <memory>
#include <optional>

#include <QPoint>
#include <QWidget>

#include "fits/image_display.h"
#include "fits/raster.h"
#include "sky/plate_solution.h"
#include "ui/picture_control.h"
#include "ui/picture_overlay.h"
#include "viewer/frame_set.h"
#include "viewer/shown_image.h"
#include "viewer/status_line.h"

class QLabel;
class QScrollArea;

namespace vv {

class CataloguePointer;
class RegionEditor;
class DialogProvider;
class FramePanel;

class TRealsky : public QWidget, public ImageDisplay {
  Q_OBJECT

 public:
  // Hidden, empty caption, design client size 407 x 343; a tool window of
  // owner, which also owns the error boxes of its handlers. document is what
  // it starts with (a window made in another's place carries that one's
  // over). controls and dialogs outlive it; layoutScale scales the painted
  // text's font.
  TRealsky(QWidget* owner, ShownImage document, const ViewerControls& controls,
           DialogProvider& dialogs, double layoutScale);

  // The picture's document: its file, FITS state and pointer position.
  ShownImage& document() { return document_; }
  const ShownImage& document() const { return document_; }

  PictureControl* Image1 = nullptr;

  // Handlers.
  void FormShow();
  void FormClose();
  void Image1MouseMove(int x, int y);
  void Image1MouseDown(Qt::MouseButtons buttons);
  void FormMouseWheelUp();    // zoom out
  void FormMouseWheelDown();  // zoom in
  // The picture whole in the window, its shape kept (key F); one screen
  // pixel a picture pixel about the view's centre (key 1). The window keeps
  // its size; scroll bars come and go.
  void zoomToFit();
  void zoomOneToOne();
  // Whether a picture shown next keeps the zoom of the one before (the
  // document's zoom) instead of starting at 1:1, as every load does.
  void setKeepZoom(bool keep) { keepZoom_ = keep; }
  // The readout bar under the picture (hidden at first): the window grows or
  // shrinks by its height, so the picture's area keeps its size.
  void setReadoutBarShown(bool shown);
  // Its lines (viewer/readout_bar.h), as last written.
  QString readoutBarText() const;
  // The samples of the picture's file (status_line.h), read from the first
  // move over a picture on; null before.
  const PictureSamples* samples() const { return samples_.get(); }
  // BSCALE and BZERO of the picture's file (defaults when it cannot be read).
  PhysicalScaling physicalScaling();
  // The cross-hair mode (key C): a left click fixes the cross-hair at the
  // pixel under the pointer, and the readout bar and the tools stay there
  // (the caption still follows the pointer); the arrow keys move it one
  // picture pixel. Off again, the tools follow the pointer.
  void setCrossHairMode(bool on);
  bool crossHairMode() const { return crossHairMode_; }
  // The fixed cross-hair's FITS pixel, if fixed.
  std::optional<QPoint> fixedCrossHair() const { return fixedAt_; }

  // ImageDisplay.
  void setCaption(const std::string& caption) override;
  void beep() override;
  void paintText(const std::string& text) override;
  void setClientSize(int width, int height) override;
  void setPictureSize(int width, int height) override;
  void replacePicture(Raster raster) override;
  LineCanvas& pictureCanvas() override { return canvas_; }
  void repaint() override;

  // placeWindowFrame (ui/window_frame.h) of this window.
  void placeFrame(QPoint frameTopLeft);

  const Raster& picture() const { return picture_; }
  // The coordinate overlay over the picture: what the View menu shows.
  void setOverlayShown(const PictureOverlay::Shown& shown);
  void setOverlayFields(std::vector<InstrumentField> fields);
  // By the polynomial or the linear solution, as the readout goes.
  void setOverlayPolynomial(bool polynomial);
  // Regions and a catalogue over the picture, kept in the document: they stay
  // on the sky when the field is cut again.
  void showRegions(RegionFile regions);
  // A new catalogue is shown unlabelled with nothing selected, at the
  // magnitude limit set before.
  void showCatalogue(CatalogueTable catalogue);
  // The document's regions, catalogue or catalogue view were changed in place.
  void skyFiguresChanged();
  // Hover and selection of the catalogue's markers.
  CataloguePointer* cataloguePointer() const { return cataloguePointer_; }
  // The region edit mode's pointer (the document's regionEditMode turns it on).
  RegionEditor* regionEditor() const { return regionEditor_; }
  const PictureOverlay& overlay() const { return overlay_; }
  // The picture's area: the client area without the readout bar.
  int clientWidth() const { return width(); }
  int clientHeight() const { return height() - readoutBarHeight(); }
  QScrollArea* scrollArea() const { return scrollArea_; }
  const ViewerControls& controls() const { return controls_; }

  // The frames beside this window's own picture (ui/frame_panel.h).
  FramePanel* frames() const { return frames_; }
  // What the readout is given at control pixel (x, y) of control.
  PointerAt pointerAt(const PictureControl& control, int x, int y) const;
  // Another frame's readout as the caption, the status line and the last
  // pointer position.
  void showFrameReadout(const FrameSet::Readout& readout) {
    if (readout.position) document_.lastMousePosition = *readout.position;
    pointerPosition_ = readout.position;
    setCaption(readout.caption);
    emit statusChanged(QString::fromStdString(readout.status));
  }

 signals:
  // A right click: centre a new field on the last pointer position.
  void centreHereClicked();
  // A left click: the last pointer position goes to the partners.
  void positionClicked();
  // The window was shown (true) or closed (false).
  void shownChanged(bool shown);
  // The status line under the pointer (status_line.h); empty when the
  // pointer left the picture.
  void statusChanged(const QString& text);
  // The FITS pixel the tools show: under the pointer, or the fixed
  // cross-hair's.
  void toolPixelChanged(int x, int y);
  // A render ended (the picture or its scale may be new).
  void rendered();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // "+" zooms in and "-" zooms out as the wheel does (main keys or keypad),
  // "F" fits and "1" shows 1:1; Ctrl+C copies the sky position under the
  // pointer to the clipboard.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ShownImage document_;
  FramePanel* frames_ = nullptr;
  const ViewerControls& controls_;
  DialogProvider& dialogs_;
  double layoutScale_;
  QScrollArea* scrollArea_ = nullptr;
  QLabel* readoutBar_ = nullptr;
  int readoutBarHeight() const;
  Raster picture_;
  RasterCanvas canvas_{&picture_};
  PictureOverlay overlay_;
  CataloguePointer* cataloguePointer_ = nullptr;
  RegionEditor* regionEditor_ = nullptr;
  int wheelRemainder_ = 0;
  bool keepZoom_ = false;
  bool crossHairMode_ = false;
  std::optional<QPoint> fixedAt_;  // FITS pixel of the fixed cross-hair
  QPoint lastPointer_;             // control pixel of the last move
  const PictureSamples& pictureSamples();
  // The readout bar and the tools at control pixel (x, y) (the readout
  // there, its sample).
  void showTools(const PointerReadout& readout, const std::optional<StoredSample>& sample,
                 bool dssPolynomial);
  void showToolsAtControl(QPoint control);
  void moveCrossHairBy(int dx, int dy);
  // The zoom shown, into the document (after every zoom and load).
  void noteZoom();
  // After Image1 was resized from oldSize at offset before: the picture
  // point that was under viewport point `at` scrolled back under it.
  void keepPicturePoint(QPoint at, QPoint before, QSize oldSize);
  // The sky position under the pointer while it is over the picture.
  std::optional<SkyPosition> pointerPosition_;
  // The samples under the pointer, kept from the first move over a picture
  // until the next picture replaces it.
  std::unique_ptr<PictureSamples> samples_;
  void centreIfWanted();
  bool centreWanted_ = false;
  bool keepCentred_ = false;  // centred, and not scrolled or zoomed since
  // The client size last asked for, fitted again once the window manager has
  // framed the window when it was asked for before any frame was known.
  QSize askedClient_;
  bool fitWhenFramed_ = false;
  void watchFraming();
};

}  // namespace vv
