#pragma once

#include <chrono>

#include <QCoroTask>

class ApiClient;

// The probe the connectivity monitor runs: whether the server answers at all.
namespace reachability {

inline constexpr std::chrono::milliseconds defaultLimit{6000};

// A plain GET of base URL + "/api/versions" through the client's HTTP client,
// without the panel's headers or token. Any HTTP answer means reachable, known
// from its status line and headers alone: it ends there, reading no body. No
// answer within `limit` or any transport failure means not. Never throws; a 401
// here ends no session.
QCoro::Task<bool> probe(ApiClient &api, std::chrono::milliseconds limit = defaultLimit);

} // namespace reachability
