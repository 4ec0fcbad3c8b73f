/// @brief CYVBaseFile: whole-file reads, gzip in the process, atomic replacement.
#include "core/CYVBaseFile.h"

#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <vector>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// zlib's unit of work: its counts are 32-bit.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// Output buffer of the compressor before each write to the file.
constexpr std::size_t kOutBuffer = std::size_t{256} << 10;
// The largest ratio deflate reaches: a bound for the size an inflated
// stream may announce in its trailer.
constexpr std::size_t kMaxRatio = 1032;
// gzip's operating system code for Unix, which it writes on Linux.
constexpr int kOsUnix = 3;

using Sink = std::function<bool(const char* data, std::size_t size)>;

bool WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One gzip member, deflated piece by piece into a sink, as the gzip program
// writes it with its default settings: level 6, the file name and the time.
class CDeflater {
 public:
  CDeflater(const std::string& name, std::time_t time, Sink sink) : m_name(name), m_sink(std::move(sink)) {
    if (deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    m_bInit = true;
    m_header.name = reinterpret_cast<Bytef*>(m_name.data());  // zlib keeps the pointer until the header is out
    m_header.time = static_cast<uLong>(time);
    m_header.os = kOsUnix;
    m_bOk = deflateSetHeader(&m_z, &m_header) == Z_OK;
  }
  ~CDeflater() {
    if (m_bInit) deflateEnd(&m_z);
  }
  CDeflater(const CDeflater&) = delete;
  CDeflater& operator=(const CDeflater&) = delete;

  /// Compresses the bytes; with last, ends the member. False once anything failed.
  bool Feed(std::string_view bytes, bool last) {
    std::size_t pos = 0;
    int status = Z_OK;
    for (;;) {
      if (!m_bOk) return false;
      if (m_z.avail_in == 0 && pos < bytes.size()) {
        std::size_t take = std::min(kChunk, bytes.size() - pos);
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + pos));
        m_z.avail_in = static_cast<uInt>(take);
        pos += take;
      }
      bool finish = last && pos == bytes.size();
      m_out.resize(kOutBuffer);
      m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
      m_z.avail_out = static_cast<uInt>(m_out.size());
      status = deflate(&m_z, finish ? Z_FINISH : Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) m_bOk = false;
      std::size_t produced = m_out.size() - m_z.avail_out;
      if (m_bOk && produced > 0 && !m_sink(m_out.data(), produced)) m_bOk = false;
      if (status == Z_STREAM_END) return m_bOk;
      // Without finishing, everything taken and the output not full: more input is needed.
      if (!finish && m_z.avail_in == 0 && pos == bytes.size() && m_z.avail_out != 0) return m_bOk;
    }
  }

 private:
  z_stream m_z{};
  gz_header m_header{};
  std::string m_name;
  Sink m_sink;
  std::string m_out;
  bool m_bInit = false;
  bool m_bOk = false;
};

// The folder part of a path (before its last "/"); "." when it has none.
std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file name in the folder that nothing else uses: hidden, and named after
// the file it stands in for, so that a left-over one tells where it came from.
std::string TemporaryName(const std::string& folder, const std::string& name, int attempt) {
  static std::atomic<unsigned> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return folder + "/." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string((now ^ attempt) & 0xFFFFFF) + ".tmp";
}

// The process that wrote a temporary file of the base named name, or 0
// when the file name is not one of TemporaryName's for it.
pid_t WriterOf(const std::string& file, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
      file.compare(file.size() - 4, 4, ".tmp") != 0)
    return 0;
  const std::string rest = file.substr(prefix.size(), file.size() - prefix.size() - 4);
  // pid-counter-stamp, each part decimal digits.
  std::size_t dash1 = rest.find('-');
  std::size_t dash2 = dash1 == std::string::npos ? dash1 : rest.find('-', dash1 + 1);
  if (dash1 == 0 || dash2 == std::string::npos || dash2 == dash1 + 1 || dash2 + 1 == rest.size() ||
      rest.find('-', dash2 + 1) != std::string::npos)
    return 0;
  if (rest.find_first_not_of("0123456789-") != std::string::npos || dash1 > 9) return 0;
  return static_cast<pid_t>(std::stol(rest.substr(0, dash1)));
}

