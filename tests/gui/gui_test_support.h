// What the window tests share: a main() that runs offscreen, dialogs that
// answer without a modal loop, a stand-in for the extraction library, and
// small FITS files written byte by byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QTest>

#include "ui/dialog_provider.h"
#include "ui/extraction_link.h"

namespace vv::testing {

struct ShownMessage {
  QString caption, text;
  MessageIcon icon;
};

class FakeDialogs : public DialogProvider {
 public:
  QStringList openFiles(QWidget*, const QString&, const QString&, const OpenFileOptions&,
                        DialogMemory&) override {
    return openAnswer;
  }
  std::optional<QString> saveFile(QWidget*, const QString&, const QString&,
                                  DialogMemory&) override {
    return saveAnswer;
  }
  void message(QWidget*, const QString& caption, const QString& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
  }

  QStringList openAnswer;
  std::optional<QString> saveAnswer;
  std::vector<ShownMessage> messages;
};

// Records every request and answers with a fixed result; with a result of 0
// it copies sourceFile to the request's result file, as the library would
// write one.
class RecordingLink : public ExtractionLink {
 public:
  int imageExtract(const ExtractionRequest& request) override {
    requests.push_back(request);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorShapes.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    if (result == 0 && !sourceFile.empty()) {
      std::ifstream in(sourceFile, std::ios::binary);
      std::ofstream out(request.resultFile, std::ios::binary);
      out << in.rdbuf();
    }
    return result;
  }
  int result = 0;
  std::string sourceFile;
  std::vector<ExtractionRequest> requests;
  std::vector<Qt::CursorShape> cursorShapes;  // the pointer at each call
};

// A FITS file: the cards given (each padded to 80 columns), END, the header
// padded to 2880 bytes, then the data bytes padded to 2880.
inline void writeFits(const std::string& path, const std::vector<std::string>& cards,
                      const std::vector<std::uint8_t>& data) {
  std::string bytes;
  for (std::string card : cards) {
    card.resize(80, ' ');
    bytes += card;
  }
  std::string end = "END";
  end.resize(80, ' ');
  bytes += end;
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
  std::string block(data.begin(), data.end());
  block.resize((block.size() + 2879) / 2880 * 2880, '\0');
  bytes += block;
  std::ofstream(path, std::ios::binary) << bytes;
}

// "KEYWORD = value" with the value right-aligned in columns 11 to 30.
inline std::string card(const std::string& keyword, const std::string& value) {
  std::string c = keyword;
  c.resize(8, ' ');
  c += "= ";
  c += std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
  return c;
}

// An 8-bit image, rows as they lie in the file (the first is the bottom one).
inline void writeEightBitFits(const std::string& path, int width, int height,
                              const std::vector<std::uint8_t>& samples) {
  writeFits(path,
            {card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "2"),
             card("NAXIS1", std::to_string(width)), card("NAXIS2", std::to_string(height))},
            samples);
}

}  // namespace vv::testing

// main(): offscreen unless told otherwise, before the application exists.
#define VV_GUI_TEST_MAIN(TestClass)                                             \
  int main(int argc, char** argv) {                                             \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                         \
      qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
    QApplication application(argc, argv);                                       \
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VESKAVUE"));     \
    TestClass test;                                                             \
    return QTest::qExec(&test, argc, argv);                                     \
  }
