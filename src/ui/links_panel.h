// The links beyond DDE as a region of the main window: Stellarium's telescope
// protocol, SAMP and KStars, their three state labels under the DDE labels
// and the "&Links" menu, kept in the INI file at the settings path (see
// links/link_settings.h). A position a partner sends comes out as
// positionArrived; a left click's position and each finished request go back
// to the partners. What the viewer sent itself and hears again (an echo) is
// dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QMenuBar;
class QWidget;

namespace vv {

class DialogProvider;
class SkyFilesMenu;
class TRealsky;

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
  // which then goes to the SAMP hub when that is asked for, called name
  // there (the file's name when ""); error says why it failed ("" when it
  // did not).
  void requestFinished(double ra, double dec, bool extracted, const std::string& file,
                       const std::string& error = {}, const std::string& name = {});
  // Requests finished so far, and the error of the last one ("" for none).
  std::uint64_t finishedRequests() const { return finished_; }
  const std::string& lastRequestError() const { return lastError_; }
  // Answers a partner's call that sent a position (callId from
  // positionArrived): success when error is empty.
  void answerPosition(const QString& callId, const std::string& error);

  // The answer to a partner's call that sent a position, given once: by the
  // request it ran, or, when the position is dropped unrun (a later one took
  // its place), by the end of the last copy of the handler that held it.
  class PositionAnswer {
   public:
    PositionAnswer(QPointer<LinksPanel> panel, QString callId)
        : panel_(std::move(panel)), callId_(std::move(callId)) {}
    ~PositionAnswer() { give("a later position took its place before its request ran"); }
    PositionAnswer(const PositionAnswer&) = delete;
    PositionAnswer& operator=(const PositionAnswer&) = delete;
    void give(const std::string& error);

   private:
    QPointer<LinksPanel> panel_;
    QString callId_;
  };
  // The image window's left click at ra, dec [rad].
  void sendClicked(double ra, double dec);
  // Tables SAMP clients send go into window()'s catalogue, opened by files
  // (see ui/samp_tables.h).
  void showTablesIn(SkyFilesMenu& files, std::function<TRealsky*()> window);
  // A click on row of the table a SAMP client sent (tableId, url): that
  // row's table.highlight.row and its source's position ra, dec [rad] as
  // coord.pointAt.sky, to every subscribed client.
  void sendTableRow(const QString& tableId, const QString& url, qlonglong row, double ra,
                    double dec);
  // The field the controls name [rad]: Stellarium is told it until a request
  // or a click gives a position, so it never sees one made up.
  void offerControlsPosition(double ra, double dec);

 signals:
  // A partner's position [rad]; callId names a call waiting for the
  // outcome of its request (answerPosition), "" when nobody waits.
  void positionArrived(double ra, double dec, const QString& callId);
  // A FITS file a SAMP client asked to be shown.
  void fileArrived(const QString& path);
  // A VOTable a SAMP client sent (path is local), with its table-id and url.
  void tableArrived(const QString& path, const QString& tableId, const QString& url);
  // A SAMP client highlighted row (from 0) of its table tableId or url.
  void rowHighlighted(const QString& tableId, const QString& url, qlonglong row);
  // What went wrong in the background (an image not sent), for the window's
  // error box.
  void failed(const std::string& message);

 private:
  // The Links menu's "Send image to" and "Send position to" entries, one per
  // SAMP client that takes such a message.
  void listPeers();

  struct Parts;
  std::unique_ptr<Parts> parts_;
  QWidget* owner_;
  DialogProvider& dialogs_;
  std::uint64_t finished_ = 0;
  std::string lastError_;
};

}  // namespace vv