// A new file that becomes another one only when it is committed.
class CTemporaryFile {
 public:
  explicit CTemporaryFile(const std::string& target) : m_target(target) {
    std::string folder = Folder(target);
    std::string name = CYVBaseFile::FileName(target);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
      m_path = TemporaryName(folder, name, attempt);
      m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) return;
    // The file it replaces keeps its permissions; a new one gets the
    // process's usual ones (0666 less the umask), as any file it creates.
    struct stat old{};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(m_fd, old.st_mode & 07777);
  }
  ~CTemporaryFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_bCommitted && !m_path.empty()) ::unlink(m_path.c_str());
  }
  CTemporaryFile(const CTemporaryFile&) = delete;
  CTemporaryFile& operator=(const CTemporaryFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  bool Write(const char* data, std::size_t size) { return WriteAllTo(m_fd, data, size); }

  bool Commit() {
    bool ok = ::fsync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok || ::rename(m_path.c_str(), m_target.c_str()) != 0) return false;
    m_bCommitted = true;
    // The rename itself reaches the disk with the folder.
    int folder = ::open(Folder(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  }

 private:
  std::string m_target;
  std::string m_path;
  int m_fd = -1;
  bool m_bCommitted = false;
};

// Where a write to path lands: the file a symbolic link points to, so that
// the link stays a link.
std::string WriteTarget(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string target = real;
    std::free(real);
    return target;
  }
  // A link to a file that does not exist yet: the name it points to.
  std::string link(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
  link.resize(static_cast<std::size_t>(n));
  return link.front() == '/' ? link : Folder(path) + "/" + link;
}

}  // namespace

void CYVBaseFile::RemoveLeftOvers(const std::string& path) {
  const std::string target = WriteTarget(path);
  const std::string folder = Folder(target);
  const std::string name = FileName(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = WriterOf(entry->d_name, name);
    if (writer <= 0 || writer == ::getpid()) continue;
    // A process that runs, or that may run but is not ours to ask, may be
    // writing it still.
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    ::unlink((folder + "/" + entry->d_name).c_str());
  }
  ::closedir(dir);
}

namespace {

}  // namespace

std::string CYVBaseFile::FileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

CYVBaseFile::EReadResult CYVBaseFile::ReadAll(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? EReadResult::kMissing : EReadResult::kFailed;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxBytes;
  if (ok) {
    // The size is a hint: the file is read until its end, whatever it holds by then.
    std::size_t used = 0;
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
      if (used == out.size()) {
        if (out.size() > kMaxBytes) {
          ok = false;
          break;
        }
        out.resize(out.size() * 2);
      }
      ssize_t n = ::read(fd, out.data() + used, out.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    ok = ok && used <= kMaxBytes;
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok ? EReadResult::kRead : EReadResult::kFailed;
}

bool CYVBaseFile::IsGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

bool CYVBaseFile::Inflate(std::string_view bytes, std::string& out) {
  out.clear();
  if (!IsGzip(bytes)) return false;
  // The trailer holds the size modulo 2^32: a good first guess for one member.
  std::size_t guess = bytes.size() * 4;
  if (bytes.size() >= 18) {
    const auto* t = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
    std::size_t announced = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<std::size_t>(t[3]) << 24);
    if (announced > 0 && announced / kMaxRatio <= bytes.size()) guess = announced + 1;
  }
  guess = std::min(std::max<std::size_t>(guess, 4096), kMaxBytes + 1);

  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  out.resize(guess);
  std::size_t used = 0, pos = 0;
  bool ok = true, ended = false;
  while (ok) {
    if (z.avail_in == 0 && pos < bytes.size()) {
      std::size_t take = std::min(kChunk, bytes.size() - pos);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + pos));
      z.avail_in = static_cast<uInt>(take);
      pos += take;
    }
    if (used == out.size()) {
      if (out.size() > kMaxBytes) {
        ok = false;
        break;
      }
      out.resize(std::min(out.size() * 2, kMaxBytes + 1));
    }
    std::size_t room = std::min(kChunk, out.size() - used);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(room);
    int status = inflate(&z, Z_NO_FLUSH);
    used += room - z.avail_out;
    if (status == Z_STREAM_END) {
      // Another member may follow; anything else after the stream is ignored.
      std::string_view rest = bytes.substr(pos - z.avail_in);
      if (!IsGzip(rest)) {
        ended = true;
        break;
      }
      ok = inflateReset(&z) == Z_OK;
      continue;
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0 && pos == bytes.size()) ok = false;  // cut short
    else if (status != Z_OK && status != Z_BUF_ERROR) ok = false;
  }
  inflateEnd(&z);
  ok = ok && ended && used <= kMaxBytes;
  if (!ok) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  out.resize(used);
  return true;
}

