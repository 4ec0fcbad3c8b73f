/// @brief CPeerMessage: the base of every peer message record, with what its frame says.
#include "peerseek/CPeerMessage.h"

CPeerMessage::CPeerMessage(std::int32_t kind, std::int32_t mode) : m_nMode(mode), m_nKind(kind) {}

CPeerMessage::CPeerMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : m_nMode(mode), m_nSerial(serial), m_nKind(kind) {}

CPeerMessage::~CPeerMessage() = default;
