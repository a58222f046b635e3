// The request panel: the main window's controls of the image request as the
// layout places them (target, field size, subsampling, data source and
// folders, the display options, the two bars, "Get It" and the result label
// error_get_it), their hints, fonts and tab order. It reads the request's
// texts from them and shows a request's result; the window's handlers do
// the rest.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "fits/display_scale.h"
#include "fits/image_display.h"
#include "sky/plate_solution.h"
#include "ui/main_window_widgets.h"
#include "viewer/data_source.h"
#include "viewer/image_request.h"

class QObject;
class QWidget;

namespace vv {

class DialogProvider;

class RequestPanel {
 public:
  // Makes the controls in client (the window's client area) at the layout
  // scale and enters them in ui; dialogs shows the result's details.
  RequestPanel(QWidget* client, double layoutScale, MainWindowWidgets& ui, DialogProvider& dialogs);
  ~RequestPanel();

  // The texts of the request as the controls hold them now.
  RequestTexts texts() const;
  // The position Edit1 and Edit2 name [rad], when their texts read as one.
  std::optional<SkyPosition> typedTarget() const;
  // Edit1 and Edit2 at the position [rad], to the minute.
  void showTarget(const SkyPosition& at);
  // Edit1 and Edit2 at a position a partner or a name gave [rad], in the
  // seconds texts (" 2: 32  01.23", "+89: 16  00.0"), which parseAngle reads
  // back; while they hold those texts, the request takes the position itself
  // (RequestTexts::exact), not as the texts round it. name is the object's
  // name when a name gave it ("" for none).
  void showExactTarget(const SkyPosition& at, const std::string& name = {});
  // What an image of a request at `at` [rad] is called where it is sent: the
  // object's name while Edit1 and Edit2 still show the position it gave, else
  // the position (positionText), then " \u2014 " and the chosen source's
  // title ("M 31 \u2014 POSS2/UKSTU Red", "00 42 44.3 +41 16 09 \u2014 RealSky N").
  std::string sentImageName(const SkyPosition& at) const;
  // error_get_it emptied as a request starts, and its result when it ends:
  // "Error: N" in red, blanks when it went well. The label ends at the
  // client's right edge: a longer text is elided there. Its hint is the whole
  // text with the library's words ("Error: 8: timed out after 60 s"), and a
  // click on it shows that text in a "Details" box.
  void clearResult();
  // words: the library's words on a failure (the number's hint); detail:
  // what happened and where, shown along the window's foot.
  void showResult(int result, const std::string& words, const std::string& detail = {});

  // source_selection: the four local sources, then surveys' titles (the
  // closed box shows a chosen survey's name); the selection stays where it can, or goes to an index
  // asked for before its survey was listed.
  void listOnlineSurveys(const std::vector<OnlineSurvey>& surveys);
  // Selects an item; an index of an online survey not listed yet is selected
  // once it is listed, any other index outside the list selects none.
  void selectDataSource(int index);

 private:
  void showDetails() const;

  MainWindowWidgets& ui_;
  DialogProvider& dialogs_;
  QString details_;  // the whole text of the last failure; empty after a success
  std::unique_ptr<QObject> clicks_;
  int pendingSourceIndex_ = -1;
  // The last showExactTarget: the position and the texts it was shown in.
  SkyPosition exact_;
  QString exactRaText_, exactDecText_;
  std::string exactName_;
};

// The viewer options as the FITS routines read them, from the panel's
// controls (use_datamin, north_arrow, dsspolynom, the two bars), scale the
// display scale chosen; the 8-bit command states are the menu's items.
class PanelControls : public ViewerControls {
 public:
  PanelControls(const MainWindowWidgets& ui, const DisplayScale& scale) : ui_(ui), scale_(scale) {}
  DisplayScale displayScale() const override { return scale_; }
  bool useDatamin() const override;
  bool northArrow() const override;
  // The slider position is already the new one while a user action is being
  // handled (actionTriggered), before value() follows.
  int background() const override;
  int brightness() const override;
  void setEightBitCommandsEnabled(bool enabled) override;
  bool dssReadout() const override;
  void setScrollPositions(int background, int brightness) override;

 private:
  const MainWindowWidgets& ui_;
  const DisplayScale& scale_;
};

}  // namespace vv
