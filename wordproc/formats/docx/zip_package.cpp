#include "wordproc/formats/docx/zip_package.h"

#include <zip.h>
#include <zlib.h>

#include "common/automation_error.h"

namespace wordproc::docx {

using quillmark::AutomationError;

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// A part name escapes the package when it is absolute or has a ".." segment.
bool IsSafePartName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\')
    return false;
  if (name.find('\0') != std::string_view::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':')
    return false; // C:...
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    if (name.substr(start, end - start) == "..")
      return false;
    start = end + 1;
  }
  return true;
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

} // namespace

struct ZipReader::Impl {
  zip_t *archive = nullptr;
  ZipLimits limits;
  uint64_t totalRead = 0;
  std::unordered_map<std::string, zip_uint64_t> index; // lower-case name -> entry

  ~Impl() {
    if (archive)
      zip_discard(archive);
  }
};

ZipReader::ZipReader(std::string_view bytes, ZipLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw AutomationError("the package cannot be read (" + text + ")");
  }
  impl_->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!impl_->archive) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw AutomationError("the package is damaged (" + text + ")");
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(impl_->archive, 0);
  if (count < 0)
    throw AutomationError("the package is damaged (no entry list)");
  if (static_cast<uint64_t>(count) > limits.maxEntries)
    throw AutomationError("the package has too many parts (" + std::to_string(count) + ")");
  impl_->index.reserve(static_cast<size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char *name = zip_get_name(impl_->archive, i, ZIP_FL_ENC_RAW);
    if (!name)
      throw AutomationError("the package is damaged (an entry has no name)");
    std::string_view view(name);
    if (!IsSafePartName(view))
      throw AutomationError("the package is unsafe (part name \"" + std::string(view) +
                            "\" points outside the package)");
    impl_->index.emplace(LowerAscii(view), i);
  }
}

ZipReader::~ZipReader() = default;

