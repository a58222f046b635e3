// The DDE client conversation with the planetarium and the server
// conversation offered to other programs.
#include "ui/main_window.h"

#include <numbers>
#include <string>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "dde/dde_client.h"
#include "dde/dde_protocol.h"
#include "dde/dde_server.h"
#include "sky/angle_text.h"
#include "ui/error_guard.h"
#include "ui/image_window.h"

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

std::string utf8(const QString& text) { return text.toStdString(); }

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
  const QString line = ddeFirstLine(value);
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  if (comma < 0) return;
  double ra = 0;
  if (!tryParseNumber(utf8(line.left(comma)), &ra)) return;
  Edit1->setText(QString::fromStdString(raToMinutesText(ra, ':')));
  // A bad declination leaves the new right ascension standing.
  double dec = 0;
  if (!tryParseNumber(utf8(line.mid(comma + 1)), &dec)) return;
  Edit2->setText(QString::fromStdString(decToMinutesText(dec, ':')));
  Button1Click();
}

void Tmainwindow::targetPokeData(const QString& text) {
  if (!state().ddeReady) return;
  const QString line = ddeFirstLine(text);
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  // Without a comma the whole line is the declination and the right
  // ascension is empty; the request's parse names the empty text.
  Edit1->setText(comma < 0 ? QString() : line.left(comma));
  Edit2->setText(comma < 0 ? line : line.mid(comma + 1));
  Button1Click();
}

void Tmainwindow::sendClickedPosition() {
  imageWindow()->setCaption("Sending this position by DDE");
  const SkyPosition position = state().lastMousePosition;
  if (!dde) return;
  // Radians to the planetarium; dropped while the conversation is closed.
  dde->client.poke(kTelescopeItem, QString::fromStdString(fixedText(position.ra, 8, 6) + "," +
                                                           fixedText(position.dec, 9, 6)));
  // Hours and degrees for the server's clients, multiplied before dividing.
  constexpr long double pi = std::numbers::pi_v<long double>;
  const double hours = static_cast<double>(position.ra * 12.0L / pi);
  const double degrees = static_cast<double>(position.dec * 180.0L / pi);
  dde->server.setItemText(kMousePosItem,
                          QString::fromStdString(fixedText(hours, 0, 6) + "," + fixedText(degrees, 9, 6)));
}

void Tmainwindow::DdeClientConv1Open() { showLinkState(Labelserver, "<->DDE server", kLinkOpenColour, true); }

void Tmainwindow::DdeClientConv1Close() { showLinkState(Labelserver, "<X>DDE server !", kLinkLostColour, false); }

void Tmainwindow::outputOpen() { showLinkState(Labelclient, "<->DDE client", kLinkOpenColour, true); }

void Tmainwindow::outputClose() { showLinkState(Labelclient, "<X>DDE client !", kLinkLostColour, false); }

}  // namespace vv
