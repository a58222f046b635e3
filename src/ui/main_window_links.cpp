// The links beyond DDE: Stellarium's telescope protocol, SAMP and KStars.
// A position from any of them runs an image request, as the planetarium's
// target does; a left click in the image window goes back to each of them.
#include "ui/main_window.h"

#include <numbers>
#include <optional>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QStandardPaths>
#include <QTimer>

#include "links/kstars_link.h"
#include "links/link_echoes.h"
#include "links/link_settings.h"
#include "links/samp_client.h"
#include "links/stellarium_server.h"
#include "sky/angle_text.h"
#include "ui/error_guard.h"
#include "ui/layout_font.h"
#include "ui/path_bytes.h"

namespace vv {

namespace {

const QColor kLinkedColour(0x00, 0x80, 0x00);
const QColor kFailedColour(0xff, 0x00, 0x00);

QString cacheDir() {
  const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
  const QString base = xdg.startsWith('/') ? QString::fromLocal8Bit(xdg)
                                           : QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/veskavue/samp");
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
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText,
                   !linked   ? label->parentWidget()->palette().color(QPalette::WindowText)
                   : *linked ? kLinkedColour
                             : kFailedColour);
  label->setPalette(palette);
  label->setToolTip(hint);
}

}  // namespace

struct LinkParts {
  std::string settingsPath;
  LinkSettings settings;
  StellariumServer stellarium;
  SampClient samp{cacheDir()};
  KStarsLink kstars;
  QLabel *stellariumLabel = nullptr, *sampLabel = nullptr, *kstarsLabel = nullptr;
  QAction *stellariumOn = nullptr, *sampOn = nullptr, *sampImages = nullptr, *kstarsOn = nullptr;
  // What went out to the partners lately, on the clock of sinceStart.
  LinkEchoes echoes;
  QElapsedTimer sinceStart;
  double now() const { return double(sinceStart.elapsed()) / 1000; }
};

void LinkPartsDeleter::operator()(LinkParts* parts) const { delete parts; }

void Tmainwindow::setUpLinks(const std::string& settingsPath) {
  if (links_) return;
  links_.reset(new LinkParts);
  LinkParts& l = *links_;
  l.settingsPath = settingsPath;
  l.sinceStart.start();
  std::vector<std::string> warnings;
  l.settings = readLinkSettings(settingsPath, &warnings);

  // The states, in a row under the DDE labels: right of "Prompt CD", the one
  // row there that no check box caption runs into.
  auto* client = centralWidget();
  const QFont font = fittedFont(layoutFont("MS Sans Serif", 15, layoutScale(), true),
                                {{QStringLiteral("Stellarium"), scaled(52, layoutScale())}});
  auto label = [&](const char* text, int left, int width) {
    auto* w = new QLabel(QString::fromLatin1(text), client);
    w->setObjectName(QStringLiteral("Label") + QString::fromLatin1(text));
    w->setFont(font);
    w->setGeometry(scaled(left, layoutScale()), scaled(195, layoutScale()),
                   scaled(width, layoutScale()), scaled(16, layoutScale()));
    w->show();
    return w;
  };
  l.stellariumLabel = label("Stellarium", 242, 52);
  l.sampLabel = label("SAMP", 296, 30);
  l.kstarsLabel = label("KStars", 328, 38);

  QMenu* menu = menuBar()->addMenu(QStringLiteral("&Links"));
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
  menu->addSeparator();
  l.kstarsOn = toggle("&KStars", l.settings.kstarsEnabled);
  auto changed = [this] {
    LinkParts& l = *links_;
    l.settings.stellariumEnabled = l.stellariumOn->isChecked();
    l.settings.sampEnabled = l.sampOn->isChecked();
    l.settings.sampSendImages = l.sampImages->isChecked();
    l.settings.kstarsEnabled = l.kstarsOn->isChecked();
    saveLinkSettings();
    applyLinkSettings();
  };
  for (QAction* a : {l.stellariumOn, l.sampOn, l.sampImages, l.kstarsOn})
    connect(a, &QAction::triggered, this, changed);
  connect(address, &QAction::triggered, this, [this] { editStellariumAddress(); });

  connect(&l.stellarium, &StellariumServer::gotoReceived, this,
          [this](double ra, double dec) { linkPositionArrived(ra, dec); });
  connect(&l.samp, &SampClient::pointAtReceived, this,
          [this](double ra, double dec) { linkPositionArrived(ra, dec); });
  connect(&l.samp, &SampClient::loadFitsRequested, this, [this](const QString& path) {
    if (links_->echoes.isEchoOfFile(pathBytes(QFileInfo(path).absoluteFilePath()), links_->now()))
      return;
    try {
      openFitsForDisplay(path);
    } catch (...) {
      showErrorOnce(failureOf());
    }
  });
  connect(&l.stellarium, &StellariumServer::stateChanged, this, [this] { showLinkStates(); });
  connect(&l.samp, &SampClient::stateChanged, this, [this] { showLinkStates(); });
  connect(&l.kstars, &KStarsLink::stateChanged, this, [this] { showLinkStates(); });
  l.samp.setIcon(iconPng());

  applyLinkSettings();
  for (const std::string& w : warnings) qWarning("%s: %s", settingsPath.c_str(), w.c_str());
}