bool ZipReader::contains(std::string_view name) const {
  if (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  return impl_->index.count(LowerAscii(name)) != 0;
}

bool ZipReader::tryRead(std::string_view name, std::string &out, MemoryBudget *budget) {
  if (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  auto it = impl_->index.find(LowerAscii(name));
  if (it == impl_->index.end())
    return false;
  const std::string shown(name);

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl_->archive, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    throw AutomationError("the package is damaged (part " + shown + ")");
  const auto &limits = impl_->limits;
  uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
  if (st.size > limits.maxPartBytes || st.size > compressed * limits.maxRatio + 4096)
    throw AutomationError("the package is unsafe (part " + shown + " claims " +
                          std::to_string(st.size) + " bytes)");
  if (impl_->totalRead + st.size > limits.maxTotalBytes)
    throw AutomationError("the package is unsafe (its parts expand to more than " +
                          std::to_string(limits.maxTotalBytes >> 20) + " MiB)");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw AutomationError("the document is encrypted (part " + shown + ")");
  if (budget)
    budget->take(st.size);

  zip_file_t *file = zip_fopen_index(impl_->archive, it->second, 0);
  if (!file) {
    int code = zip_error_code_zip(zip_get_error(impl_->archive));
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
      throw AutomationError("the document is encrypted (part " + shown + ")");
    throw AutomationError("the package is damaged (part " + shown + ": " + ZipErrorText(code) +
                          ")");
  }
  out.assign(static_cast<size_t>(st.size), '\0');
  uint64_t done = 0;
  std::string reason;
  // libzip's own message where it has one; a failure it does not name is still one.
  auto libzipReason = [&] {
    zip_error_t *error = zip_file_get_error(file);
    return zip_error_code_zip(error) == ZIP_ER_OK ? std::string("its data cannot be expanded")
                                                  : std::string(zip_error_strerror(error));
  };
  while (done < st.size) {
    zip_int64_t n = zip_fread(file, out.data() + done, st.size - done);
    if (n < 0) {
      reason = libzipReason();
      break;
    }
    if (n == 0)
      break;
    done += static_cast<uint64_t>(n);
  }
  // Reading one byte past the stated size makes libzip check the CRC, and finds a
  // part that holds more than its headers say.
  if (reason.empty() && done == st.size) {
    char extra;
    zip_int64_t n = zip_fread(file, &extra, 1);
    if (n > 0)
      reason = "it holds more than the " + std::to_string(st.size) + " bytes its header states";
    else if (n < 0)
      reason = libzipReason();
  }
  zip_fclose(file);
  if (!reason.empty())
    throw AutomationError("the package is damaged (part " + shown + ": " + reason + ")");
  if (done != st.size)
    throw AutomationError("the package is damaged (part " + shown + " is truncated: it holds " +
                          std::to_string(done) + " of the " + std::to_string(st.size) +
                          " bytes its header states)");
  impl_->totalRead += st.size;
  return true;
}

std::string ZipReader::read(std::string_view name) {
  std::string out;
  if (!tryRead(name, out))
    throw AutomationError("the package is damaged (part " + std::string(name) + " is missing)");
  return out;
}

namespace {

void Put16(std::string &out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string &out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr uint32_t kDosTime = 0;            // 00:00:00
constexpr uint32_t kDosDate = (1 << 5) | 1; // 1980-01-01, the earliest ZIP date

} // namespace

ZipWriter::ZipWriter(int level) : level_(level) {}

ZipWriter::~ZipWriter() {
  if (stream_) {
    deflateEnd(static_cast<z_stream *>(stream_));
    delete static_cast<z_stream *>(stream_);
  }
}

void ZipWriter::add(std::string_view name, std::string_view data) {
  if (data.size() > 0xFFFFFFF0u)
    throw AutomationError("a part is too large for the package");
  Entry entry;
  entry.name = std::string(name);
  entry.size = data.size();
  entry.offset = out_.size();
  entry.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));

  // The local header goes first with the sizes patched in once they are known.
  Put32(out_, 0x04034b50);
  Put16(out_, 20);
  Put16(out_, 0x0800); // names are UTF-8
  const size_t methodAt = out_.size();
  Put16(out_, 0);
  Put16(out_, kDosTime);
  Put16(out_, kDosDate);
  Put32(out_, entry.crc);
  const size_t sizesAt = out_.size();
  Put32(out_, 0);
  Put32(out_, static_cast<uint32_t>(entry.size));
  Put16(out_, static_cast<uint32_t>(entry.name.size()));
  Put16(out_, 0);
  out_ += entry.name;
  const size_t payloadAt = out_.size();

  bool deflated = false;
  if (data.size() > 64) {
    auto *zs = static_cast<z_stream *>(stream_);
    if (!zs) {
      zs = new z_stream{};
      if (deflateInit2(zs, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete zs;
        throw AutomationError("the compressor cannot be started");
      }
      stream_ = zs;
    } else {
      deflateReset(zs);
    }
    zs->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs->avail_in = static_cast<uInt>(data.size());
    char chunk[16384];
    int rc;
    do {
      zs->next_out = reinterpret_cast<Bytef *>(chunk);
      zs->avail_out = sizeof chunk;
      rc = deflate(zs, Z_FINISH);
      out_.append(chunk, sizeof chunk - zs->avail_out);
      // Deflate that does not pay is abandoned: the part is stored instead.
      if (out_.size() - payloadAt >= data.size())
        break;
    } while (rc == Z_OK);
    deflated = rc == Z_STREAM_END && out_.size() - payloadAt < data.size();
    if (!deflated)
      out_.resize(payloadAt);
  }
  if (!deflated)
    out_ += data;
  entry.method = deflated ? 8 : 0;
  entry.compressedSize = out_.size() - payloadAt;
  out_[methodAt] = static_cast<char>(entry.method);
  for (int i = 0; i < 4; ++i)
    out_[sizesAt + i] = static_cast<char>((entry.compressedSize >> (8 * i)) & 0xFF);
  if (out_.size() > 0xFFFFFFF0u)
    throw AutomationError("the document is too large for the package");
  entries_.push_back(std::move(entry));
}

std::string ZipWriter::finish() {
  const uint64_t directoryStart = out_.size();
  for (const Entry &e : entries_) {
    Put32(out_, 0x02014b50);
    Put16(out_, 20);
    Put16(out_, 20);
    Put16(out_, 0x0800);
    Put16(out_, e.method);
    Put16(out_, kDosTime);
    Put16(out_, kDosDate);
    Put32(out_, e.crc);
    Put32(out_, static_cast<uint32_t>(e.compressedSize));
    Put32(out_, static_cast<uint32_t>(e.size));
    Put16(out_, static_cast<uint32_t>(e.name.size()));
    Put16(out_, 0); // extra
    Put16(out_, 0); // comment
    Put16(out_, 0); // disk
    Put16(out_, 0); // internal attributes
    Put32(out_, 0); // external attributes
    Put32(out_, static_cast<uint32_t>(e.offset));
    out_ += e.name;
  }
  const uint64_t directorySize = out_.size() - directoryStart;
  if (entries_.size() > 0xFFFF || out_.size() > 0xFFFFFFF0u)
    throw AutomationError("the document is too large for the package");
  Put32(out_, 0x06054b50);
  Put16(out_, 0);
  Put16(out_, 0);
  Put16(out_, static_cast<uint32_t>(entries_.size()));
  Put16(out_, static_cast<uint32_t>(entries_.size()));
  Put32(out_, static_cast<uint32_t>(directorySize));
  Put32(out_, static_cast<uint32_t>(directoryStart));
  Put16(out_, 0);
  entries_.clear();
  return std::move(out_);
}

} // namespace wordproc::docx
