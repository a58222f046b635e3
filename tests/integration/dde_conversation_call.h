// A call of the DDE conversation on the "output" topic (dde/dde_protocol.h),
// as the viewer and its planetarium serve it.
#pragma once

#include <algorithm>
#include <atomic>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QVariantList>

#include "dde/dde_protocol.h"

namespace vv::test {

inline QDBusMessage conversationCall(const QString& dest, const QString& method,
                                     const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(dest, QStringLiteral("/output"),
                                                  QLatin1String(kDdeInterface), method);
  m.setArguments(args);
  return m;
}

// Another program asking dest's conversation for item all along (one call
// each 20 ms after the last answer), on a bus connection and a thread of its
// own, from construction to stop(): the calls made, the slowest answer [ms]
// and the calls that got no answer.
class ConversationProber {
 public:
  ConversationProber(const QString& dest, const QString& item) {
    thread_ = QThread::create([this, dest, item] {
      QDBusConnection bus =
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("prober"));
      while (!stop_) {
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage reply = bus.call(
            conversationCall(dest, QStringLiteral("Request"), {item}), QDBus::Block, 30000);
        slowest = std::max(slowest.load(), clock.elapsed());
        ++calls;
        if (reply.type() != QDBusMessage::ReplyMessage) ++failures;
        QThread::msleep(20);
      }
      QDBusConnection::disconnectFromBus(QStringLiteral("prober"));
    });
    thread_->start();
  }
  ~ConversationProber() {
    stop_ = true;
    thread_->wait();
    delete thread_;
  }
  // Ends the calls (the last one answered or timed out); waitEvents runs
  // the caller's event loop meanwhile, so the callee can answer.
  template <class WaitEvents>
  void stop(WaitEvents waitEvents) {
    stop_ = true;
    while (!thread_->isFinished()) waitEvents();
  }
  std::atomic<qint64> slowest{0};
  std::atomic<int> calls{0}, failures{0};

 private:
  std::atomic<bool> stop_{false};
  QThread* thread_ = nullptr;
};

}  // namespace vv::test
