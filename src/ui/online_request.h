// One online call (a survey cut, a name) run off the GUI thread: the windows
// keep repainting while it runs, and after half a second a progress dialog
// shows the bytes received with a Cancel button (Escape cancels too).
#pragma once

#include <functional>

#include <QString>

#include "extract/extraction_library.h"
#include "viewer/object_catalogue.h"

class QWidget;

namespace vv {

class ExtractionLink;
class RequestQueue;

// How long a call runs before its progress dialog shows [ms].
inline constexpr int kOnlineProgressDelayMs = 500;

// Runs work on a worker thread and returns its result; the GUI thread runs
// its events meanwhile (user input only through the progress dialog, which
// is application-modal). work gets the progress function to hand to the
// library, which returns false once Cancel was pressed. The dialog's object
// name is "onlineProgress", its title title, its label "<what>: N bytes
// received" with a busy bar while the total is unknown, "<what>: 124 kB of
// 557 kB" (MB from 1 MB on) with a bar of the share received once it is
// announced, and "<what>: 12 of 16 tiles" with a bar of the tiles once a
// tiled survey counts them.
OnlineResult runOnline(QWidget* parent, const QString& title, const QString& what,
                       const std::function<OnlineResult(const SurveyProgress&)>& work);
// The same for work that also counts tiles.
OnlineResult runOnline(
    QWidget* parent, const QString& title, const QString& what,
    const std::function<OnlineResult(const SurveyProgress&, const TileProgress&)>& work);

// "124 kB" below 1 MB, "1.4 MB" from there on (1 kB = 1000 bytes).
QString byteSizeText(std::int64_t bytes);

// The online half of "Find object": a name looked up by link's name service
// through runOnline ("Looking up <name>"), marked as an online request of
// queue for its time; the caller drains the queue after its follow-up. On
// failure the message names the library's error and words.
OnlineResolver onlineObjectResolver(QWidget* parent, ExtractionLink& link, RequestQueue& queue);

}  // namespace vv