bool CYVBaseFile::Deflate(std::string_view bytes, const std::string& name, std::time_t time, std::string& out) {
  out.clear();
  CDeflater deflater(name, time, [&out](const char* data, std::size_t size) {
    out.append(data, size);
    return true;
  });
  return deflater.Feed(bytes, true);
}

bool CYVBaseFile::WriteAtomically(const std::string& path, std::string_view bytes, bool bCompress) {
  std::string target = WriteTarget(path);
  CTemporaryFile file(target);
  if (!file.IsOpen()) return false;
  bool written;
  if (bCompress) {
    CDeflater deflater(FileName(target), std::time(nullptr),
                       [&file](const char* data, std::size_t size) { return file.Write(data, size); });
    written = deflater.Feed(bytes, true);
  } else {
    written = file.Write(bytes.data(), bytes.size());
  }
  return written && file.Commit();
}

// The writer --------------------------------------------------------------------------

namespace {

// deflate's window: each piece is compressed with the text before it as its
// dictionary, so that cutting the text costs next to nothing in size.
constexpr std::size_t kWindow = std::size_t{32} << 10;

// One piece of the text and, once compressed, its deflate blocks: the last
// piece ends the stream, the others end byte-aligned (a sync flush), so that
// the pieces' outputs one after the other are one deflate stream.
struct CPiece {
  std::string text;
  std::string dictionary;
  std::size_t size = 0;
  bool last = false;
  std::string out;
  uLong crc = 0;
  bool done = false;
  bool ok = false;
};

bool CompressPiece(CPiece& piece) {
  z_stream z{};
  // Raw deflate at gzip's default level: the member's header and trailer
  // are written around the pieces.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool ok = piece.dictionary.empty() ||
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(piece.dictionary.data()),
                                 static_cast<uInt>(piece.dictionary.size())) == Z_OK;
  // Room for the whole output in one call, and for the flush's marker.
  piece.out.resize(deflateBound(&z, static_cast<uLong>(piece.text.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(piece.text.data());
  z.avail_in = static_cast<uInt>(piece.text.size());
  std::size_t used = 0;
  while (ok) {
    if (used == piece.out.size()) piece.out.resize(piece.out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(piece.out.data() + used);
    z.avail_out = static_cast<uInt>(piece.out.size() - used);
    int status = deflate(&z, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
    used = piece.out.size() - z.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) ok = false;
    // A flush is complete once it left room in the output.
    else if (!piece.last && z.avail_in == 0 && z.avail_out != 0) break;
  }
  deflateEnd(&z);
  piece.out.resize(used);
  piece.crc = crc32(0L, reinterpret_cast<const Bytef*>(piece.text.data()), static_cast<uInt>(piece.text.size()));
  std::string().swap(piece.dictionary);
  return ok;
}

// The header of a gzip member as the gzip program writes it by default:
// deflate, the file name, the time, no extra flags, Unix.
std::string GzipHeader(const std::string& name, std::time_t time) {
  std::string header("\x1F\x8B\x08\x08", 4);
  const auto stamp = static_cast<std::uint32_t>(time);
  for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<char>((stamp >> shift) & 0xFF));
  header.push_back('\0');
  header.push_back(static_cast<char>(kOsUnix));
  // The name ends at its first NUL, which a file name cannot hold anyway.
  header.append(name.c_str());
  header.push_back('\0');
  return header;
}

}  // namespace

struct CYVBaseFileWriter::CImpl {
  // Text is handed to the compressors in pieces of this size.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  explicit CImpl(const std::string& path) : file(WriteTarget(path)) {
    if (!file.IsOpen()) return;
    const std::string target = WriteTarget(path);
    header = GzipHeader(CYVBaseFile::FileName(target), std::time(nullptr));
    piece.reserve(kPiece);
    maxCompressors = std::max(1u, std::thread::hardware_concurrency());
    try {
      writer = std::thread([this] { WriteOut(); });
    } catch (const std::system_error&) {
      // No thread at all: the pieces are compressed and written as they are handed over.
    }
  }

  // Abandoned (no Commit): the threads stop at their next piece, and the
  // file goes with CTemporaryFile.
  ~CImpl() {
    {
      std::lock_guard lock(mutex);
      failed = true;
      ended = true;
    }
    ready.notify_all();
    done.notify_all();
    Join();
  }

  void Join() {
    for (std::thread& compressor : compressors) compressor.join();
    compressors.clear();
    if (writer.joinable()) writer.join();
  }

  // A compressor's loop: the next piece nobody has taken, until the last.
  void Compress() {
    std::unique_lock lock(mutex);
    for (;;) {
      ready.wait(lock, [this] { return next < base + pieces.size() || ended || failed; });
      if (failed) return;
      if (next == base + pieces.size()) {
        if (ended) return;
        continue;
      }
      CPiece& mine = *pieces[next - base];
      ++next;
      ++busy;
      lock.unlock();
      const bool ok = CompressPiece(mine);
      std::string().swap(mine.text);
      lock.lock();
      --busy;
      mine.ok = ok;
      mine.done = true;
      if (!ok) failed = true;
      done.notify_all();
      ready.notify_all();
    }
  }

  // The writer's loop: each compressed piece in the order of the text, then
  // the member's trailer.
  void WriteOut() {
    bool ok = file.Write(header.data(), header.size());
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint32_t length = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      if (!ok) {
        failed = true;
        ready.notify_all();
        done.notify_all();
        return;
      }
      done.wait(lock, [this] { return failed || (!pieces.empty() && pieces.front()->done); });
      if (failed) return;
      std::unique_ptr<CPiece> first = std::move(pieces.front());
      pieces.pop_front();
      ++base;
      lock.unlock();
      ok = file.Write(first->out.data(), first->out.size());
      crc = crc32_combine(crc, first->crc, static_cast<z_off_t>(first->size));
      length += static_cast<std::uint32_t>(first->size);
      const bool last = first->last;
      first.reset();
      if (ok && last) {
        std::string trailer;
        for (std::uint32_t value : {static_cast<std::uint32_t>(crc), length})
          for (int shift = 0; shift < 32; shift += 8) trailer.push_back(static_cast<char>((value >> shift) & 0xFF));
        ok = file.Write(trailer.data(), trailer.size());
        lock.lock();
        if (!ok) failed = true;
        written = ok;
        done.notify_all();
        return;
      }
      lock.lock();
    }
  }

