/// @brief The restore of the user record from the central server, in the caller's thread.
#pragma once

#include <cstdint>

class CInfosClient;

namespace yv {
class RequestEvent;
}  // namespace yv

/// How long the restore waits for its pipe to open, and then for the answer
/// once the request is sent. The answer's wait is bounded too: a server
/// that accepts and stays silent (its pipe answering pings) must not freeze
/// the program.
constexpr std::uint32_t kRestoreOpenWaitMs = 5000;
constexpr std::uint32_t kRestoreAnswerWaitMs = 5000;

/// Asks the server at the record's address for the record of its login and
/// password, on a plain pipe of its own, and waits for the answer: true
/// when the server gave the record (its uid and 13 texts are written, the
/// status is 1 and the record is marked restored). False when the server
/// cannot be reached, stays silent, answers anything else or refuses
/// (uid 0): the status is 0 when it answered, and the record's texts and
/// restored flag stay. The event, when one is given, is set before the
/// call returns, whatever the result; no reference to it is kept.
bool restoreMe(CInfosClient* record, yv::RequestEvent* event);
