// A dialog provider for window tests: file and text dialogs answered from
// queues (an empty queue answers Cancel), messages recorded instead of shown,
// and the dialogs' memory kept as the real dialogs keep it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "ui/dialog_provider.h"

namespace vv::test {

class FakeDialogs : public DialogProvider {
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
    MessageIcon icon;
  };
  struct TextCall {
    QString title, label, initial;
  };

  std::deque<QStringList> openAnswers;             // empty list: Cancel
  std::deque<std::optional<QString>> saveAnswers;  // nullopt: Cancel
  std::vector<OpenCall> opens;
  std::vector<SaveCall> saves;
  std::vector<Message> messages;
  // The first box's text, or nothing: for a check's failure text, which is
  // made also when the check holds.
  QString firstText() const { return messages.empty() ? QString() : messages[0].text; }
  std::deque<std::optional<QString>> textAnswers;  // nullopt: Cancel
  std::vector<TextCall> asks;
  std::function<void(const Message&)> onMessage;  // runs while the box would be up

  QStringList openFiles(QWidget*, const QString& title, const QString& filter,
                        const OpenFileOptions& options, DialogMemory& memory) override {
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
                                  DialogMemory& memory) override {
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

  void message(QWidget*, const QString& caption, const QString& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
    if (onMessage) onMessage(messages.back());
  }

  std::optional<QString> askText(QWidget*, const QString& title, const QString& label,
                                 const QString& initial) override {
    asks.push_back({title, label, initial});
    if (textAnswers.empty()) return std::nullopt;
    const bool confirmed = textAnswers.front().has_value();
    const QString text = confirmed ? *textAnswers.front() : QString();
    textAnswers.pop_front();
    if (!confirmed) return std::nullopt;
    return text;
  }

  // The texts of the messages shown, in order.
  QStringList texts() const {
    QStringList t;
    for (const Message& m : messages) t << m.text;
    return t;
  }

  void forget() {
    opens.clear();
    saves.clear();
    messages.clear();
    asks.clear();
  }
};

}  // namespace vv::test
