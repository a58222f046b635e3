#include "ui/eight_bit_commands.h"

#include <QFileInfo>
#include <QProgressDialog>

#include "fits/convert8.h"
#include "fits/file_name.h"
#include "fits/render.h"
#include "ui/dialog_provider.h"
#include "ui/path_bytes.h"
#include "ui/wait_cursor.h"
#include "viewer/result_file.h"
#include "viewer/shown_image.h"

namespace vv {

namespace {

constexpr const char* kBatchTitle = "Select multiple  files to convert to 8 bit FITS";
constexpr const char* kEightBitFilter = "8 bit FITS files (*.fit8)|*.FIT8";
constexpr const char* kUsingSettingsFilter =
    "16 and -32 bit FITS files (*.FIT;*.FITS)|*.FIT;*.FITS";
constexpr const char* kDataminFilter = "16 and -32 bit FITS files (*.fit*)|*.FIT*";

}  // namespace

void convertShowingRefusal(QWidget* owner, DialogProvider& dialogs, const std::string& source,
                           const std::string& target, bool adjust, FitsState& fits,
                           ViewerControls& controls) {
  const ConversionOutcome outcome = convertTo8BitFits(source, target, adjust, fits, controls);
  if (outcome.warns())
    dialogs.message(owner, pathText(outcome.caption), pathText(outcome.text), MessageIcon::warning);
}

void saveAsEightBit(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory,
                    ShownImage& shown, ViewerControls& controls, bool adjust) {
  const std::string source = shown.file;
  for (;;) {
    const std::optional<QString> chosen = dialogs.saveFile(
        owner, pathText(eightBitNameOf(source)), QString::fromLatin1(kEightBitFilter), memory);
    if (!chosen) return;
    const std::string target = pathBytes(*chosen);
    if (sameFile(target, source)) continue;
    convertShowingRefusal(owner, dialogs, source, target, adjust, shown.fits, controls);
    return;
  }
}

void runBatch(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory, const char* filter,
              const std::function<void(const std::string& file)>& step) {
  const QString title = QString::fromLatin1(kBatchTitle);
  const QStringList files = dialogs.openFiles(owner, title, QString::fromLatin1(filter),
                                              OpenFileOptions{.multiple = true}, memory);
  if (files.isEmpty()) return;
  const WaitCursor wait;
  const auto n = static_cast<int>(files.size());
  QProgressDialog progress(owner);
  progress.setWindowTitle(title);
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(500);
  progress.setRange(0, n);
  for (int i = 0; i < n; ++i) {
    progress.setLabelText(
        QStringLiteral("File %1 of %2\n%3").arg(i + 1).arg(n).arg(QFileInfo(files[i]).fileName()));
    progress.setValue(i);
    if (progress.wasCanceled()) return;
    step(pathBytes(files[i]));
  }
  progress.setValue(n);
}

void convertChosenToEightBit(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory,
                             bool usingSettings, bool adjust, FitsState& fits,
                             ImageDisplay& display, ViewerControls& controls) {
  adjust = adjust && usingSettings;
  runBatch(owner, dialogs, memory, usingSettings ? kUsingSettingsFilter : kDataminFilter,
           [&](const std::string& f) {
             if (adjust) {
               // The 8-bit conversion maps through the display range alone.
               ScaledControls standard(controls, DisplayScale{});
               AutoRangeFitsImage(f, fits, display, standard);
             }
             convertShowingRefusal(owner, dialogs, f, eightBitNameOf(f), adjust, fits, controls);
           });
}

}  // namespace vv
