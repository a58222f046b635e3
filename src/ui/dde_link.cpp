#include "ui/dde_link.h"

namespace vv {

namespace {

// The server's service and items, and the planetarium's.
const QString kServerService = QStringLiteral("veskavue");
const QString kPartnerService = QStringLiteral("veska");
const QString kTopic = QStringLiteral("output");
const QString kTargetItem = QStringLiteral("target");
const QString kMousePosItem = QStringLiteral("mouse_pos");
const QString kTelescopeItem = QStringLiteral("telescope");

}  // namespace

DdeLink::DdeLink(QObject* parent)
    : QObject(parent), server_(kServerService, kTopic), client_(kPartnerService, kTopic) {
  server_.addItem(kTargetItem, QStringLiteral("00000000,00000000"));
  server_.addItem(kMousePosItem, QStringLiteral(" 00000000,00000000"));
  connect(&server_, &DdeServer::opened, this, &DdeLink::clientOpened);
  connect(&server_, &DdeServer::closed, this, &DdeLink::clientClosed);
  connect(&server_, &DdeServer::poked, this, [this](const QString& item, const QString& data) {
    if (item == kTargetItem) emit targetPoked(data);
  });
  connect(&client_, &DdeClient::opened, this, &DdeLink::partnerOpened);
  connect(&client_, &DdeClient::closed, this, &DdeLink::partnerClosed);
  connect(&client_, &DdeClient::changed, this, &DdeLink::partnerTargetChanged);
}

void DdeLink::openPartner() {
  client_.open();
  client_.advise(kTargetItem);
}

void DdeLink::closePartner() { client_.close(); }

void DdeLink::sendClickedPosition(const ClickedPositionTexts& texts) {
  client_.poke(kTelescopeItem, QString::fromStdString(texts.telescope));
  server_.setItemText(kMousePosItem, QString::fromStdString(texts.mousePos));
}

}  // namespace vv
