// The server side of a DDE conversation over D-Bus (mapping in dde_protocol.h).
//
// A DdeServer owns the bus name and object of one service and topic on the
// session bus (never the system bus or a network socket) for its lifetime and
// holds the items of that topic as lines. It knows no window: a poke is handed
// on through poked(), which runs connected slots directly, inside the D-Bus
// call, so the Poke is answered only after they have returned, or after
// kDdePokeAnswerDeadlineMs at the latest. A poked text over kDdeMaxTextLength
// is refused before it reaches the item or poked().
#pragma once

#include <memory>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QDBusServiceWatcher;

namespace vv {

// The answer of one poke, sent once: the first of succeed(), fail() or the
// server's deadline counts. One not answered when it is destroyed is
// answered kDdeErrorHandlerFailed "the poke was dropped before it ran".
class DdePokeAnswer {
 public:
  DdePokeAnswer(const QDBusConnection& bus, const QDBusMessage& call);
  ~DdePokeAnswer();
  DdePokeAnswer(const DdePokeAnswer&) = delete;
  DdePokeAnswer& operator=(const DdePokeAnswer&) = delete;

  void succeed();
  void fail(const QString& message);
  bool answered() const { return answered_; }

 private:
  QDBusConnection bus_;
  QDBusMessage call_;
  bool answered_ = false;
};

class DdeServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dde.Conversation")

 public:
  // Registers ddeBusName(service) and exports ddeObjectPath(topic). Failure
  // (no session bus, name owned by another connection, topic already served)
  // leaves isRegistered() false; the items still work locally. Several topics
  // of one service may be served at once; the name goes with the last.
  DdeServer(const QString& service, const QString& topic, QObject* parent = nullptr);
  // Withdraws the object, and the name with the service's last topic.
  ~DdeServer() override;

  bool isRegistered() const { return registered_; }
  // Whether the bus name was not had because another program holds it.
  bool nameTaken() const { return nameTaken_; }
  QString busName() const { return busName_; }
  QString objectPath() const { return objectPath_; }

  // Adds (or resets) an item holding the lines of initialText.
  void addItem(const QString& name, const QString& initialText);
  bool hasItem(const QString& name) const { return items_.contains(name); }
  // The item's lines; empty for an unknown item.
  QStringList itemLines(const QString& name) const { return items_.value(name); }
  // The program's own update of an item: replaces its lines and emits Changed.
  // Returns false (and changes nothing) for an unknown item.
  bool setItemText(const QString& name, const QString& text);

  // Callers with an open conversation (one per bus connection).
  int conversationCount() const { return int(callers_.size()); }

  // Called by a slot of poked() that finishes the poke's work later: the
  // Poke is then not answered when the slots return but through the answer
  // kept, or positively once the deadline has passed (a caller waits at most
  // that long whatever the work takes). Null outside a poked() slot.
  std::shared_ptr<DdePokeAnswer> keepPokeAnswer();
  // The deadline [ms]; kDdePokeAnswerDeadlineMs unless set.
  void setPokeAnswerDeadline(int ms) { pokeAnswerDeadlineMs_ = ms; }

  // The D-Bus interface. Called from C++ outside a D-Bus call they do nothing
  // (Request answers the served text).
 public slots:
  Q_SCRIPTABLE void Connect();
  Q_SCRIPTABLE void Disconnect();
  Q_SCRIPTABLE QString Request(const QString& item);
  Q_SCRIPTABLE void Poke(const QString& item, const QString& data);

 signals:
  Q_SCRIPTABLE void Changed(const QString& item);

  // The first conversation opened: no conversation was open before.
  void opened();
  // The last open conversation closed, by Disconnect or by its caller leaving
  // the bus. With several clients the topic counts as open while any is.
  void closed();
  // A client poked item; its lines are already replaced and Changed emitted.
  // data is the text as poked. Connected slots run before the Poke is answered
  // (unless one keeps the answer, or the deadline passes while they run); an
  // exception escaping them becomes the error kDdeErrorHandlerFailed.
  void poked(const QString& item, const QString& data);

 private slots:
  void callerLeft(const QString& caller);

 private:
  void closeConversation(const QString& caller);

  QDBusConnection bus_;
  QString busName_;
  QString objectPath_;
  bool registered_ = false;
  bool nameTaken_ = false;
  QHash<QString, QStringList> items_;
  QSet<QString> callers_;
  QDBusServiceWatcher* callerWatcher_;
  int pokeAnswerDeadlineMs_;
  // The poke whose slots run now (pokes nest when a slot runs an event loop).
  struct PokeInHand {
    std::shared_ptr<DdePokeAnswer> answer;
    bool kept = false;
  };
  PokeInHand* pokeInHand_ = nullptr;
};

}  // namespace vv