void Tmainwindow::closeLinks() {
  if (!links_) return;
  links_->samp.setEnabled(false);  // unregisters
  links_->stellarium.stop();
}

void Tmainwindow::applyLinkSettings() {
  LinkParts& l = *links_;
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
  showLinkStates();
}

void Tmainwindow::saveLinkSettings() {
  const std::string error = writeLinkSettings(links_->settingsPath, links_->settings);
  if (!error.empty()) showErrorBox(this, dialogs(), error);
}

void Tmainwindow::editStellariumAddress() {
  LinkParts& l = *links_;
  const std::optional<QString> answer = dialogs().askText(
      this, QStringLiteral("Stellarium telescope server"),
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
        this, dialogs(),
        "\"" + text.toStdString() + "\" is not an address and port (e.g. 127.0.0.1:10001)");
    return;
  }
  l.settings.stellariumAddress = host.toStdString();
  l.settings.stellariumPort = static_cast<std::uint16_t>(port);
  saveLinkSettings();
  applyLinkSettings();
}

void Tmainwindow::showLinkStates() {
  if (!links_) return;
  LinkParts& l = *links_;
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

void Tmainwindow::linkPositionArrived(double ra, double dec) {
  if (!links_ || !state().ddeReady) return;
  if (links_->echoes.isEcho(ra, dec, links_->now())) return;
  // Requests run one at a time; positions that come while one runs replace
  // each other.
  requests_.offerLatest([this, ra, dec] {
    ui_.Edit1->setText(QString::fromStdString(raToMinutesText(ra, ':')));
    ui_.Edit2->setText(QString::fromStdString(decToMinutesText(dec, ':')));
    Button1Click();
  });
}

void Tmainwindow::linksRequestFinished(double ra, double dec, bool extracted) {
  if (!links_) return;
  links_->echoes.told(ra, dec, links_->now());
  links_->stellarium.setPosition(ra, dec);
  if (extracted && links_->settings.sampSendImages) {
    const QString image = QFileInfo(pathText(shown().file)).absoluteFilePath();
    links_->echoes.toldFile(pathBytes(image), links_->now());
    QString error;
    const QString copy = links_->samp.sendImage(image, {}, &error);
    if (!copy.isEmpty()) links_->echoes.toldFile(pathBytes(copy), links_->now());
    if (!error.isEmpty()) showErrorOnce(error.toStdString());
  }
}

void Tmainwindow::linksSendClicked(double ra, double dec) {
  if (!links_) return;
  LinkParts& l = *links_;
  l.echoes.told(ra, dec, l.now());
  l.stellarium.setPosition(ra, dec);
  l.samp.sendPointAt(ra, dec);
  if (l.settings.kstarsEnabled) l.kstars.centre(ra, dec);
}

}  // namespace vv
