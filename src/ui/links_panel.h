// The links beyond DDE as a region of the main window: Stellarium's telescope
// protocol, SAMP and KStars, their three state labels under the DDE labels
// and the "&Links" menu, kept in the INI file at the settings path (see
// links/link_settings.h). A position a partner sends comes out as
// positionArrived; a left click's position and each finished request go back
// to the partners. What the viewer sent itself and hears again (an echo) is
// dropped.
#pragma once

#include <memory>
#include <string>

#include <QObject>

class QLabel;
class QMenuBar;
class QWidget;

namespace vv {

class DialogProvider;

class LinksPanel : public QObject {
  Q_OBJECT

 public:
  // The labels go into client at the layout scale, the menu into menuBar;
  // owner owns the error boxes. dialogs outlives the panel.
  LinksPanel(QWidget* owner, QWidget* client, QMenuBar* menuBar, double layoutScale,
             DialogProvider& dialogs, const std::string& settingsPath);
  ~LinksPanel() override;

  // Unregisters from the SAMP hub and stops the telescope server.
  void close();
  void applySettings();
  void saveSettings();
  void editStellariumAddress();
  void showStates();
  // An image request at ra, dec [rad] ended; extracted when it made file,
  // which then goes to the SAMP hub when that is asked for.
  void requestFinished(double ra, double dec, bool extracted, const std::string& file);
  // The image window's left click at ra, dec [rad].
  void sendClicked(double ra, double dec);
  // The field the controls name [rad]: Stellarium is told it until a request
  // or a click gives a position, so it never sees one made up.
  void offerControlsPosition(double ra, double dec);

 signals:
  // A partner's position [rad].
  void positionArrived(double ra, double dec);
  // A FITS file a SAMP client asked to be shown.
  void fileArrived(const QString& path);
  // What went wrong in the background (an image not sent), for the window's
  // error box.
  void failed(const std::string& message);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  QWidget* owner_;
  DialogProvider& dialogs_;
};

}  // namespace vv
