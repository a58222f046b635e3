// "All header cards...": a window beside the header box that lists every card
// of the shown file's header, with a filter box over the list. One per main
// window, not modal; a new header replaces the one it shows.
#pragma once

#include <string>

#include <QDialog>
#include <QPointer>

#include "viewer/header_cards.h"

class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;

namespace vv {

class DialogProvider;

class HeaderCardsWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HeaderCardsWindow(QWidget* owner);

  // "All header cards...": the cards of path in window (made first, owned by
  // owner, when there is none), raised; a header that cannot be read is told
  // in a warning box instead.
  static void showCardsOf(const std::string& path, QPointer<HeaderCardsWindow>& window,
                          QWidget* owner, DialogProvider& dialogs);

  // Shows header, read from path, with the filter as it stands.
  void showHeader(const std::string& path, HeaderCards header);

  QLineEdit* filter() const { return filter_; }
  QListView* list() const { return list_; }
  QLabel* count() const { return count_; }
  // The cards the list shows, in order.
  QStringList shownCards() const;

 private:
  void applyFilter();

  HeaderCards header_;
  QLineEdit* filter_ = nullptr;
  QListView* list_ = nullptr;
  QLabel* count_ = nullptr;
  QStringListModel* model_ = nullptr;
};

}  // namespace vv
