#include "ui/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace vv {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int pipeFds[2] = {-1, -1};
struct sigaction before[2];
std::atomic<int> caught{0};

// Only async-signal-safe calls: write, sigaction, raise.
extern "C" void noteSignal(int sig) {
  const int saved = errno;
  if (caught.fetch_add(1) > 0) {
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &before[i], nullptr);
    ::raise(sig);  // delivered to the earlier handler when this one returns
  } else {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
  if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [] {
    char bytes[16];
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::exit(0);
  });
  for (int i = 0; i < 2; ++i) {
    struct sigaction act {};
    act.sa_handler = noteSignal;
    sigfillset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &act, &before[i]);
  }
}

QuitOnSignals::~QuitOnSignals() {
  if (!notifier_) return;
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &before[i], nullptr);
  delete notifier_;
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace vv
