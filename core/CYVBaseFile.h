/// @brief CYVBaseFile: the bytes of a base file on disk: read whole into
/// memory, gzip streams inflated and deflated in the process, and files
/// replaced atomically.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

/// What the base's save and load do with files, apart from the XML. Base
/// files are gzip streams (a plain file is read as well); a file is never
/// changed while it is read, and a file is only ever replaced whole.
class CYVBaseFile {
 public:
  /// Largest file, compressed or not, that a load takes: the XML reader
  /// needs several times the text's size in memory, so a larger base could
  /// not be loaded anyway, and a damaged stream cannot make us allocate more.
  static constexpr std::size_t kMaxBytes = std::size_t{2} << 30;

  enum class EReadResult {
    kRead,     ///< the bytes are in out
    kMissing,  ///< no file (or no folder) of that name
    kFailed,   ///< there is something of that name, but it cannot be read whole
  };

  /// Reads the whole file into out, as it is.
  static EReadResult ReadAll(const std::string& path, std::string& out);

  /// True when the bytes begin like a gzip stream (1f 8b).
  static bool IsGzip(std::string_view bytes);
  /// Inflates a gzip stream (several members one after the other, as gzip
  /// reads them; bytes after the last member are ignored) into out. False,
  /// out empty, for a damaged or truncated stream or one that inflates
  /// beyond kMaxBytes.
  static bool Inflate(std::string_view bytes, std::string& out);
  /// Deflates bytes into one gzip member the way the gzip program writes it
  /// with its default settings: level 6, the file name and the time stored.
  static bool Deflate(std::string_view bytes, const std::string& name, std::time_t time, std::string& out);

  /// Replaces the file at path with bytes, compressed as a gzip member
  /// (holding the path's file name and the current time) when bCompress is
  /// set: they are written to a new file in the same folder, every write
  /// checked, synced and closed, then renamed over path, so that the file
  /// at path is at every moment either the old one or the whole new one. A
  /// path that names a symbolic link replaces the file it points to. A new
  /// file gets the permissions of the one it replaces. False on any
  /// failure, with the temporary file removed and path untouched.
  static bool WriteAtomically(const std::string& path, std::string_view bytes, bool bCompress);

  /// The file name part of a path (after its last "/").
  static std::string FileName(const std::string& path);
};
