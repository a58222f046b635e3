// The recent files as a region of the main window: the "Recent &files"
// submenu of "&File" (just before "Save as &BMP"), the list kept in the INI
// file at the config path (viewer/recent_files.h), in memory only until then.
// An entry whose file is gone is taken off the list with a message; one that
// is there is handed to the window to open.
#pragma once

#include <memory>
#include <string>

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace vv {

class DialogProvider;
class RecentFiles;
struct MainWindowWidgets;

class RecentFilesMenu : public QObject {
  Q_OBJECT

 public:
  // The submenu goes into file before `before` and is entered in ui as
  // RecentFiles1; owner owns the message boxes. dialogs outlives the region.
  RecentFilesMenu(QWidget* owner, QMenu* file, QAction* before, DialogProvider& dialogs,
                  MainWindowWidgets& ui);
  ~RecentFilesMenu() override;

  // Keeps the list in the INI file at configPath from now on.
  void use(const std::string& configPath);
  // A file opened for display goes first in the list.
  void remember(const std::string& path);

 signals:
  // A recent entry chosen whose file is there: open it.
  void openAsked(const std::string& path);

 private:
  void chosen(const std::string& path);
  void showFiles();

  QWidget* owner_;
  DialogProvider& dialogs_;
  QMenu* menu_;
  std::unique_ptr<RecentFiles> recent_;
};

}  // namespace vv
