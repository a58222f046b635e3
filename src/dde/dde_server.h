// The server side of a DDE conversation over D-Bus (mapping in dde_protocol.h).
//
// A DdeServer owns the bus name and object of one service and topic on the
// session bus (never the system bus or a network socket) for its lifetime and
// holds the items of that topic as lines. It knows no window: a poke is handed
// on through poked(), which runs connected slots directly, inside the D-Bus
// call, so the Poke is answered only after they have returned. A poked text
// over kDdeMaxTextLength is refused before it reaches the item or poked().
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QDBusServiceWatcher;

namespace vv {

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
  // data is the text as poked. Connected slots run before the Poke is answered;
  // an exception escaping them becomes the error kDdeErrorHandlerFailed.
  void poked(const QString& item, const QString& data);

 private slots:
  void callerLeft(const QString& caller);

 private:
  void closeConversation(const QString& caller);

  QDBusConnection bus_;
  QString busName_;
  QString objectPath_;
  bool registered_ = false;
  QHash<QString, QStringList> items_;
  QSet<QString> callers_;
  QDBusServiceWatcher* callerWatcher_;
};

}  // namespace vv
