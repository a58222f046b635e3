#include "ui/dialog_provider.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace vv {

QString DialogProvider::openFile(QWidget* owner, const QString& title, const QString& filter,
                                 DialogMemory& memory) {
  const QStringList files = openFiles(owner, title, filter, OpenFileOptions{}, memory);
  return files.isEmpty() ? QString() : files.front();
}

namespace {

// Qt's name filters follow the file system's case rules; the patterns here
// are meant to match "x.fit" as well as "X.FIT".
QString caseInsensitivePattern(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    const QChar lower = c.toLower(), upper = c.toUpper();
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Qt shows "\n\r" as two breaks; the texts mean one.
QString displayText(QString text) {
  return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

}  // namespace

QStringList qtNameFilters(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split('|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
      patterns << caseInsensitivePattern(p.trimmed());
    result << parts[i] + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  return result;
}

QStringList QtDialogProvider::openFiles(QWidget* owner, const QString& title, const QString& filter,
                                        const OpenFileOptions& options, DialogMemory& memory) {
  QFileDialog dialog(owner, title, memory.folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(qtNameFilters(filter));
  if (!memory.fileName.isEmpty()) dialog.selectFile(memory.fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) {
    const QFileInfo first(files.front());
    memory.folder = first.absolutePath();
    memory.fileName = first.fileName();
  }
  return files;
}

std::optional<QString> QtDialogProvider::saveFile(QWidget* owner, const QString& initialName,
                                                  const QString& filter, DialogMemory& memory) {
  memory.fileName = initialName;
  QFileDialog dialog(owner, QString(), memory.folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(qtNameFilters(filter));
  dialog.selectFile(initialName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().front();
  const QFileInfo info(path);
  memory.folder = info.absolutePath();
  memory.fileName = path;
  return path;
}

void QtDialogProvider::message(QWidget* owner, const QString& caption, const QString& text,
                               MessageIcon icon) {
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  // Texts may hold file names and header values: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(displayText(text));
  box.setStandardButtons(QMessageBox::Ok);
  switch (icon) {
    case MessageIcon::none:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MessageIcon::warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::error:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  box.exec();
}

std::optional<QString> QtDialogProvider::askText(QWidget* owner, const QString& title,
                                                 const QString& label, const QString& initial) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner, title, label, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace vv
