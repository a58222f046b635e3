#include "ui/links_panel.h"

#include <optional>
#include <utility>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include "links/kstars_link.h"
#include "links/link_echoes.h"
#include "links/link_settings.h"
#include "links/samp_client.h"
#include "links/stellarium_server.h"
#include "ui/dialog_provider.h"
#include "ui/error_guard.h"
#include "ui/layout_font.h"
#include "ui/link_light.h"
#include "ui/samp_tables.h"
#include "ui/path_bytes.h"
#include "fits/user_folder.h"

namespace vv {

namespace {

// The SAMP downloads' folder; none (every download refused) without a user
// folder.
QString cacheDir() {
  const std::string folder = userFolder(UserFolderKind::cache);
  return folder.empty() ? QString() : pathText(folder + "/samp");
}

// The icon SAMP clients show for this program: a small star chart.
QByteArray iconPng() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(QColor(0x10, 0x10, 0x30));
  QPainter p(&image);
  p.setPen(Qt::white);
  for (const QPoint& star :
       {QPoint(6, 8), QPoint(20, 5), QPoint(26, 22), QPoint(12, 25), QPoint(16, 15)})
    p.drawEllipse(star, 1, 1);
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

void showState(QLabel* label, std::optional<bool> linked, const QString& hint) {
  showLinkLight(label, linked);
  label->setToolTip(hint);
}

}  // namespace

struct LinksPanel::Parts {
  std::string settingsPath;
  LinkSettings settings;
  StellariumServer stellarium;
  SampClient samp{cacheDir()};
  KStarsLink kstars;
  QLabel *stellariumLabel = nullptr, *sampLabel = nullptr, *kstarsLabel = nullptr;
  QAction *stellariumOn = nullptr, *sampOn = nullptr, *sampImages = nullptr, *kstarsOn = nullptr;
  QMenu *sendImageTo = nullptr, *sendPositionTo = nullptr;
  // What "Send image to" and "Send position to" send: the last image made
  // (and what it is called there) and the last position told [rad].
  QString lastImage, lastImageName;
  std::optional<std::pair<double, double>> lastPosition;
  // What went out to the partners lately, on the clock of sinceStart.
  LinkEchoes echoes;
  QElapsedTimer sinceStart;
  double now() const { return double(sinceStart.elapsed()) / 1000; }
};

LinksPanel::LinksPanel(QWidget* owner, QWidget* client, QMenuBar* menuBar, double layoutScale,
                       DialogProvider& dialogs, const std::string& settingsPath)
    : QObject(owner), parts_(std::make_unique<Parts>()), owner_(owner), dialogs_(dialogs) {
  Parts& l = *parts_;
  l.settingsPath = settingsPath;
  l.sinceStart.start();
  std::vector<std::string> warnings;
  l.settings = readLinkSettings(settingsPath, &warnings);

  // The states, one under the other in the left column between "Subsample"
  // and "Background", where the window has no control: the row right of
  // "Prompt CD" is error_get_it's, whose "Error: N" must stay readable.
  const QFont font = fittedFont(layoutFont("MS Sans Serif", 15, layoutScale, true),
                                {{QStringLiteral("Stellarium"), scaled(52, layoutScale)}});
  auto label = [&](const char* text, int top, int width) {
    auto* w = new QLabel(QString::fromLatin1(text), client);
    w->setObjectName(QStringLiteral("Label") + QString::fromLatin1(text));
    w->setFont(font);
    w->setGeometry(scaled(4, layoutScale), scaled(top, layoutScale), scaled(width, layoutScale),
                   scaled(16, layoutScale));
    w->show();
    return w;
  };
  l.stellariumLabel = label("Stellarium", 176, 52);
  l.sampLabel = label("SAMP", 194, 30);
  l.kstarsLabel = label("KStars", 212, 38);

  QMenu* menu = menuBar->addMenu(QStringLiteral("&Links"));
  menu->setObjectName(QStringLiteral("Links"));
  auto toggle = [&](const char* text, bool on) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  l.stellariumOn = toggle("&Stellarium telescope server", l.settings.stellariumEnabled);
  QAction* address = menu->addAction(QStringLiteral("Stellarium &address and port..."));
  menu->addSeparator();
  l.sampOn = toggle("SA&MP hub", l.settings.sampEnabled);
  l.sampImages = toggle("Send each &image by SAMP", l.settings.sampSendImages);
  // The hub's clients that take images or positions, by their names; asked
  // again each time the menu opens.
  l.sendImageTo = menu->addMenu(QStringLiteral("Send image &to\u2026"));
  l.sendImageTo->setObjectName(QStringLiteral("SendImageTo"));
  l.sendPositionTo = menu->addMenu(QStringLiteral("Send &position to\u2026"));
  l.sendPositionTo->setObjectName(QStringLiteral("SendPositionTo"));
  connect(menu, &QMenu::aboutToShow, this, [this] { parts_->samp.refreshPeers(); });
  connect(&l.samp, &SampClient::peersChanged, this, [this] { listPeers(); });
  listPeers();
  menu->addSeparator();
  l.kstarsOn = toggle("&KStars", l.settings.kstarsEnabled);
  auto changed = [this] {
    Parts& l = *parts_;
    l.settings.stellariumEnabled = l.stellariumOn->isChecked();
    l.settings.sampEnabled = l.sampOn->isChecked();
    l.settings.sampSendImages = l.sampImages->isChecked();
    l.settings.kstarsEnabled = l.kstarsOn->isChecked();
    saveSettings();
    applySettings();
  };
  for (QAction* a : {l.stellariumOn, l.sampOn, l.sampImages, l.kstarsOn})
    connect(a, &QAction::triggered, this, changed);
  connect(address, &QAction::triggered, this, [this] { editStellariumAddress(); });

  connect(&l.stellarium, &StellariumServer::gotoReceived, this, [this](double ra, double dec) {
    if (!parts_->echoes.isEcho(ra, dec, parts_->now())) emit positionArrived(ra, dec, QString());
  });
  // A call waits for the request its position runs; an echo runs none and
  // is answered at once: the viewer is there already.
  l.samp.setDeferPointAtAnswers(true);
  connect(&l.samp, &SampClient::pointAtReceived, this,
          [this](double ra, double dec, const QString& msgId) {
            if (parts_->echoes.isEcho(ra, dec, parts_->now()))
              parts_->samp.answerCall(msgId, QString());
            else
              emit positionArrived(ra, dec, msgId);
          });
  connect(&l.samp, &SampClient::loadFitsRequested, this, [this](const QString& path) {
    if (!parts_->echoes.isEchoOfFile(pathBytes(QFileInfo(path).absoluteFilePath()), parts_->now()))
      emit fileArrived(path);
  });
  connect(&l.samp, &SampClient::loadTableRequested, this, &LinksPanel::tableArrived);
  connect(&l.samp, &SampClient::highlightRowRequested, this, &LinksPanel::rowHighlighted);
  connect(&l.stellarium, &StellariumServer::stateChanged, this, [this] { showStates(); });
  connect(&l.samp, &SampClient::stateChanged, this, [this] { showStates(); });
  connect(&l.kstars, &KStarsLink::stateChanged, this, [this] { showStates(); });
  l.samp.setIcon(iconPng());

  applySettings();
  for (const std::string& w : warnings) qWarning("%s: %s", settingsPath.c_str(), w.c_str());
}

LinksPanel::~LinksPanel() = default;

void LinksPanel::close() {
  parts_->samp.setEnabled(false);  // unregisters
  parts_->stellarium.stop();
}

void LinksPanel::applySettings() {
  Parts& l = *parts_;
  const LinkSettings& s = l.settings;
  if (s.stellariumEnabled) {
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(s.stellariumAddress)))
      l.stellarium.listen(address, s.stellariumPort);
    else
      l.stellarium.stop();
  } else {
    l.stellarium.stop();
  }
  l.samp.setCacheLimits(qint64(s.sampDownloadLimitMb) << 20, qint64(s.sampCacheLimitMb) << 20);
  l.samp.setEnabled(s.sampEnabled);
  showStates();
}

