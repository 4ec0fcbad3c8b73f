/// @brief CYVBaseFile: the bytes of a base file on disk: read whole into
/// memory, gzip streams inflated and deflated in the process, and files
/// replaced atomically.
#pragma once

#include "core/CYVTextWriter.h"

#include <cstddef>
#include <memory>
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

  /// Removes the temporary files that writes of path left beside it when
  /// their process was killed midway: those named after path by a process
  /// that no longer runs. A write under way (this process's, or a living
  /// one's) keeps its file.
  static void RemoveLeftOvers(const std::string& path);
};

/// A base file being written: the text goes in through the text writer (CR
/// LF line ends), is compressed as one gzip member (the file name of the
/// path and the current time in its header) while more text comes, and goes
/// to a new file in the folder of path. The text is cut into pieces that are
/// compressed on every core at once, each with the text before it as its
/// dictionary and ended byte-aligned, so that the pieces one after the other
/// are one deflate stream, with its check summed from theirs. Commit
/// syncs it and renames it over path, so that the file at path is at every
/// moment either the old one or the whole new one; a writer destroyed
/// without a successful Commit removes its file and leaves path alone. The
/// writer never waits for the compressor: the text may be written under a
/// lock that others wait for, and the compression, the longer part, goes
/// on after it is released.
class CYVBaseFileWriter : public CYVTextWriter {
 public:
  explicit CYVBaseFileWriter(const std::string& path);
  ~CYVBaseFileWriter() override;

  /// False when the new file could not be created (then every write fails).
  bool IsOpen() const;
  /// Ends the stream, waits for the compressor, syncs, closes and renames.
  /// False on any failure on the way, path then untouched.
  bool Commit();

 protected:
  bool WriteBytes(const char* data, std::size_t size) override;
  bool WriteBlock(std::string&& bytes) override;

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
};
