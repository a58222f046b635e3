// Tmainwindow: the viewer's control panel. It makes the regions of the window
// (request panel, DDE lights, links panel, Scale and View menus, recent
// files: one class each, see README.md in this folder) and wires them to one
// another, to the image window and to the request queue; it keeps the
// handlers that are the window's own. Its files:
//   main_window.cpp          making and wiring, the image request, scrolling, painting
//   main_window_startup.cpp  creation, show, destruction, batch mode, "Save settings"
//   main_window_menu.cpp     the menu commands and the conveniences
//   main_window_dde.cpp      the DDE conversations, the links panel's wiring
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include "fits/image_display.h"
#include "fits/result.h"
#include "ui/app_state.h"
#include "ui/compare_epochs.h"
#include "ui/dialog_provider.h"
#include "ui/main_window_widgets.h"
#include "viewer/data_source.h"
#include "viewer/request_queue.h"
#include "viewer/shown_image.h"

namespace vv {

class DdeLink;
class ExtractionLink;
class HeaderCardsWindow;
class DdeLights;
class LinksPanel;
class ViewMenu;
class RequestPanel;
class ScaleMenu;
class RecentFilesMenu;
class SkyFilesMenu;
struct ExtractionRequest;
struct OnlineResult;
class StartupState;
class TRealsky;

// The scroll bars keep their layout names `background` and `brightness`, so
// the viewer options reach the FITS routines through controls(), not through
// the window itself.
class Tmainwindow : public QMainWindow {
  Q_OBJECT

 public:
  // state and dialogs outlive the window. Runs FormCreate before returning.
  Tmainwindow(AppState& state, DialogProvider& dialogs, QWidget* parent = nullptr);
  ~Tmainwindow() override;

  AppState& state() { return state_; }
  DialogProvider& dialogs() { return dialogs_; }
  // The current image window; never null after FormCreate.
  TRealsky* imageWindow() const { return imageWindow_; }
  // The document of the current image window: the file shown, which image
  // of it, its display scale (the Scale menu's choice), its FITS state and
  // the pointer's last sky position.
  ShownImage& shown();
  // Remembers the current image window's left and top, hands it over for
  // destruction once the event being handled has finished, and makes a new
  // hidden one with an empty caption at that place the current one; the
  // document goes over to the new window.
  void recreateImageWindow();
  // The layout scale: the screen's logical dots per inch over the 120 of the
  // design.
  double layoutScale() const { return scale_; }

  // Loads libgetdss.so (AppState::extractionLibraryPath, or the one beside
  // the program). On failure the result carries the message to show.
  Result loadExtractionLibrary();
  bool extractionLibraryLoaded() const { return extraction_ != nullptr; }
  // Puts another link in the library's place (tests too), and lists its
  // online surveys in source_selection after the four local sources.
  void setExtractionLink(std::unique_ptr<ExtractionLink> link);
  // Selects an item of source_selection; an index of an online survey not
  // listed yet is selected once the library lists it, any other index outside
  // the list leaves no item selected.
  void selectDataSource(int index);
  // An online request runs: DDE handlers that arrive now wait (see requests()).
  bool onlineRequestRunning() const { return requests_.running(); }
  // The order in which requests from the user, DDE and the links run.
  RequestQueue& requests() { return requests_; }
  void unloadExtractionLibrary();
  // What "Compare epochs…" reaches of the window (ui/compare_epochs.h).
  EpochRequestRoad epochRequestRoad() {
    return {state_,
            *requestPanel_,
            extraction_,
            onlineSurveys_,
            requests_,
            [this] { return imageWindow_; },
            [this] { recreateImageWindow(); },
            [this](const std::string& file) {
              shown().setFile(file);
              showRequestedPicture(file);
            }};
  }

  // The viewer options as the FITS routines and the image window read them:
  // use_datamin, north_arrow, dsspolynom, the two scroll positions; the 8-bit
  // command states; setting both scroll positions without a scroll event.
  ViewerControls& controls() { return *controls_; }

  // Enabled states of "Save as BMP" and "Show FITS header" (the image
  // window's show and close).
  void setImageCommandsEnabled(bool enabled);

  // "Auto" is ticked: a load sets background and brightness first.
  bool autoAdjust() const;

  // --- Handlers of this file (main_window.cpp).
  // The image request ("Get It"). Throws IllegalTextError / IntegerTextError
  // for a refused text in the controls; the slots run it through the guard.
  void Button1Click();
  // The shown part of a request that wrote file: the picture in the image
  // window (recreated first when stale), auto-ranged when "Auto" is ticked.
  void showRequestedPicture(const std::string& file);
  // Change of Edit3, Edit4 or combobox1: the next shown request recreates the
  // image window.
  void Edit3Change();
  // User scroll of background or brightness: render the shown file again.
  void backgroundScroll();
  // The image window's right click: a request centred on the last pointer
  // position.
  void centringClick();
  void FormPaint();

  // --- Start-up and settings (main_window_startup.cpp).
  void FormCreate();
  // Batch mode: the one request, the 8-bit copy when asked for, the exit
  // status.
  void runBatchRequest();
  void FormShow();
  void FormDestroy();
  void Savesetting1Click();

