// The viewer's two DDE conversations. As a server it offers dde.veskavue
// /output with the items "target" (poked by clients) and "mouse_pos"; as a
// client it follows the planetarium's dde.veska /output "target" and pokes
// clicked positions to its "telescope". One link lives from start-up to the
// main window's end: the server name is held for the whole run and the
// client conversation is opened once. What arrives is handed on by signals,
// delivered inside the D-Bus call (a poke is answered after its receiver).
#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "dde/dde_client.h"
#include "dde/dde_server.h"
#include "viewer/dde_target.h"

namespace vv {

class DdeLink : public QObject {
  Q_OBJECT

 public:
  // Whether the server's bus name is held by another program (a viewer
  // started before this one): DDE clients then reach that one.
  bool serverNameTaken() const { return server_.nameTaken(); }
  QString serverBusName() const { return server_.busName(); }
  explicit DdeLink(QObject* parent = nullptr);

  // Opens the conversation with the planetarium and names the followed item,
  // which starts the advise link and fetches its current value (handed on as
  // partnerTargetChanged).
  void openPartner();
  void closePartner();

  // A clicked position: poked to the planetarium's "telescope" (dropped while
  // that conversation is closed), and served as "mouse_pos".
  void sendClickedPosition(const ClickedPositionTexts& texts);

  // In a targetPoked() slot whose work runs later: the poke's answer, to be
  // given when it has run (see DdeServer::keepPokeAnswer). Null outside one.
  std::shared_ptr<DdePokeAnswer> keepTargetPokeAnswer() { return server_.keepPokeAnswer(); }
  void setPokeAnswerDeadline(int ms) { server_.setPokeAnswerDeadline(ms); }

  // Set at the main window's first paint: what arrives by DDE (and the
  // links' positions) is taken only afterwards.
  bool ready() const { return ready_; }
  void setReady() { ready_ = true; }

 signals:
  // The conversation with the planetarium opened, or closed (it has gone).
  void partnerOpened();
  void partnerClosed();
  void partnerTargetChanged(const QString& value);
  // A client opened, or closed, a conversation with the viewer's server.
  void clientOpened();
  void clientClosed();
  // A client poked the server's "target".
  void targetPoked(const QString& text);

 private:
  DdeServer server_;
  DdeClient client_;
  bool ready_ = false;
};

}  // namespace vv
