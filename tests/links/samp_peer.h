// samp_peer.py driven from a test: astropy's hub and an astropy client in
// one Python process, commands by line, events back as JSON lines.
#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace vv::test {

class SampPeer : public QObject {
 public:
  // The hub and the client import astropy: on a small, busy machine each
  // start takes seconds. The waits end once the event is there.
  static constexpr int kWait = 45000;

  SampPeer() {
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
      out_ += process_.readAllStandardOutput();
      qsizetype lf;
      while ((lf = out_.indexOf('\n')) >= 0) {
        events_.append(QJsonDocument::fromJson(out_.left(lf)).object());
        out_.remove(0, lf + 1);
      }
    });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  ~SampPeer() override {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) process_.kill();
  }

  // Starts the Python side; SAMP_HUB must name the lockfile by then.
  bool start() {
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SAMP_PEER)});
    return process_.waitForStarted(5000);
  }
  void send(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(1000);
  }
  // The next event named name (others before it are kept); empty when none
  // came in time.
  QJsonObject waitFor(const QString& name, int timeoutMs = kWait) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      for (qsizetype i = 0; i < events_.size(); ++i) {
        if (events_[i].value(QStringLiteral("event")).toString() == QLatin1String("error"))
          qWarning("peer: %s",
                   qPrintable(events_.takeAt(i--).value(QStringLiteral("error")).toString()));
        else if (events_[i].value(QStringLiteral("event")).toString() == name)
          return events_.takeAt(i);
      }
      QTest::qWait(10);
    }
    return {};
  }
  // A synchronous call to the viewer: its response.
  QJsonObject call(const QByteArray& mtype, const QByteArray& params) {
    send("call " + mtype + ' ' + params);
    return waitFor(QStringLiteral("response")).value(QStringLiteral("response")).toObject();
  }
  // The events not taken yet.
  const QList<QJsonObject>& events() const { return events_; }

 private:
  QProcess process_;
  QByteArray out_;
  QList<QJsonObject> events_;
};

}  // namespace vv::test
