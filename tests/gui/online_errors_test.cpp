// The library's failures of an online request as the main window shows them,
// one case of each kind: the real libgetdss.so against the stand-in survey
// service on the loopback (survey_server.py) and a HiPS folder without
// tiles. The number goes to error_get_it, the library's words to its hint,
// what happened and where to the line along the window's foot. The test
// runs in a network namespace of its own with only the loopback up, so that
// a host name is not found at once and no query leaves the machine.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "gui_test_support.h"
#include "survey_server.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

namespace {

// A network namespace of this process's own with its loopback up; false
// where the system allows none.
bool ownNetworkWithLoopback() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  return up;
}

}  // namespace

class OnlineErrorsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  bool ownNetwork_ = false;
  int refusedPort_ = 0;
  std::unique_ptr<getdss_test::SurveyServer> server_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;

  std::string path(const char* name) const { return (dir_.path() + '/' + name).toStdString(); }
  MainWindowWidgets& ui() { return widgetsOf(*main_); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    ownNetwork_ = ownNetworkWithLoopback();
    refusedPort_ = getdss_test::closedPort();
    std::ofstream(path("answer.fits")) << "SIMPLE";  // never taken: no case asks for it
    server_ = std::make_unique<getdss_test::SurveyServer>(path("answer.fits"));
    namespace fs = std::filesystem;
    fs::create_directories(path("config/veskavue"));
    fs::create_directories(path("empty-tree"));
    std::ofstream(path("empty-tree/properties"))
        << "hips_order = 3\nhips_tile_width = 64\nhips_tile_format = fits\n";
    const std::string b = server_->base();
    std::ofstream(path("config/veskavue/surveys.conf"))
        << "[t-refused]\ntitle = Refused\nurl = http://127.0.0.1:" << refusedPort_ << "/good\n"
        << "[t-unknown-host]\ntitle = Nowhere\nurl = http://no-such-host.invalid/good\n"
        << "[t-hang]\ntitle = Hang\nurl = " << b << "/hang\ntimeout = 2\n"
        << "[t-missing]\ntitle = Missing\nurl = " << b << "/missing\n"
        << "[t-html]\ntitle = HTML\nurl = " << b << "/html\n"
        << "[t-empty-tree]\ntitle = No tiles\nhips = " << path("empty-tree") << "\n";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path("config")));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(path("cache")));
  }
  void init() {
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = VV_GETDSS_LIBRARY;
    dialogs_ = std::make_unique<FakeDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    QVERIFY2(main_->extractionLibraryLoaded(), VV_GETDSS_LIBRARY);
    ui().Edit8->setText(QString::fromStdString(path("real1.fit")));
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }
  void cleanup() { main_.reset(); }

  void failureShowsWhatHappenedAndWhere_data() {
    QTest::addColumn<QString>("survey");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("detail");
    const QString at = QStringLiteral("127.0.0.1:%1").arg(server_->port());
    QTest::newRow("refused")
        << "t-refused"
        << "Error: 7"
        << "no network" << QStringLiteral("connection refused by 127.0.0.1:%1").arg(refusedPort_);
    QTest::newRow("host not found") << "t-unknown-host"
                                    << "Error: 7"
                                    << "no network"
                                    << "host not found: no-such-host.invalid";
    QTest::newRow("timed out") << "t-hang"
                               << "Error: 8"
                               << "timed out after 2 s"
                               << "timed out after 2 s waiting for " + at;
    QTest::newRow("HTTP 404") << "t-missing"
                              << "Error: 9"
                              << "the service answered HTTP 404"
                              << "HTTP 404 from " + at;
    QTest::newRow("not FITS") << "t-html"
                              << "Error: 10"
                              << "the service sent no FITS file"
                              << "the answer is not a FITS file (text/html from " + at + ")";
    QTest::newRow("no data") << "t-empty-tree"
                             << "Error: 3"
                             << "the survey has no data here"
                             << "the survey has no data here";
  }
  void failureShowsWhatHappenedAndWhere() {
    QFETCH(QString, survey);
    QFETCH(QString, number);
    QFETCH(QString, words);
    QFETCH(QString, detail);
    if (survey == "t-unknown-host" && !ownNetwork_)
      QSKIP("no network namespace of the test's own: the name would be asked of the network");
    QComboBox* box = ui().source_selection;
    const int index = box->findData(survey);
    QVERIFY2(index >= 0, qPrintable(survey));
    box->setCurrentIndex(index);
    main_->Button1Click();
    QCOMPARE(ui().error_get_it->text(), number);
    QCOMPARE(ui().error_get_it->toolTip(), number + ": " + words);
    QCOMPARE(ui().error_words->toolTip(), detail);
    QVERIFY(ui().error_words->isVisible());
    QVERIFY(!std::filesystem::exists(path("real1.fit")));
  }
};

VV_GUI_TEST_MAIN(OnlineErrorsTest)
#include "online_errors_test.moc"
