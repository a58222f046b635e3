// Shared by the menu command tests: a dialog provider answered from queues,
// small FITS files written card by card, and a main window in a private
// folder.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app_state.h"
#include "ui/dialog_provider.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace menutest {

// Answers file dialogs from queues (an empty queue answers Cancel) and keeps
// what was asked, as the real dialogs keep their memory.
class FakeDialogs : public vv::DialogProvider {
 public:
  struct OpenCall {
    QString title, filter, folderShown;
    bool multiple;
  };
  struct SaveCall {
    QString initialName, filter, folderShown;
  };
  struct Message {
    QString caption, text;
    vv::MessageIcon icon;
  };

  std::deque<QStringList> openAnswers;                // empty list: Cancel
  std::deque<std::optional<QString>> saveAnswers;     // nullopt: Cancel
  std::vector<OpenCall> opens;
  std::vector<SaveCall> saves;
  std::vector<Message> messages;
  std::function<void(const Message&)> onMessage;  // runs while the box would be up

  QStringList openFiles(QWidget*, const QString& title, const QString& filter,
                        const vv::OpenFileOptions& options, vv::DialogMemory& memory) override {
    opens.push_back({title, filter, memory.folder, options.multiple});
    if (openAnswers.empty()) return {};
    QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    if (!answer.isEmpty()) {
      const QFileInfo first(answer.front());
      memory.folder = first.absolutePath();
      memory.fileName = first.fileName();
    }
    return answer;
  }

  std::optional<QString> saveFile(QWidget*, const QString& initialName, const QString& filter,
                                  vv::DialogMemory& memory) override {
    saves.push_back({initialName, filter, memory.folder});
    memory.fileName = initialName;
    if (saveAnswers.empty()) return std::nullopt;
    std::optional<QString> answer = saveAnswers.front();
    saveAnswers.pop_front();
    if (answer) {
      memory.folder = QFileInfo(*answer).absolutePath();
      memory.fileName = *answer;
    }
    return answer;
  }

  void message(QWidget*, const QString& caption, const QString& text,
               vv::MessageIcon icon) override {
    messages.push_back({caption, text, icon});
    if (onMessage) onMessage(messages.back());
  }

  void forget() {
    opens.clear();
    saves.clear();
    messages.clear();
  }
};

// One 80-column card: keyword in columns 1-8, "= " and the value right-aligned
// to column 30 (fixed format); texts are quoted from column 11.
inline std::string card(const std::string& keyword, const std::string& value) {
  std::string c = keyword;
  c.resize(8, ' ');
  c += "= ";
  if (!value.empty() && value.front() == '\'')
    c += value;
  else
    c += std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
  c.resize(80, ' ');
  return c;
}

struct FitsFixture {
  int bitpix = 16;
  int width = 4, height = 4;
  std::vector<std::string> cards;  // after NAXIS2, before END
  std::vector<double> samples;     // row by row, first row first; 0 when short
};

// Writes a FITS file: header blocks of 2880 bytes, big-endian samples, the
// data padded to 2880 bytes.
inline void writeFits(const QString& path, const FitsFixture& fixture) {
  std::string bytes;
  bytes += card("SIMPLE", "T");
  bytes += card("BITPIX", std::to_string(fixture.bitpix));
  bytes += card("NAXIS", "2");
  bytes += card("NAXIS1", std::to_string(fixture.width));
  bytes += card("NAXIS2", std::to_string(fixture.height));
  for (const std::string& c : fixture.cards) bytes += c;
  std::string end = "END";
  end.resize(80, ' ');
  bytes += end;
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
  const std::size_t n = static_cast<std::size_t>(fixture.width) * static_cast<std::size_t>(fixture.height);
  for (std::size_t i = 0; i < n; ++i) {
    const double s = i < fixture.samples.size() ? fixture.samples[i] : 0;
    if (fixture.bitpix == 8) {
      bytes += static_cast<char>(static_cast<std::uint8_t>(s));
    } else if (fixture.bitpix == 16) {
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
      bytes += static_cast<char>(v >> 8);
      bytes += static_cast<char>(v & 0xff);
    } else {
      QFAIL("writeFits: only 8 and 16 bits");
    }
  }
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, '\0');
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
  QApplication::setApplicationDisplayName(QStringLiteral("VESKAVUE"));
  return QTest::qExec(&test, argc, argv);
}

}  // namespace menutest
