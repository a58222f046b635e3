#include "ui/header_cards_window.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include "ui/dialog_provider.h"
#include "ui/path_bytes.h"

namespace vv {

HeaderCardsWindow::HeaderCardsWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("HeaderCards"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("HeaderCardsFilter"));
  filter_->setPlaceholderText(QStringLiteral("Search the cards"));
  filter_->setClearButtonEnabled(true);
  filter_->setToolTip(QStringLiteral("Shows only the cards that contain this text (any case)."));
  layout->addWidget(filter_);

  model_ = new QStringListModel(this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("HeaderCardsList"));
  list_->setModel(model_);
  list_->setUniformItemSizes(true);  // a damaged header may hold many thousand cards
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  list_->setFont(fixed);
  layout->addWidget(list_);

  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("HeaderCardsCount"));
  layout->addWidget(count_);

  // Room for 80 columns and a scroll bar; 30 cards high.
  const QFontMetrics metrics(fixed);
  resize(metrics.horizontalAdvance(QString(82, QLatin1Char('M'))) + 40, metrics.height() * 30 + 80);
  connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
}

void HeaderCardsWindow::showHeader(const std::string& path, HeaderCards header) {
  header_ = std::move(header);
  setWindowTitle(pathText(headerCardsCaption(path, header_)));
  applyFilter();
}

void HeaderCardsWindow::applyFilter() {
  const std::vector<std::size_t> shown =
      cardsMatching(header_.cards, filter_->text().toStdString());
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(shown.size()));
  for (const std::size_t i : shown) rows << QString::fromLatin1(header_.cards[i]);
  model_->setStringList(rows);
  count_->setText(QString::fromStdString(headerCardsCountText(shown.size(), header_)));
}

QStringList HeaderCardsWindow::shownCards() const { return model_->stringList(); }

void HeaderCardsWindow::showCardsOf(const std::string& path, QPointer<HeaderCardsWindow>& window,
                                    QWidget* owner, DialogProvider& dialogs) {
  HeaderCards header = readHeaderCards(path);
  if (!header.failure.empty()) {
    dialogs.message(owner, QStringLiteral("All header cards"),
                    pathText(path + "\n\r" + header.failure), MessageIcon::warning);
    return;
  }
  if (!window) window = new HeaderCardsWindow(owner);
  window->showHeader(path, std::move(header));
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace vv
