// Waits for the window manager that under_openbox.sh starts beside the test.
#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vv::testing {

// Shown and framed by the window manager.
inline bool framed(QWidget* w, int timeout = 5000) {
  if (!QTest::qWaitForWindowExposed(w)) return false;
  return QTest::qWaitFor([w] { return w->windowHandle()->frameMargins().top() > 0; }, timeout);
}

// Until the window manager frames a probe window. One mapped before the
// window manager ran may never learn its frame, so each try maps a new one.
inline bool windowManagerRuns() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    QWidget probe;
    probe.resize(100, 100);
    probe.show();
    if (framed(&probe, 500)) return true;
  }
  return false;
}

}  // namespace vv::testing
