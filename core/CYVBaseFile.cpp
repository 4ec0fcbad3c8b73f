/// @brief CYVBaseFile: whole-file reads, gzip in the process, atomic replacement.
#include "core/CYVBaseFile.h"

#include <zlib.h>

#include <atomic>
#include <condition_variable>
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

struct CYVBaseFileWriter::CImpl {
  // Text is handed to the compressor in pieces of this size.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  explicit CImpl(const std::string& path)
      : file(WriteTarget(path)),
        deflater(CYVBaseFile::FileName(WriteTarget(path)), std::time(nullptr),
                 [this](const char* data, std::size_t size) { return file.Write(data, size); }) {
    if (!file.IsOpen()) return;
    piece.reserve(kPiece);
    try {
      compressor = std::thread([this] { Compress(); });
    } catch (const std::system_error&) {
      // No second thread: the pieces are compressed as they are handed over.
    }
  }

  // Abandoned (no Commit): the compressor stops at its next piece, and the
  // file goes with CTemporaryFile.
  ~CImpl() {
    {
      std::lock_guard lock(mutex);
      failed = true;
    }
    Stop();
  }

  // The compressor's loop: each piece in turn until the last.
  void Compress() {
    for (;;) {
      std::string next;
      bool last;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !queue.empty() || ended || failed; });
        if (failed) return;
        if (!queue.empty()) {
          next = std::move(queue.front());
          queue.pop_front();
        }
        last = queue.empty() && ended;
      }
      if (!deflater.Feed(next, last)) failed = true;
      if (last || failed) return;
    }
  }

  bool HandOver(bool last) {
    if (!compressor.joinable()) {
      if (!deflater.Feed(piece, last)) failed = true;
      piece.clear();
      return !failed;
    }
    std::lock_guard lock(mutex);
    if (failed) return false;
    if (!piece.empty()) queue.push_back(std::move(piece));
    piece = std::string();
    if (!last) piece.reserve(kPiece);
    ended = ended || last;
    ready.notify_one();
    return true;
  }

  // Ends the stream and waits for the compressor; true when all of it went out.
  bool Stop() {
    if (!compressor.joinable()) return !failed;
    {
      std::lock_guard lock(mutex);
      ended = true;
      ready.notify_one();
    }
    compressor.join();
    return !failed;
  }

  CTemporaryFile file;
  CDeflater deflater;
  std::string piece;
  std::thread compressor;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> queue;
  bool ended = false;
  // Set by the compressor when a piece could not be written; read by the writer.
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

bool CYVBaseFileWriter::Commit() {
  CImpl& impl = *m_pImpl;
  if (!impl.file.IsOpen() || Failed()) return false;
  bool ok = impl.HandOver(true);
  ok = impl.Stop() && ok;
  return ok && impl.file.Commit();
}
