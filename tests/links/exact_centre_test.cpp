// Positions from partners and from Find object, cut from the demo survey by
// the real extraction library: the field written is centred on the position
// asked, by the field's own header (the DSS plate polynomial of the cut,
// through the viewer's own solution), and the Stellarium telescope reports
// that position. SAMP's coord.pointAt.sky comes through astropy's hub
// (samp_peer.py), the Goto over the telescope protocol on a socket, Find
// object through its dialog.
//
// A cut starts and ends on whole plate pixels, so its centre pixel
// ((NAXIS1 + 1) / 2, (NAXIS2 + 1) / 2) can lie up to half a pixel from the
// position asked along each axis: that is the allowance, checked in pixels
// and given in arc seconds (half a pixel's diagonal, about 1.2" on the demo
// plates at 1.7"/pixel). A position carried through the minute texts of the
// R.A./DEC. boxes is up to 45" off: many pixels.
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/header_summary.h"
#include "gui_test_support.h"
#include "links/samp_peer.h"
#include "links/stellarium_message.h"
#include "links/telescope_position.h"
#include "sky/sky_to_pixel.h"
#include "support/fake_viewer_controls.h"
#include "ui/app_state.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::test::lastPosition;
using vv::test::SampPeer;
constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / 180 / 3600;
constexpr int kWait = SampPeer::kWait;

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// How far the field in path is from being centred on asked: empty when its
// centre pixel lies within half a pixel of asked along both axes, else why.
// Prints the distance and the allowance in arc seconds.
QString centreMiss(const std::string& path, const vv::SkyPosition& asked, const char* what) {
  const auto reader = vv::FitsReader::open(path);
  if (!reader) return QStringLiteral("no file written");
  vv::FitsState state;
  const vv::test::FakeViewerControls controls;
  if (!vv::ScanFitsHeader(*reader, state, controls)) return QStringLiteral("no header");
  const vv::FitsHeaderSummary& h = state.header;
  if (!h.ownPlateSolution || h.subsample != 1)
    return QStringLiteral("not a plate cut at full resolution");
  const vv::ImageSolution solution = vv::imageSolutionOf(h, true);
  const std::optional<vv::PixelPosition> at = solution.skyToPixel(asked);
  if (!at) return QStringLiteral("the position asked has no pixel");
  const double cx = (h.naxis1 + 1) / 2.0, cy = (h.naxis2 + 1) / 2.0;
  const vv::SkyPosition centre = solution.pixelToSky(cx, cy);
  const double allowance = vv::angularDistance(centre, solution.pixelToSky(cx + 0.5, cy + 0.5));
  const double miss = vv::angularDistance(centre, asked);
  qInfo("%s: %d x %d, centre %.3f\" from the position asked (%.3f, %.3f px); allowance %.3f\"",
        what, h.naxis1, h.naxis2, miss / kArcsec, at->x - cx, at->y - cy, allowance / kArcsec);
  constexpr double kHalf = 0.5 + 1e-6;
  if (std::abs(at->x - cx) > kHalf || std::abs(at->y - cy) > kHalf)
    return QStringLiteral("asked position at (%1, %2), centre (%3, %4)")
        .arg(at->x, 0, 'f', 3)
        .arg(at->y, 0, 'f', 3)
        .arg(cx)
        .arg(cy);
  if (miss > std::max(0.1 * kArcsec, allowance * (1 + 1e-6)))
    return QStringLiteral("centre %1\" off").arg(miss / kArcsec);
  return {};
}

}  // namespace

class ExactCentreTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  SampPeer peer_;
  std::unique_ptr<vv::AppState> state_;
  std::unique_ptr<vv::testing::FakeDialogs> dialogs_;
  std::unique_ptr<vv::Tmainwindow> window_;
  QTcpSocket telescope_;
  QByteArray read_;

  std::string result() const { return dir_.filePath(QStringLiteral("cut.fit")).toStdString(); }

  // The field and the telescope's position after a request for asked.
  void checkField(const vv::SkyPosition& asked, const char* what) {
    const QString miss = centreMiss(result(), asked, what);
    QVERIFY2(miss.isEmpty(), qPrintable(QString::fromLatin1(what) + ": " + miss));
    // The telescope protocol's steps are 2^-31 of a half turn (0.0003").
    double ra = 0, dec = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        lastPosition(read_, &ra, &dec) && vv::angularDistance({ra, dec}, asked) < 0.001 * kArcsec,
        kWait);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("SAMP_HUB", "std-lockurl:file://" + QFile::encodeName(dir_.filePath("lock")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath("cache")));
    QVERIFY2(peer_.start(), "python3 with astropy is needed (Debian: python3-astropy)");
    peer_.send("hub-start");
    QVERIFY(!peer_.waitFor(QStringLiteral("hub-started")).isEmpty());
    peer_.send("client");
    QVERIFY(!peer_.waitFor(QStringLiteral("client")).isEmpty());

    const quint16 port = freePort();
    const QString conf = dir_.filePath(QStringLiteral("veskavue.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[stellarium]\nport = " + QByteArray::number(port) +
            "\n[kstars]\nenabled = false\n[samp]\nsend_images = false\n");
    f.close();
    state_ = std::make_unique<vv::AppState>();
    state_->extractionLibraryPath = VV_GETDSS_LIBRARY;
    dialogs_ = std::make_unique<vv::testing::FakeDialogs>();
    window_ = std::make_unique<vv::Tmainwindow>(*state_, *dialogs_);
    QVERIFY2(window_->extractionLibraryLoaded(), VV_GETDSS_LIBRARY);
    auto& ui = vv::widgetsOf(*window_);
    ui.Edit7->setText(QStringLiteral(VV_DEMO_SURVEY));
    ui.Edit8->setText(QString::fromStdString(result()));
    ui.Edit3->setText(QStringLiteral("4"));  // field 4' x 3'
    ui.Edit4->setText(QStringLiteral("3"));
    ui.combobox1->setCurrentIndex(0);  // subsampling 1
    ui.showpicture->setChecked(false);
    window_->setUpLinks(conf.toStdString());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(vv::ddeReadyOf(*window_));

    connect(&telescope_, &QTcpSocket::readyRead, this, [this] { read_ += telescope_.readAll(); });
    telescope_.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(telescope_.waitForConnected(5000));

    QDeadlineTimer deadline(kWait);
    for (;;) {
      peer_.send("viewer");
      const QJsonObject viewer = peer_.waitFor(QStringLiteral("viewer"));
      if (viewer.value(QStringLiteral("subscriptions"))
              .toObject()
              .contains(QLatin1String("coord.pointAt.sky")))
        break;
      QVERIFY2(!deadline.hasExpired(), "the viewer did not register with the hub");
      QTest::qWait(100);
    }
  }

  void init() {
    std::filesystem::remove(result());
    read_.clear();
  }

  void cleanupTestCase() { window_.reset(); }

  void sampPointAtIsTheCentre() {
    // Beside M31 on the demo plate, to a ten-thousandth of a second.
    const vv::SkyPosition asked{10.6963751 * kPi / 180, 41.2243611 * kPi / 180};
    const QJsonObject answer =
        peer_.call("coord.pointAt.sky", "{\"ra\": \"10.6963751\", \"dec\": \"41.2243611\"}");
    QCOMPARE(answer.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.ok"));
    checkField(asked, "SAMP pointAt");
  }

  void stellariumGotoIsTheCentre() {
    const vv::SkyPosition asked{(0 + 42 / 60.0 + 39.417 / 3600) * kPi / 12,
                                (41 + 19 / 60.0 + 33.71 / 3600) * kPi / 180};
    const auto m = vv::stellariumGotoToBytes(asked.ra, asked.dec, 0);
    telescope_.write(reinterpret_cast<const char*>(m.data()), qint64(m.size()));
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(result()), kWait);
    // The protocol carries the position in steps of 2^-32 turn: the field is
    // asked for that position.
    double ra = 0, dec = 0;
    QTRY_VERIFY_WITH_TIMEOUT(lastPosition(read_, &ra, &dec), kWait);
    checkField({ra, dec}, "Stellarium Goto");
    QVERIFY(vv::angularDistance({ra, dec}, asked) < 0.001 * kArcsec);
  }

  void findObjectIsTheCentre() {
    // M31 as the object list gives it (00 42 44.3, +41 16 09), and a typed
    // position with more digits than the boxes' seconds texts hold.
    const struct {
      const char* text;
      vv::SkyPosition asked;
    } cases[] = {
        {"M31", {(42 / 60.0 + 44.3 / 3600) * kPi / 12, (41 + 16 / 60.0 + 9 / 3600.0) * kPi / 180}},
        {"00 42 50.1234 +41 14 01.234",
         {(42 / 60.0 + 50.1234 / 3600) * kPi / 12, (41 + 14 / 60.0 + 1.234 / 3600) * kPi / 180}},
    };
    for (const auto& c : cases) {
      std::filesystem::remove(result());
      read_.clear();
      dialogs_->textAnswers.push_back(QString::fromLatin1(c.text));
      window_->FindObject1Click();
      QVERIFY2(dialogs_->messages.empty(), qPrintable(dialogs_->firstText()));
      checkField(c.asked, c.text);
    }
  }
};

VV_GUI_TEST_MAIN(ExactCentreTest)
#include "exact_centre_test.moc"