  // Queues the piece gathered so far (the last one even when empty).
  bool HandOver(bool last) {
    auto handed = std::make_unique<CPiece>();
    handed->text = std::move(piece);
    handed->size = handed->text.size();
    handed->last = last;
    // The text before it, as its dictionary.
    handed->dictionary = tail;
    if (handed->size >= kWindow) {
      tail.assign(handed->text, handed->size - kWindow, kWindow);
    } else {
      tail.append(handed->text);
      if (tail.size() > kWindow) tail.erase(0, tail.size() - kWindow);
    }
    piece = std::string();
    if (!last) piece.reserve(kPiece);
    if (!writer.joinable()) return Inline(*handed);
    std::lock_guard lock(mutex);
    if (failed) return false;
    pieces.push_back(std::move(handed));
    ended = ended || last;
    // Another compressor while none is free and the machine has cores for it.
    if (busy + (base + pieces.size() - next) > compressors.size() && compressors.size() < maxCompressors) {
      try {
        compressors.emplace_back([this] { Compress(); });
      } catch (const std::system_error&) {
        if (compressors.empty()) {
          failed = true;  // nothing would ever compress the pieces
          done.notify_all();
          return false;
        }
      }
    }
    ready.notify_all();
    return true;
  }

  // Without threads: the piece compressed and written now.
  bool Inline(CPiece& handed) {
    if (failed) return false;
    if (!headerOut) {
      headerOut = true;
      if (!file.Write(header.data(), header.size())) return !(failed = true);
    }
    if (!CompressPiece(handed) || !file.Write(handed.out.data(), handed.out.size())) return !(failed = true);
    inlineCrc = crc32_combine(inlineCrc, handed.crc, static_cast<z_off_t>(handed.size));
    inlineLength += static_cast<std::uint32_t>(handed.size);
    if (!handed.last) return true;
    std::string trailer;
    for (std::uint32_t value : {static_cast<std::uint32_t>(inlineCrc), inlineLength})
      for (int shift = 0; shift < 32; shift += 8) trailer.push_back(static_cast<char>((value >> shift) & 0xFF));
    written = file.Write(trailer.data(), trailer.size());
    return written;
  }

