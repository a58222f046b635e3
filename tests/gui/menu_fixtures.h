// Shared by the menu command tests: the fake dialogs and FITS files of
// tests/support, and a main window in a private folder.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app_state.h"
#include "ui/dialog_provider.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "support/fake_dialogs.h"
#include "support/fits_bytes.h"

namespace menutest {

using FakeDialogs = vv::test::FakeDialogs;
using vv::test::fixedCard;

struct FitsFixture {
  int bitpix = 16;
  int width = 4, height = 4;
  std::vector<std::string> cards;  // after NAXIS2, before END
  std::vector<double> samples;     // row by row, first row first; 0 when short
};

// Writes a FITS file of the fixture (8 or 16 bits).
inline void writeFits(const QString& path, const FitsFixture& fixture) {
  QVERIFY2(fixture.bitpix == 8 || fixture.bitpix == 16, "writeFits: only 8 and 16 bits");
  std::vector<double> samples = fixture.samples;
  samples.resize(static_cast<std::size_t>(fixture.width) *
                 static_cast<std::size_t>(fixture.height));
  const std::string bytes =
      vv::test::imageFile(fixture.bitpix, fixture.width, fixture.height, samples, fixture.cards);
  QFile f(path);
  QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(f.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// A 16-bit 10 x 10 image, its first five rows at 4096 and the others at
// 28672 (with the range 0..65535: scaled 16 and 112). Its histogram gives
// background 6 (16 x 100 / 256 = 6.25) and brightness 56 (144 x 100 / 256 =
// 56.25); the range then becomes 3932..28835, which scales the two levels to
// 2 (1.69) and 254 (254.3).
inline FitsFixture twoLevelImage16() {
  FitsFixture s;
  s.bitpix = 16;
  s.width = 10;
  s.height = 10;
  for (int i = 0; i < 100; ++i) s.samples.push_back(i < 50 ? 4096 : 28672);
  return s;
}

inline FitsFixture smallImage8() {
  FitsFixture s;
  s.bitpix = 8;
  s.width = 4;
  s.height = 2;
  s.samples = {0, 0, 0, 0, 255, 255, 255, 255};
  return s;
}

// A fresh main window over a fresh state, working in a private folder (the
// settings file is looked for there, and none is found).
class Harness {
 public:
  Harness() {
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    state_.extractionLibraryPath = (dir_.path() + "/no-such-libgetdss.so").toStdString();
    window_ = std::make_unique<vv::Tmainwindow>(state_, dialogs_);
    // Plain pictures: no north arrow drawn over the pixels the tests read.
    widgetsOf(*window_).auto_adjust->setChecked(false);
    widgetsOf(*window_).north_arrow->setChecked(false);
    dialogs_.forget();
  }
  ~Harness() {
    window_.reset();
    QDir::setCurrent(previousDir_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  vv::Tmainwindow& w() { return *window_; }
  vv::AppState& state() { return state_; }
  FakeDialogs& dialogs() { return dialogs_; }
  QString path(const QString& name) const { return dir_.path() + "/" + name; }

 private:
  QTemporaryDir dir_;
  QString previousDir_;
  vv::AppState state_;
  FakeDialogs dialogs_;
  std::unique_ptr<vv::Tmainwindow> window_;
};

inline int runGuiTests(QObject& test, int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return QTest::qExec(&test, argc, argv);
}

}  // namespace menutest
