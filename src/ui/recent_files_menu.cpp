#include "ui/recent_files_menu.h"

#include <QAction>
#include <QMenu>

#include "ui/dialog_provider.h"
#include "ui/error_guard.h"
#include "ui/main_window_widgets.h"
#include "ui/path_bytes.h"
#include "viewer/recent_files.h"

namespace vv {

RecentFilesMenu::RecentFilesMenu(QWidget* owner, QMenu* file, QAction* before,
                                 DialogProvider& dialogs, MainWindowWidgets& ui)
    : QObject(owner),
      owner_(owner),
      dialogs_(dialogs),
      menu_(new QMenu(QStringLiteral("Recent &files"), file)),
      recent_(std::make_unique<RecentFiles>()) {
  menu_->setObjectName(QStringLiteral("RecentFiles1"));
  menu_->menuAction()->setObjectName(QStringLiteral("RecentFiles1"));
  file->insertMenu(before, menu_);
  for (std::size_t i = 0; i < kRecentFilesLimit; ++i) {
    QAction* item = menu_->addAction(QString());
    item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    connect(item, &QAction::triggered, this,
            [this, item] { chosen(item->data().toByteArray().toStdString()); });
  }
  ui.RecentFiles1 = menu_;
  showFiles();
}

RecentFilesMenu::~RecentFilesMenu() = default;

void RecentFilesMenu::use(const std::string& configPath) {
  std::string error;
  recent_ = std::make_unique<RecentFiles>(configPath, &error);
  if (!error.empty()) qWarning("%s", error.c_str());
  showFiles();
}

void RecentFilesMenu::remember(const std::string& path) {
  tellUnkept(owner_, dialogs_, "the recent files", recent_->add(path));
  showFiles();
}

void RecentFilesMenu::chosen(const std::string& path) {
  if (recentFileExists(path)) {
    emit openAsked(path);
    return;
  }
  tellUnkept(owner_, dialogs_, "the recent files", recent_->remove(path));
  showFiles();
  dialogs_.message(owner_, QString::fromLatin1(kRecentFilesCaption),
                   pathText(missingRecentFileText(path)), MessageIcon::warning);
}

// The items stay and change their texts: an item may be the one whose
// trigger is being handled.
void RecentFilesMenu::showFiles() {
  const std::vector<std::string>& files = recent_->files();
  const QList<QAction*> items = menu_->actions();
  for (qsizetype i = 0; i < items.size(); ++i) {
    const bool used = static_cast<std::size_t>(i) < files.size();
    const std::string path = used ? files[static_cast<std::size_t>(i)] : std::string();
    items[i]->setText(used ? pathText(recentFileCaption(static_cast<std::size_t>(i), path))
                           : QString());
    items[i]->setData(QByteArray::fromStdString(path));
    items[i]->setVisible(used);
  }
  menu_->menuAction()->setEnabled(!files.empty());
}

}  // namespace vv
