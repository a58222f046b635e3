// The client side of a DDE conversation over D-Bus (mapping in dde_protocol.h).
//
// A DdeClient talks to one service and topic on the session bus. The
// conversation is with the process that owned the service's name when it was
// opened: when that process leaves the bus the conversation is closed and is
// not taken up with a later owner of the name unless open() is called again.
// Every call that waits for an answer waits at most kDdeCallTimeoutMs; only
// open() may wait longer, for a partner it has just started.
#pragma once

#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace vv {

inline constexpr int kDdeCallTimeoutMs = 1000;
// How long open() waits for the name of a partner it has just started.
inline constexpr int kDdeStartWaitMs = 3000;

class DdeClient : public QObject {
  Q_OBJECT

 public:
  DdeClient(const QString& service, const QString& topic, QObject* parent = nullptr);
  // Sends Disconnect when open (without waiting and without closed()).
  ~DdeClient() override;

  QString service() const { return service_; }
  QString topic() const { return topic_; }
  bool isOpen() const { return !partner_.isEmpty(); }

  // Calls Connect on the service. When its name has no owner, starts the
  // command "<service> <topic>" found on PATH (detached), waits up to
  // kDdeStartWaitMs for the name and tries once more. Emits opened() on
  // success; returns whether the conversation is open.
  bool open();

  // Warm advise link on item: each Changed(item) of the partner is followed
  // by a Request, and changed() carries the answer. The current value is
  // requested at once (waiting for it). One item at a time: a second call
  // moves the link. Returns false (no link) when closed or when the first
  // request fails.
  //
  // The requests after a Changed do not block: they are asynchronous calls
  // with the same timeout, one at a time. Changed signals that come while
  // one is out are folded into one more request once it is answered, and
  // only the answer of the last one goes out (the last value wins), so a
  // burst of signals costs two round trips and the event loop runs meanwhile.
  bool advise(const QString& item);

  // Pokes text to item without waiting for the answer; nothing is sent and
  // nothing reported while the conversation is closed.
  void poke(const QString& item, const QString& text);

  // The item's text as served, or nothing when closed, unknown or late.
  std::optional<QString> request(const QString& item);

  // Sends Disconnect and emits closed() when the conversation was open.
  void close();

 signals:
  void opened();
  void closed();
  // The advised item's value as served (lines ended by CR LF), control
  // characters untouched.
  void changed(const QString& value);

 private slots:
  void partnerChanged(const QString& item);
  void partnerLeft(const QString& name);

 private:
  bool connectToPartner();
  void dropLink();
  void forget();
  void requestAdvised();

  QDBusConnection bus_;
  QString service_;
  QString topic_;
  QString busName_;
  QString objectPath_;
  QString partner_;  // unique bus name of the partner while open
  QString advised_;
  QDBusServiceWatcher* partnerWatcher_;
  // A request for the advised item is out; another Changed came meanwhile.
  bool requesting_ = false;
  bool changedAgain_ = false;
  // Counts links, so an answer for an earlier link or partner is dropped.
  quint64 linkGeneration_ = 0;
};

}  // namespace vv
