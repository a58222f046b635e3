// The DDE client conversation with the planetarium and the server
// conversation offered to other programs.
#include "ui/main_window.h"

namespace vv {

struct DdeParts {};

void DdePartsDeleter::operator()(DdeParts* parts) const { delete parts; }

void Tmainwindow::setUpDdeClient() {}
void Tmainwindow::closeDdeClient() {}
void Tmainwindow::DdeClientItem1Change(const QString&) {}
void Tmainwindow::targetPokeData(const QString&) {}
void Tmainwindow::sendClickedPosition() {}
void Tmainwindow::DdeClientConv1Open() {}
void Tmainwindow::DdeClientConv1Close() {}
void Tmainwindow::outputOpen() {}
void Tmainwindow::outputClose() {}

}  // namespace vv
