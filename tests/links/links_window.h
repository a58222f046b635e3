// The main window as the link tests drive it: the links of a veskavue.conf
// the test writes, a RecordingLink that copies field.fit (a 4 x 4 8-bit
// image) to each request's result file, "Show picture" off, shown and ready
// for requests.
#pragma once

#include <memory>

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "gui_test_support.h"
#include "ui/app_state.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace vv::test {

struct LinksWindow {
  std::unique_ptr<vv::AppState> state;
  std::unique_ptr<vv::testing::FakeDialogs> dialogs;
  std::unique_ptr<vv::Tmainwindow> window;
  vv::testing::RecordingLink* link = nullptr;

  // conf goes to dir/veskavue.conf; false when the window did not come up.
  bool open(const QTemporaryDir& dir, const QByteArray& conf) {
    QFile f(dir.filePath(QStringLiteral("veskavue.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(conf);
    f.close();
    const QString field = dir.filePath(QStringLiteral("field.fit"));
    vv::testing::writeEightBitFits(field.toStdString(), 4, 4, std::vector<std::uint8_t>(16, 100));
    state = std::make_unique<vv::AppState>();
    dialogs = std::make_unique<vv::testing::FakeDialogs>();
    window = std::make_unique<vv::Tmainwindow>(*state, *dialogs);
    auto recording = std::make_unique<vv::testing::RecordingLink>();
    recording->sourceFile = field.toStdString();
    link = recording.get();
    window->setExtractionLink(std::move(recording));
    vv::widgetsOf(*window).showpicture->setChecked(false);
    window->setUpLinks(f.fileName().toStdString());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return false;
    return QTest::qWaitFor([this] { return vv::ddeReadyOf(*window); }, 5000);
  }
};

}  // namespace vv::test
