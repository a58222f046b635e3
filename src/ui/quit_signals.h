// SIGTERM and SIGINT end the viewer as Ctrl+Q does: the event loop is left
// and the windows close their links (unregistering from the SAMP hub,
// stopping the telescope server) on the way out. The handler only writes a
// byte to a pipe; the loop reads it. A second signal (the loop busy, or the
// way out stuck) goes to the handlers that were there before, which end the
// process at once as before.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vv {

class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vv
