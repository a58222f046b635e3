// How a DDE conversation is carried on the D-Bus session bus.
//
// A DDE service S and topic T become the well-known bus name "dde." +
// lowercase(S) and the object path "/" + lowercase(T); the conversation is the
// interface "dde.Conversation" on that object:
//
//   Connect()                  open a conversation for the caller
//   Disconnect()               close it (also done when the caller leaves the bus)
//   Request(s item) -> s       the item's text as served (see ddeServedText)
//   Poke(s item, s data)       replace the item's lines; answered after the
//                              server's poke handler has finished, or
//                              positively after kDdePokeAnswerDeadlineMs
//   signal Changed(s item)     warm advise: the item changed, no data sent
//
// Errors: an item the server does not hold gives kDdeErrorUnknownItem; a
// poked text over kDdeMaxTextLength gives kDdeErrorTextTooLong.
// Item names are case-sensitive; service and topic names are not.
#pragma once

#include <QString>
#include <QStringList>

namespace vv {

inline constexpr char kDdeInterface[] = "dde.Conversation";
inline constexpr char kDdeErrorUnknownItem[] = "dde.Error.UnknownItem";
inline constexpr char kDdeErrorHandlerFailed[] = "dde.Error.HandlerFailed";
// A poked text longer than kDdeMaxTextLength characters (UTF-16 units) is
// refused with this error and changes nothing. Real item texts are a line of
// a few dozen characters; 1 MiB leaves ample room and keeps a hostile poke
// from growing the process by its line count.
inline constexpr char kDdeErrorTextTooLong[] = "dde.Error.TextTooLong";
inline constexpr int kDdeMaxTextLength = 1024 * 1024;
// The longest a Poke waits for its handler before it is answered positively
// (the poke taken, its work still to come): below D-Bus's default call
// timeout of 25 s, so that a caller waiting the default never sees its call
// time out while, say, an online request of a minute runs.
inline constexpr int kDdePokeAnswerDeadlineMs = 20000;

// "dde.veska" for "Veska". The service must be a valid bus-name element
// (letters, digits, "_" or "-", not starting with a digit).
QString ddeBusName(const QString& service);

// "/output" for "Output". The topic must be a valid object-path element
// (letters, digits, "_").
QString ddeObjectPath(const QString& topic);

// An item's text split into lines at CR LF or LF. A final line break ends the
// last line and starts no empty one; an empty text has no lines. A CR not
// followed by LF and every other control character stay inside the line.
QStringList ddeSplitLines(const QString& text);

// What a Request answers: every line followed by CR LF ("" for no lines).
QString ddeServedText(const QStringList& lines);

}  // namespace vv