void LinksPanel::saveSettings() {
  tellUnkept(owner_, dialogs_, "the link settings",
             writeLinkSettings(parts_->settingsPath, parts_->settings));
}

void LinksPanel::editStellariumAddress() {
  Parts& l = *parts_;
  const std::optional<QString> answer = dialogs_.askText(
      owner_, QStringLiteral("Stellarium telescope server"),
      QStringLiteral("Address and port to listen on (127.0.0.1 serves this computer only):"),
      QStringLiteral("%1:%2")
          .arg(QString::fromStdString(l.settings.stellariumAddress))
          .arg(l.settings.stellariumPort));
  if (!answer) return;
  const QString& text = *answer;
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  QHostAddress address;
  bool portOk = false;
  const uint port = colon < 0 ? 0 : text.mid(colon + 1).trimmed().toUInt(&portOk);
  QString host = colon < 0 ? QString() : text.left(colon).trimmed();
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  if (!address.setAddress(host) || !portOk || port == 0 || port > 65535) {
    showErrorBox(
        owner_, dialogs_,
        "\"" + text.toStdString() + "\" is not an address and port (e.g. 127.0.0.1:10001)");
    return;
  }
  l.settings.stellariumAddress = host.toStdString();
  l.settings.stellariumPort = static_cast<std::uint16_t>(port);
  saveSettings();
  applySettings();
}

