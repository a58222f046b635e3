// The DDE client conversation with the planetarium and the server
// conversation offered to other programs, and the links beyond DDE
// (ui/links_panel.h) wired to the requests.
#include "ui/main_window.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include "ui/dde_link.h"
#include "ui/error_guard.h"
#include "ui/image_window.h"
#include "ui/dde_lights.h"
#include "ui/links_panel.h"
#include "ui/request_panel.h"
#include "extract/request_angles.h"
#include "sky/angle_text.h"
#include "viewer/dde_target.h"

namespace vv {

namespace {}  // namespace

void Tmainwindow::setUpDdeClient() {
  if (dde_) return;
  dde_ = std::make_unique<DdeLink>();
  if (dde_->serverNameTaken()) {
    const QString name = dde_->serverBusName();
    std::fprintf(stderr,
                 "veskavue: the bus name %s is taken by another program (a VESKAVUE started "
                 "before this one): DDE clients reach that one, not this window\n",
                 name.toLocal8Bit().constData());
    ddeLights_->outputNameTaken(name);
  }
  connect(dde_.get(), &DdeLink::clientOpened, this, [this] { outputOpen(); });
  connect(dde_.get(), &DdeLink::clientClosed, this, [this] { outputClose(); });
  // Runs inside the D-Bus call: the poke is answered after the request. A
  // request that fails answers the poke with an error naming the message at
  // once; its box comes after the call, never inside it. While an online
  // request runs, the poke waits (targetPokeArrived) and is answered when it
  // has run in its turn. Either way the caller waits no longer than the
  // server's deadline, after which the poke is answered as taken.
  connect(dde_.get(), &DdeLink::targetPoked, this, [this](const QString& text) {
    std::string failure;
    try {
      targetPokeArrived(text);
      return;
    } catch (...) {
      failure = failureOf();
    }
    // Through a timer, not a zero single shot: that is a posted event, and the
    // box's loop, run from inside the delivery of posted events, delivers no
    // further posted event while it is up: the pokes still queued behind it
    // (and whatever else was posted) would wait for the box to close.
    QTimer::singleShot(1, this, [this, failure] { showErrorOnce(failure); });
    throw std::runtime_error(errorBoxText(QString::fromStdString(failure)).toStdString());
  });
  connect(dde_.get(), &DdeLink::partnerOpened, this, [this] { DdeClientConv1Open(); });
  connect(dde_.get(), &DdeLink::partnerClosed, this, [this] { DdeClientConv1Close(); });
  connect(dde_.get(), &DdeLink::partnerTargetChanged, this,
          [this](const QString& value) { followedTargetArrived(value); });
  // The value fetched when the followed item is named is dropped: the link
  // is not ready yet.
  dde_->openPartner();
}

void Tmainwindow::showErrorOnce(const std::string& message) { requests_.tellOnce(message); }

void Tmainwindow::targetPokeArrived(const QString& text) {
  if (!requests_.waits()) {
    targetPokeData(text);
    return;
  }
  // Its D-Bus answer waits with it: the error of a poke that fails in its
  // turn goes to its caller, as it does for one run at once.
  std::shared_ptr<DdePokeAnswer> answer = dde_ ? dde_->keepTargetPokeAnswer() : nullptr;
  requests_.deferIfWaiting([this, text, answer] {
    std::string failure;
    try {
      targetPokeData(text);
      if (answer) answer->succeed();
      return;
    } catch (...) {
      failure = failureOf();
    }
    if (answer) answer->fail(errorBoxText(QString::fromStdString(failure)));
    showErrorOnce(failure);
  });
}

void Tmainwindow::followedTargetArrived(const QString& value) {
  requests_.submit([this, value] { DdeClientItem1Change(value); });
}

void Tmainwindow::closeDdeClient() {
  if (dde_) dde_->closePartner();
}

void Tmainwindow::DdeClientItem1Change(const QString& value) {
  if (!dde_->ready()) return;
  const FollowedTarget target = followedTargetTexts(value.toStdString());
  if (target.raText) ui_.Edit1->setText(QString::fromStdString(*target.raText));
  if (target.decText) ui_.Edit2->setText(QString::fromStdString(*target.decText));
  if (target.runsRequest()) Button1Click();
}

void Tmainwindow::targetPokeData(const QString& text) {
  if (!dde_->ready()) return;
  const PokedTarget target = pokedTargetTexts(text.toStdString());
  ui_.Edit1->setText(QString::fromStdString(target.raText));
  ui_.Edit2->setText(QString::fromStdString(target.decText));
  Button1Click();
}

void Tmainwindow::sendClickedPosition() {
  imageWindow()->setCaption("Sending this position by DDE");
  const SkyPosition at = shown().lastMousePosition;
  linksSendClicked(at.ra, at.dec);
  if (dde_) dde_->sendClickedPosition(clickedPositionTexts(at));
}

void Tmainwindow::DdeClientConv1Open() { ddeLights_->DdeClientConv1Open(); }

void Tmainwindow::DdeClientConv1Close() { ddeLights_->DdeClientConv1Close(); }

void Tmainwindow::outputOpen() { ddeLights_->outputOpen(); }

void Tmainwindow::outputClose() { ddeLights_->outputClose(); }

// --- The links beyond DDE.

void Tmainwindow::setUpLinks(const std::string& settingsPath) {
  if (links_) return;
  links_ = new LinksPanel(this, centralWidget(), menuBar(), layoutScale(), dialogs_, settingsPath);
  connect(links_, &LinksPanel::positionArrived, this,
          [this](double ra, double dec, const QString& callId) {
            linkPositionArrived(ra, dec, callId);
          });
  links_->showTablesIn(skyFiles(), [this] { return imageWindow(); });
  connect(links_, &LinksPanel::failed, this,
          [this](const std::string& message) { showErrorOnce(message); });
  connect(links_, &LinksPanel::fileArrived, this, [this](const QString& path) {
    try {
      openFitsForDisplay(path);
    } catch (...) {
      showErrorOnce(failureOf());
    }
  });
  // The controls' field, once their texts read, until a request gives one.
  auto controlsPosition = [this] {
    if (const std::optional<SkyPosition> at = requestPanel_->typedTarget())
      links_->offerControlsPosition(at->ra, at->dec);
  };
  connect(ui_.Edit1, &QLineEdit::textChanged, links_, controlsPosition);
  connect(ui_.Edit2, &QLineEdit::textChanged, links_, controlsPosition);
  controlsPosition();
}

void Tmainwindow::closeLinks() {
  if (links_) links_->close();
}

void Tmainwindow::linkPositionArrived(double ra, double dec, const QString& callId) {
  auto answer = std::make_shared<LinksPanel::PositionAnswer>(links_, callId);
  if (!dde_->ready()) return answer->give("the viewer is not ready for requests yet");
  // Requests run one at a time; positions that come while one runs replace
  // each other.
  requests_.offerLatest([this, ra, dec, answer] {
    requestPanel_->showExactTarget({ra, dec});
    const std::uint64_t before = links_ ? links_->finishedRequests() : 0;
    try {
      Button1Click();
    } catch (...) {
      answer->give(failureOf());
      throw;
    }
    if (!links_) return;
    answer->give(links_->finishedRequests() == before ? std::string("the request did not run")
                                                      : links_->lastRequestError());
  });
}

void Tmainwindow::linksRequestFinished(double ra, double dec, bool extracted,
                                       const std::string& error) {
  if (links_)
    links_->requestFinished(ra, dec, extracted, shown().file, error,
                            requestPanel_->sentImageName({ra, dec}));
}

void Tmainwindow::linksSendClicked(double ra, double dec) {
  if (links_) links_->sendClicked(ra, dec);
}

}  // namespace vv
