// File dialogs and message boxes behind one interface, so that tests answer
// them without a modal loop. The main window owns one provider for its life.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace vv {

enum class MessageIcon { none, warning, error };

// What a file dialog keeps between its uses: the folder it shows and the last
// file name. A command sets only what it needs; the rest stays as the last use
// left it.
struct DialogMemory {
  QString folder;
  QString fileName;
};

struct OpenFileOptions {
  bool multiple = false;  // several files may be chosen
  // Always: every chosen file must exist, no read-only check box.
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;

  // The open dialog. filter is a list of description|patterns pairs joined by
  // "|", patterns separated by ";" ("FITS files (*.fit*)|*.FIT*"); patterns
  // match regardless of case. Returns the chosen full paths in the dialog's
  // order, or an empty list when cancelled. On confirmation memory holds the
  // folder and the first chosen name.
  virtual QStringList openFiles(QWidget* owner, const QString& title, const QString& filter,
                                const OpenFileOptions& options, DialogMemory& memory) = 0;

  // The save dialog: the system's default title, no question before an
  // existing file is replaced. memory.fileName is preset to initialName (and
  // keeps it when cancelled). Returns the confirmed path, nullopt when cancelled.
  virtual std::optional<QString> saveFile(QWidget* owner, const QString& initialName,
                                          const QString& filter, DialogMemory& memory) = 0;

  // A modal message box owned by owner with an OK button. Line breaks inside
  // text are "\n\r" (line feed, carriage return); the text is plain, never
  // markup.
  virtual void message(QWidget* owner, const QString& caption, const QString& text,
                       MessageIcon icon) = 0;

  // A modal box asking for one line of text, preset to initial: the text
  // confirmed, nullopt when cancelled. Providers that cannot ask (no display)
  // answer nullopt.
  virtual std::optional<QString> askText(QWidget* owner, const QString& title, const QString& label,
                                         const QString& initial = {}) {
    (void)owner, (void)title, (void)label, (void)initial;
    return std::nullopt;
  }

  // One file: the first of openFiles with multiple off, or empty.
  QString openFile(QWidget* owner, const QString& title, const QString& filter,
                   DialogMemory& memory);
};

// The real dialogs: Qt's own (not the desktop's native ones), modal. Their
// file-type lists show the descriptions only, not the patterns behind them.
class QtDialogProvider : public DialogProvider {
 public:
  QStringList openFiles(QWidget* owner, const QString& title, const QString& filter,
                        const OpenFileOptions& options, DialogMemory& memory) override;
  std::optional<QString> saveFile(QWidget* owner, const QString& initialName, const QString& filter,
                                  DialogMemory& memory) override;
  void message(QWidget* owner, const QString& caption, const QString& text,
               MessageIcon icon) override;
  std::optional<QString> askText(QWidget* owner, const QString& title, const QString& label,
                                 const QString& initial = {}) override;
};

// "FITS files|*.FIT*|All|*" -> "FITS files (*.[fF][iI][tT]*);;All (*)": the
// Qt name-filter form, each pattern made case-insensitive.
QStringList qtNameFilters(const QString& filter);

}  // namespace vv
