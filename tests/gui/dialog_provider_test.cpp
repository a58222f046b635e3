// The real (Qt) file dialogs as the user sees them: the file-type list shows
// each filter's description alone, not the case-blind patterns behind it.
#include <functional>

#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "gui_test_support.h"

class DialogProviderTest : public QObject {
  Q_OBJECT

 private slots:
  void fileTypesShowTheDescriptionsOnly();
};

void DialogProviderTest::fileTypesShowTheDescriptionsOnly() {
  struct Case {
    const char* name;
    QString filter;
    QStringList shown;
  };
  const Case cases[] = {
      {"description with its own pattern text",
       "8, 16, 32 and -32 bit FITS files (*.fit*)|*.FIT*",
       {"8, 16, 32 and -32 bit FITS files (*.fit*)"}},
      {"two filters, two patterns", "Pictures|*.bmp;*.PNG|All|*", {"Pictures", "All"}},
  };
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  using Open = std::function<void(vv::QtDialogProvider&, const QString&, vv::DialogMemory&)>;
  const std::pair<const char*, Open> dialogs[] = {
      {"open", [](vv::QtDialogProvider& d, const QString& filter,
                  vv::DialogMemory& memory) { d.openFiles(nullptr, "Open", filter, {}, memory); }},
      {"save", [](vv::QtDialogProvider& d, const QString& filter,
                  vv::DialogMemory& memory) { d.saveFile(nullptr, "x.bmp", filter, memory); }},
  };
  for (const auto& [kind, open] : dialogs)
    for (const Case& c : cases) {
      QStringList shown;
      bool found = false;
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) {
          found = true;
          for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
        }
        dialog->reject();
      });
      vv::QtDialogProvider provider;
      vv::DialogMemory memory{dir.path(), {}};
      open(provider, c.filter, memory);
      const QString where = QString("%1 dialog, %2").arg(kind, c.name);
      QVERIFY2(found, qPrintable(where));
      QVERIFY2(shown == c.shown, qPrintable(where + ": " + shown.join(" | ")));
    }
}

VV_GUI_TEST_MAIN(DialogProviderTest)
#include "dialog_provider_test.moc"
