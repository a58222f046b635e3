// The IVOA Simple Cone Search: a catalogue service's VOTable answer for a
// cone, from the cache or the network, checked and written to a file.
#pragma once

#include <string>
#include <string_view>

#include "getdss.h"
#include "survey_extract.h"
#include "survey_fetch.h"

namespace getdss {

// GETDSS_OK when body's first element (after a byte-order mark, blanks, the
// XML declaration, comments and a DOCTYPE) is VOTABLE, with or without a
// namespace prefix; else GETDSS_EMPTY_ANSWER or GETDSS_NOT_VOTABLE.
int checkVoTableBody(std::string_view body);

// checkVoTableBody of an answer fetched from url, with getdss.h's words in
// message and what the answer was and where in detail ("the answer is not a
// VOTable (text/html from NAME)").
int checkVoTableAnswerFrom(const FetchAnswer& answer, const std::string& url, std::string& message,
                           std::string& detail);

// ConeSearch after its arguments were checked: over the service's addresses
// in turn, as an image survey's.
int coneSearch(const std::string& service, double raDeg, double decDeg, double radiusDeg,
               const std::string& resultFile, const GetdssSurveyCall& call, OnlineWords& words);

}  // namespace getdss
