/// @brief The entry points that every fake search plug-in exports, fSendQuery
/// and the five parameter functions, logging their calls.
#pragma once

#include "tests/app/fakes/FakeLog.h"

#include "core/CYVQuery.h"

#include <string>

/// Defines fNewParams, fSetParams, fGetParams, fGetParamsString, fDelParams
/// and fSendQuery for the library named NAME (a string literal).
#define YVFAKE_PARAM_ENTRIES(NAME)                                                              \
  extern "C" bool fNewParams(CYVQuery* query) {                                                \
    yvfake::Log(NAME, "fNewParams(" + yvfake::Item(query) + ")");  \
    return true;                                                                                \
  }                                                                                             \
  extern "C" bool fSetParams(CYVQuery* query) {                                                \
    yvfake::Log(NAME, "fSetParams(" + yvfake::Item(query) + ")");  \
    return true;                                                                                \
  }                                                                                             \
  extern "C" bool fGetParams(CYVQuery* query) {                                                \
    yvfake::Log(NAME, "fGetParams(" + yvfake::Item(query) + ")");  \
    return true;                                                                                \
  }                                                                                             \
  extern "C" bool fGetParamsString(CYVQuery* query, std::string* text) {                       \
    yvfake::Log(NAME, "fGetParamsString(" + yvfake::Item(query) +  \
                          (text != nullptr ? ", text)" : ", null)"));                           \
    return true;                                                                                \
  }                                                                                             \
  extern "C" bool fDelParams(CYVQuery* query) {                                                \
    yvfake::Log(NAME, "fDelParams(" + yvfake::Item(query) + ")");  \
    return true;                                                                                \
  }                                                                                             \
  /* The five statistics, summed: a test sees whether they were cleared. */                    \
  extern "C" bool fSendQuery(CYVQuery* query) {                                                \
    yvfake::Log(NAME, "fSendQuery(" + yvfake::Item(query) +                                    \
                          (query != nullptr ? ", " + std::to_string(query->m_nDocsRead + query->m_nDocsKnown + \
                                                                    query->m_nDocsIrrelevant +                 \
                                                                    query->m_nDocsInserted +                   \
                                                                    query->m_nDocsNotFound)                    \
                                            : std::string()) +                                 \
                          ")");                                                                 \
    return true;                                                                                \
  }

/// The load and unload lines, written by the library's constructor and
/// destructor functions.
#define YVFAKE_LOAD_LINES(NAME)                                                             \
  __attribute__((constructor)) static void YvFakeLoaded() { yvfake::Log(NAME, "load"); }   \
  __attribute__((destructor)) static void YvFakeUnloaded() { yvfake::Log(NAME, "unload"); }
