/// @brief The kinds of the requests to the central server and of its answers: the header's one-byte "fct" field.
#pragma once

#include <cstdint>

// Requests, sent by the plug-in.
constexpr std::uint8_t YVSRV_WAKE_UP = 2;
constexpr std::uint8_t YVSRV_STAT_QUERY = 5;
constexpr std::uint8_t YVSRV_ASLEEP = 12;
constexpr std::uint8_t YVSRV_UPDATE_MY_INFOS = 13;
constexpr std::uint8_t YVSRV_RESTORE_ME = 14;

// Answers, sent by the server on the request's pipe.
constexpr std::uint8_t YVSRV_REGISTERED = 1;
constexpr std::uint8_t YVSRV_STATS = 6;
constexpr std::uint8_t YVSRV_MY_INFOS = 15;
constexpr std::uint8_t YVSRV_ERROR = 254;
constexpr std::uint8_t YVSRV_OK = 255;

/// The type name that opens every request message (answers carry none).
constexpr const char* kServerRequestType = "CYVHeader";
/// The protocol version of the plug-in and of the server's answers.
constexpr const char* kProtocolVersion = "2.0.0.0";
