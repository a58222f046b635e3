#include "ui/dde_lights.h"

#include <QFont>
#include <QLabel>

#include "ui/layout_font.h"
#include "ui/link_light.h"
#include "ui/main_window_widgets.h"

namespace vv {

namespace {

constexpr const char* kDdeLinkHintServer =
    "Status of DDE link. Will become green if link is established. Start first the server "
    "application. ";
constexpr const char* kDdeLinkHintClient =
    "Status of DDE link. Will become green if link is established. Start first VESKAVUE before "
    "client application. ";

void showLinkState(QLabel* label, const char* text, bool open) {
  label->setText(QString::fromLatin1(text));
  if (open) {
    QFont font = label->font();
    font.setItalic(false);
    label->setFont(font);
  }
  showLinkLight(label, open);
}

}  // namespace

DdeLights::DdeLights(QWidget* client, double layoutScale, MainWindowWidgets& ui) {
  auto place = [layoutScale](QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(scaled(left, layoutScale), scaled(top, layoutScale), scaled(width, layoutScale),
                   scaled(height, layoutScale));
  };
  // The link labels take the texts of their states ("<X>DDE server !"), in
  // the italic of the start and upright: each reaches to the client's right
  // edge, and the font is the largest in which every state fits there.
  std::vector<std::pair<QString, int>> statusBoxes;
  for (const char* text : {"DDE server", "<->DDE server", "<X>DDE server !", "DDE client",
                           "<->DDE client", "<X>DDE client !"})
    statusBoxes.emplace_back(QString::fromLatin1(text), scaled(369 - 265, layoutScale));
  QFont statusFont = fittedFont(layoutFont("MS Sans Serif", 15, layoutScale), statusBoxes);
  statusFont.setItalic(true);
  statusFont = fittedFont(statusFont, statusBoxes);
  server_ = new QLabel(QStringLiteral("DDE server"), client);
  server_->setFont(statusFont);
  server_->setToolTip(QString::fromLatin1(kDdeLinkHintServer));
  place(server_, 265, 135, 369 - 265, 16);
  client_ = new QLabel(QStringLiteral("DDE client"), client);
  client_->setFont(statusFont);
  client_->setToolTip(QString::fromLatin1(kDdeLinkHintClient));
  place(client_, 265, 151, 369 - 265, 16);
  ui.Labelserver = server_;
  ui.Labelclient = client_;
}

void DdeLights::DdeClientConv1Open() { showLinkState(server_, "<->DDE server", true); }
void DdeLights::DdeClientConv1Close() { showLinkState(server_, "<X>DDE server !", false); }
void DdeLights::outputOpen() { showLinkState(client_, "<->DDE client", true); }
void DdeLights::outputClose() { showLinkState(client_, "<X>DDE client !", false); }
void DdeLights::outputNameTaken(const QString& busName) {
  showLinkState(client_, "<X>DDE client !", false);
  client_->setToolTip(QStringLiteral("The bus name %1 is taken by another program (a VESKAVUE "
                                     "started before this one): DDE clients reach that one.")
                          .arg(busName));
}

}  // namespace vv