void LinksPanel::showStates() {
  Parts& l = *parts_;
  const LinkSettings& s = l.settings;
  const QString stellarium = l.stellarium.statusText();
  std::optional<bool> stellariumLinked;  // neutral while off or waiting for a client
  if (s.stellariumEnabled && !l.stellarium.isListening()) stellariumLinked = false;
  if (l.stellarium.isListening() && l.stellarium.clientCount() > 0) stellariumLinked = true;
  showState(l.stellariumLabel, stellariumLinked,
            QStringLiteral("Stellarium telescope server: ") + stellarium);
  showState(l.sampLabel,
            s.sampEnabled && l.samp.isRegistered() ? std::optional<bool>(true) : std::nullopt,
            QStringLiteral("SAMP: ") + l.samp.statusText());
  showState(l.kstarsLabel,
            s.kstarsEnabled && l.kstars.isPresent() ? std::optional<bool>(true) : std::nullopt,
            QStringLiteral("KStars: ") +
                (s.kstarsEnabled ? l.kstars.statusText() : QStringLiteral("off")));
}

void LinksPanel::listPeers() {
  Parts& l = *parts_;
  for (QMenu* m : {l.sendImageTo, l.sendPositionTo}) m->clear();
  for (const SampPeer& peer : l.samp.peers()) {
    QStringList pages;
    for (const QString& page : {peer.homePage, peer.docUrl})
      if (!page.isEmpty()) pages.append(page);
    const QString hint = pages.join(QLatin1Char('\n'));
    auto add = [&](QMenu* m, auto send) {
      QAction* a = m->addAction(peer.name);
      a->setToolTip(hint);
      a->setStatusTip(hint);
      connect(a, &QAction::triggered, this, send);
    };
    if (peer.takesImages)
      add(l.sendImageTo, [this, id = peer.id] {
        Parts& l = *parts_;
        if (l.lastImage.isEmpty()) return;
        QString error;
        const QString copy = l.samp.sendImageTo(id, l.lastImage, l.lastImageName, &error);
        if (!copy.isEmpty()) l.echoes.toldFile(pathBytes(copy), l.now());
        if (!error.isEmpty()) emit failed(error.toStdString());
      });
    if (peer.takesPositions)
      add(l.sendPositionTo, [this, id = peer.id] {
        Parts& l = *parts_;
        if (!l.lastPosition) return;
        l.echoes.told(l.lastPosition->first, l.lastPosition->second, l.now());
        l.samp.sendPointAtTo(id, l.lastPosition->first, l.lastPosition->second);
      });
  }
  l.sendImageTo->setEnabled(!l.sendImageTo->isEmpty() && !l.lastImage.isEmpty());
  l.sendPositionTo->setEnabled(!l.sendPositionTo->isEmpty() && l.lastPosition.has_value());
}

void LinksPanel::answerPosition(const QString& callId, const std::string& error) {
  if (!callId.isEmpty()) parts_->samp.answerCall(callId, QString::fromStdString(error));
}

void LinksPanel::requestFinished(double ra, double dec, bool extracted, const std::string& file,
                                 const std::string& error, const std::string& name) {
  Parts& l = *parts_;
  ++finished_;
  lastError_ = error;
  l.lastPosition = std::make_pair(ra, dec);
  if (extracted) {
    l.lastImage = QFileInfo(pathText(file)).absoluteFilePath();
    l.lastImageName = QString::fromStdString(name);
  }
  listPeers();
  l.echoes.told(ra, dec, l.now());
  l.stellarium.setPosition(ra, dec);
  if (extracted && l.settings.sampSendImages) {
    const QString image = QFileInfo(pathText(file)).absoluteFilePath();
    l.echoes.toldFile(pathBytes(image), l.now());
    QString error;
    const QString copy = l.samp.sendImage(image, l.lastImageName, &error);
    if (!copy.isEmpty()) l.echoes.toldFile(pathBytes(copy), l.now());
    if (!error.isEmpty()) emit failed(error.toStdString());
  }
}

void LinksPanel::offerControlsPosition(double ra, double dec) {
  if (!parts_->stellarium.hasPosition()) parts_->stellarium.setPosition(ra, dec);
}

void LinksPanel::sendClicked(double ra, double dec) {
  Parts& l = *parts_;
  l.lastPosition = std::make_pair(ra, dec);
  l.sendPositionTo->setEnabled(!l.sendPositionTo->isEmpty());
  l.echoes.told(ra, dec, l.now());
  l.stellarium.setPosition(ra, dec);
  l.samp.sendPointAt(ra, dec);
  if (l.settings.kstarsEnabled) l.kstars.centre(ra, dec);
}

void LinksPanel::showTablesIn(SkyFilesMenu& files, std::function<TRealsky*()> window) {
  new SampTables(this, files, std::move(window));  // a child of the panel
}

void LinksPanel::sendTableRow(const QString& tableId, const QString& url, qlonglong row, double ra,
                              double dec) {
  Parts& l = *parts_;
  l.samp.sendHighlightRow(tableId, url, row);
  l.echoes.told(ra, dec, l.now());
  l.samp.sendPointAt(ra, dec);
}

void LinksPanel::PositionAnswer::give(const std::string& error) {
  if (callId_.isEmpty() || !panel_) return;
  panel_->answerPosition(callId_, error);
  callId_.clear();
}

}  // namespace vv