  // --- Main menu (main_window_menu.cpp).
  void buildMainMenu();
  void LoadFITSfile1Click();
  void SaveasBMP1Click();
  void Saveas8bitFITS1Click();
  void Saveas8bitFITSfileadjustedClick();
  void Convertallfiles8bitFITS1_usingsettingsClick();
  void Convertallfiles8bitFITS1_datamindatamaxClick();
  void ConvertallFITStoBMP1Click();
  void Exit1Click();
  void About1Click();
  void AboutDSS1Click();
  void AboutDDEcontrol1Click();
  void Aboutplatesolution1Click();
  void ShowFITSheader1Click();
  // The View menu: the overlay's items pass what is ticked to the image
  // window (kept for the windows made later), "Save finder chart..." saves.
  void overlayItemToggled();
  void SaveFinderChart1Click();
  // "Find object…": a name or a typed position into Edit1 and Edit2, then
  // the image request.
  void FindObject1Click();

  // --- DDE link (main_window_dde.cpp).
  void setUpDdeClient();
  void closeDdeClient();
  void DdeClientItem1Change(const QString& value);
  void targetPokeData(const QString& text);
  // A poke of "target" and a new value of the followed target as the DDE
  // link hands them over: run at once (a poke's error is thrown to its
  // caller, the followed target's goes through the error guard), or, while
  // an online request runs, after it and after those that came before.
  void targetPokeArrived(const QString& text);
  void followedTargetArrived(const QString& value);
  // The image window's left click: the last pointer position to the DDE
  // partners.
  void sendClickedPosition();
  void DdeClientConv1Open();
  void DdeClientConv1Close();
  void outputOpen();
  void outputClose();
  // The error box for errors that come from outside (a poke, a partner's
  // position): one at a time; an error that comes while the box is up
  // waits, and only the latest waits (RequestQueue::tellOnce).
  void showErrorOnce(const std::string& message);

  // --- Links beyond DDE (ui/links_panel.h, wired in main_window_dde.cpp):
  // Stellarium, SAMP, KStars, set in the INI file at settingsPath (see
  // links/link_settings.h).
  void setUpLinks(const std::string& settingsPath);
  void closeLinks();
  // A partner's position [rad]: requested once the running request, if any,
  // has finished; of several that come meanwhile only the last.
  void linkPositionArrived(double ra, double dec, const QString& callId = {});
  // An image request at ra, dec [rad] ended; extracted when its file was made.
  void linksRequestFinished(double ra, double dec, bool extracted, const std::string& error = {});
  void linksSendClicked(double ra, double dec);
  // Opens a FITS file as "&Load FITS file" does.
  void openFitsForDisplay(const QString& path);
  // Regions and catalogues over the picture (ui/sky_files_menu.h).
  SkyFilesMenu& skyFiles() { return *skyFiles_; }

  // --- Conveniences (main_window_menu.cpp): Ctrl+O and Ctrl+Q beside the
  // layout's short-cuts, Return in an edit box presses "Get It", the status
  // line, the recent files (ui/recent_files_menu.h) and "All header cards...".
  void addConveniences();
  // Keeps the recent-files list in the INI file at configPath (see
  // viewer/recent_files.h); until then it lives in memory only.
  void useRecentFiles(const std::string& configPath);
  // A file opened for display goes first in the list.
  void rememberRecentFile(const std::string& path);
  // Every card of the shown file's header, in a window of its own.
  void AllHeaderCards1Click();
  // The window of the last "All header cards...", if any.
  HeaderCardsWindow* headerCardsWindow() const;

  // --- Display scale (ui/scale_menu.h): the Scale menu, its choice kept in
  // the [display] section of the INI file at settingsPath (see
  // viewer/display_settings.h), and the View menu's kept choices ([view],
  // viewer/view_settings.h). Before the call the standard rule holds and
  // nothing is saved.
  void setUpDisplayScale(const std::string& settingsPath);
  const DisplayScale& displayScale() const;
  // A choice of the menu: kept, saved, taken by the image window's document,
  // and the shown picture rendered anew.
  void chooseDisplayScale(const DisplayScale& scale);

  // What the two file dialogs keep between uses.
  DialogMemory OpenDialog1, SaveDialog1, ChartDialog1;

  // What start-up left; never null after FormCreate.
  const StartupState* startupState() const { return startup_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class MainWindowTestAccess;

  void connectControls();
  // The shown picture rendered anew under the display scale just chosen.
  void displayScaleChosen();
  // Runs handler through the error guard.
  template <typename F>
  void guard(F&& handler);
  // The online part of Button1Click: result and words of the library.
  OnlineResult runOnlineRequest(const ExtractionRequest& request, const OnlineSurvey& survey);

  AppState& state_;
  DialogProvider& dialogs_;
  double scale_ = 1.0;
  TRealsky* imageWindow_ = nullptr;
  std::unique_ptr<ViewerControls> controls_;
  std::unique_ptr<ExtractionLink> extraction_;
  std::unique_ptr<DdeLink> dde_;  // made in FormCreate
  // The image window is made again before the next shown request (a new
  // field size or subsampling since the last one), where the last one stood.
  bool imageWindowStale_ = true;
  QPoint imageWindowPlace_{30, 30};
  std::unique_ptr<StartupState> startup_;
  LinksPanel* links_ = nullptr;  // a child of the window
  std::unique_ptr<RequestPanel> requestPanel_;
  std::unique_ptr<DdeLights> ddeLights_;
  RecentFilesMenu* recent_ = nullptr;  // a child of the window
  QPointer<HeaderCardsWindow> headerCards_;
  MainWindowWidgets ui_;
  ScaleMenu* scaleMenu_ = nullptr;    // a child of the window
  ViewMenu* viewMenu_ = nullptr;      // a child of the window
  SkyFilesMenu* skyFiles_ = nullptr;  // a child of the window
  std::vector<OnlineSurvey> onlineSurveys_;
  RequestQueue requests_;
};

}  // namespace vv
