// The DDE client conversation with the planetarium and the server
// conversation offered to other programs.
#include "ui/main_window.h"

#include <string>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "dde/dde_client.h"
#include "dde/dde_protocol.h"
#include "dde/dde_server.h"
#include "ui/error_guard.h"
#include "ui/image_window.h"
#include "viewer/dde_target.h"

namespace vv {

namespace {

// The server's service and items, and the planetarium's: its "target" is
// followed (advised), its "telescope" receives the clicked positions (pokes).
const QString kServerService = QStringLiteral("veskavue");
const QString kPartnerService = QStringLiteral("veska");
const QString kTopic = QStringLiteral("output");
const QString kTargetItem = QStringLiteral("target");
const QString kMousePosItem = QStringLiteral("mouse_pos");
const QString kTelescopeItem = QStringLiteral("telescope");

// The status colours: the classic 16-colour palette's green (#008000) and red.
const QColor kLinkOpenColour(0x00, 0x80, 0x00);
const QColor kLinkLostColour(0xff, 0x00, 0x00);

void showLinkState(QLabel* label, const char* text, const QColor& colour, bool clearItalic) {
  label->setText(QString::fromLatin1(text));
  if (clearItalic) {
    QFont font = label->font();
    font.setItalic(false);
    label->setFont(font);
  }
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

// Lives from start-up to the window's end: the server name is held for the
// whole run, and the client conversation is opened once.
struct DdeParts {
  DdeServer server{kServerService, kTopic};
  DdeClient client{kPartnerService, kTopic};
};

void DdePartsDeleter::operator()(DdeParts* parts) const { delete parts; }

void Tmainwindow::setUpDdeClient() {
  if (dde) return;
  dde.reset(new DdeParts);
  DdeServer& server = dde->server;
  server.addItem(kTargetItem, QStringLiteral("00000000,00000000"));
  server.addItem(kMousePosItem, QStringLiteral(" 00000000,00000000"));
  connect(&server, &DdeServer::opened, this, [this] { outputOpen(); });
  connect(&server, &DdeServer::closed, this, [this] { outputClose(); });
  // Runs inside the D-Bus call: the poke is answered after the request, also
  // when the request ends in the error box.
  connect(&server, &DdeServer::poked, this, [this](const QString& item, const QString& data) {
    if (item == kTargetItem) guarded(this, dialogs(), [&] { targetPokeData(data); });
  });

  DdeClient& client = dde->client;
  connect(&client, &DdeClient::opened, this, [this] { DdeClientConv1Open(); });
  connect(&client, &DdeClient::closed, this, [this] { DdeClientConv1Close(); });
  connect(&client, &DdeClient::changed, this,
          [this](const QString& value) { guarded(this, dialogs(), [&] { DdeClientItem1Change(value); }); });
  client.open();
  // Naming the followed item starts the advise link and fetches the current
  // value, which is dropped: ddeReady is still false.
  client.advise(kTargetItem);
}

void Tmainwindow::closeDdeClient() {
  if (dde) dde->client.close();
}

void Tmainwindow::DdeClientItem1Change(const QString& value) {
  if (!state().ddeReady) return;
  const FollowedTarget target = followedTargetTexts(value.toStdString());
  if (target.raText) Edit1->setText(QString::fromStdString(*target.raText));
  if (target.decText) Edit2->setText(QString::fromStdString(*target.decText));
  if (target.runsRequest()) Button1Click();
}

void Tmainwindow::targetPokeData(const QString& text) {
  if (!state().ddeReady) return;
  const PokedTarget target = pokedTargetTexts(text.toStdString());
  Edit1->setText(QString::fromStdString(target.raText));
  Edit2->setText(QString::fromStdString(target.decText));
  Button1Click();
}

void Tmainwindow::sendClickedPosition() {
  imageWindow()->setCaption("Sending this position by DDE");
  if (!dde) return;
  const ClickedPositionTexts texts = clickedPositionTexts(state().lastMousePosition);
  // Dropped while the conversation with the planetarium is closed.
  dde->client.poke(kTelescopeItem, QString::fromStdString(texts.telescope));
  dde->server.setItemText(kMousePosItem, QString::fromStdString(texts.mousePos));
}

void Tmainwindow::DdeClientConv1Open() { showLinkState(Labelserver, "<->DDE server", kLinkOpenColour, true); }

void Tmainwindow::DdeClientConv1Close() { showLinkState(Labelserver, "<X>DDE server !", kLinkLostColour, false); }

void Tmainwindow::outputOpen() { showLinkState(Labelclient, "<->DDE client", kLinkOpenColour, true); }

void Tmainwindow::outputClose() { showLinkState(Labelclient, "<X>DDE client !", kLinkLostColour, false); }

}  // namespace vv