  // Waits until the last piece is out; true when all of it went out.
  bool Stop() {
    if (writer.joinable()) {
      std::unique_lock lock(mutex);
      done.wait(lock, [this] { return written || failed; });
    }
    const bool ok = written && !failed;
    {
      std::lock_guard lock(mutex);
      ended = true;
      if (!ok) failed = true;
    }
    ready.notify_all();
    done.notify_all();
    Join();
    return ok;
  }

  CTemporaryFile file;
  std::string header;
  std::string piece;
  // The last kWindow bytes of the text handed over so far.
  std::string tail;
  unsigned maxCompressors = 1;
  std::vector<std::thread> compressors;
  std::thread writer;
  std::mutex mutex;
  // A piece is waiting (compressors), or the stream ended.
  std::condition_variable ready;
  // A piece is compressed, or the member is out (writer, Stop).
  std::condition_variable done;
  // The pieces not yet written; pieces[0] is piece number base.
  std::deque<std::unique_ptr<CPiece>> pieces;
  std::size_t base = 0;
  // The next piece no compressor has taken.
  std::size_t next = 0;
  std::size_t busy = 0;
  bool ended = false;
  bool written = false;
  bool headerOut = false;
  uLong inlineCrc = crc32(0L, Z_NULL, 0);
  std::uint32_t inlineLength = 0;
  // Set by a thread whose piece could not be compressed or written.
  std::atomic<bool> failed{false};
};

CYVBaseFileWriter::CYVBaseFileWriter(const std::string& path) : m_pImpl(std::make_unique<CImpl>(path)) {}

CYVBaseFileWriter::~CYVBaseFileWriter() = default;

bool CYVBaseFileWriter::IsOpen() const {
  return m_pImpl->file.IsOpen();
}

bool CYVBaseFileWriter::WriteBytes(const char* data, std::size_t size) {
  CImpl& impl = *m_pImpl;
  if (!impl.file.IsOpen() || impl.failed) return false;
  impl.piece.append(data, size);
  return impl.piece.size() < CImpl::kPiece || impl.HandOver(false);
}

bool CYVBaseFileWriter::WriteBlock(std::string&& bytes) {
  CImpl& impl = *m_pImpl;
  if (!impl.file.IsOpen() || impl.failed) return false;
  // A large block becomes a piece of its own rather than a copy.
  if (bytes.size() >= CImpl::kPiece / 4) {
    if (!impl.piece.empty() && !impl.HandOver(false)) return false;
    impl.piece = std::move(bytes);
    return impl.HandOver(false);
  }
  impl.piece.append(bytes);
  return impl.piece.size() < CImpl::kPiece || impl.HandOver(false);
}

bool CYVBaseFileWriter::Commit() {
  CImpl& impl = *m_pImpl;
  if (!impl.file.IsOpen() || Failed()) return false;
  bool ok = impl.HandOver(true);
  ok = impl.Stop() && ok;
  return ok && impl.file.Commit();
}
