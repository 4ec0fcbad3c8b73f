/// @brief The plug-in folder and the library of a wrapper.
#include "app/CPluginLibrary.h"

#include "platform/Process.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

CPluginLibrary::~CPluginLibrary() { Free(); }

bool CPluginLibrary::Load(const std::string& fileName) {
  Free();
  m_hModule = yv::Library::Open(PluginPath(fileName));
  return m_hModule != nullptr;
}

void CPluginLibrary::Free() {
  if (m_hModule == nullptr) return;
  yv::Library::Close(m_hModule);
  m_hModule = nullptr;
}

std::string CPluginLibrary::PluginFolder() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (const char* dir = std::getenv("YV_PLUGIN_DIR"); dir != nullptr && *dir != '\0') {
    fs::path path = fs::absolute(fs::path(dir), error);
    std::string text = (error ? fs::path(dir) : path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  }
  std::string program = yv::ProgramFolder();
  // The build tree has a lib/yolvane too (the converters' folder): the
  // install is told by the model library that it puts there.
  fs::path installed = (fs::path(program) / ".." / "lib" / "yolvane").lexically_normal();
  if (fs::exists(installed / "libYVCore.so", error)) return installed.string();
  return program;
}

std::string CPluginLibrary::PluginPath(const std::string& fileName) { return PluginFolder() + "/" + fileName; }
