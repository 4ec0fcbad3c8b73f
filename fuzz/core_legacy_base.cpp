/// @brief Fuzz target: arbitrary bytes as a legacy binary base, read into a
/// base whose new queries get a peer slot (as the peer plug-in gives them).
#include "core/CYVBinaryReader.h"
#include "core/CYVLegacyBase.h"
#include "core/CYVQuery.h"
#include "core/CYVQueryPlugin.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "tests/core/PeerSlot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using yvtest::PeerSlot;

// Runs every handler on the sending thread.
class Inline : public yv::Dispatcher {
 public:
  bool IsDispatchThread() const override { return true; }
  void Dispatch(std::function<void()> task) override { task(); }
};

std::vector<std::unique_ptr<PeerSlot>> g_slots;

LRESULT MainWindow(UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_YV_QUERY_CREATED) {
    g_slots.push_back(std::make_unique<PeerSlot>());
    reinterpret_cast<CYVQuery*>(wParam)->m_pPluginPP = g_slots.back().get();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Inline dispatcher;
  static HWND window = yv::RegisterReceiver(dispatcher, MainWindow);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    CYVWorkSpace base;
    base.m_hWnd = window;
    try {
      int version = CYVLegacyBase::Load(base, "fuzz.yvs", bytes);
      if (version > 0) {
        if (base.m_pRoot == nullptr || base.m_trie.m_ppIndex != nullptr) __builtin_trap();
        for (CYVQuery* query : base.m_arQueries)
          if (query->m_nStatus != YVQUERY_STOPPED) __builtin_trap();
      } else if (!base.m_arItems.empty()) {
        __builtin_trap();
      }
    } catch (const CYVFileError&) {
      // Damaged: nothing of it may stay.
      if (!base.m_arItems.empty() || base.m_pRoot != nullptr || base.m_trie.m_ppIndex != nullptr) __builtin_trap();
    }
    base.m_hWnd = 0;
  }
  g_slots.clear();
  return 0;
}
