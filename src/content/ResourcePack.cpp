#include "content/ResourcePack.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "content/HttpClient.h"
#include "content/FileUtils.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Deflate never expands data more than about 1032 to 1; a RawSize beyond
// this multiple of the compressed bytes cannot be true.
constexpr uint64_t kMaxInflateRatio = 1040;
constexpr uint64_t kMaxRawSize = UINT32_MAX;
constexpr size_t kZlibStep = size_t{1} << 30;  // zlib counts in 32-bit units

const char kReadError[] = "Stream read error";

uint32_t LoadU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

std::string U32Bytes(uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  return std::string(b, 4);
}

void ProcessMessages() { platform::Machine::Current().loop().ProcessMessages(); }

std::string ZlibError(const z_stream& z, const char* what) {
  return std::string(what) + (z.msg ? std::string(": ") + z.msg : std::string());
}

// Damage of the zlib stream itself (or of RawSize): it ends the load, never
// only one item.
struct StreamError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The payload, inflated as it is read, RawSize bytes at the most. Nothing is
// allocated on the word of a length field alone: what a read returns grows
// with the bytes the stream really yields. A read that asks for more than is
// left of RawSize raises (std::runtime_error, "Stream read error") and leaves
// nothing to read, as a short stream read does.
class PayloadStream {
 public:
  // `middle` is the deciphered middle layer; it must outlive the stream.
  explicit PayloadStream(std::string_view middle) {
    if (middle.size() < 4) throw StreamError(kReadError);
    left_ = LoadU32(middle.data());
    packed_ = middle.substr(4);
    if (left_ > packed_.size() * kMaxInflateRatio + 64) throw StreamError("Invalid pack size");
    if (inflateInit(&z_) != Z_OK) throw StreamError("zlib is not available");
  }
  ~PayloadStream() { inflateEnd(&z_); }
  PayloadStream(const PayloadStream&) = delete;
  PayloadStream& operator=(const PayloadStream&) = delete;

  uint64_t Left() const { return left_; }

  std::string Bytes(uint64_t n) {
    if (n > left_) {
      // An error of the item, unless the stream itself is short of RawSize:
      // then the whole pack is damaged.
      Drain();
      throw std::runtime_error(kReadError);
    }
    left_ -= n;
    std::string out;
    out.reserve(std::min<uint64_t>(n, kFirstReserve));
    while (out.size() < n) {
      size_t got = Produce(std::min<uint64_t>(sizeof scratch_, n - out.size()));
      if (out.capacity() < out.size() + got)
        out.reserve(std::min<uint64_t>(n, std::max(out.capacity() * 2, out.size() + got)));
      out.append(scratch_, got);
    }
    return out;
  }

  uint32_t U32() { return LoadU32(Bytes(4).data()); }

  // Inflates and drops what is left of RawSize: a stream that ends before
  // RawSize bytes is damaged even when the items did not need them.
  void Drain() {
    while (left_ > 0) left_ -= Produce(std::min<uint64_t>(sizeof scratch_, left_));
  }

  // Drains, then reads the stream to its end, so that its check value is
  // tested too: a stream with a wrong check value, cut off after RawSize
  // bytes or yielding more than RawSize is damaged.
  void Finish() {
    Drain();
    z_.next_out = reinterpret_cast<Bytef*>(scratch_);
    z_.avail_out = 1;
    while (!ended_) {
      Inflate();
      if (z_.avail_out == 0) throw StreamError("Invalid pack size");
    }
  }

 private:
  static constexpr uint64_t kFirstReserve = 1 << 20;

  // Inflates 1 to `n` bytes into scratch_.
  size_t Produce(size_t n) {
    z_.next_out = reinterpret_cast<Bytef*>(scratch_);
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out == n) {
      if (ended_) throw StreamError(kReadError);
      Inflate();
    }
    return n - z_.avail_out;
  }

  // One inflate step, fed from the packed bytes; raises on damage and on a
  // stream that breaks off. Z_STREAM_END comes only after a good check value.
  void Inflate() {
    if (z_.avail_in == 0 && consumed_ < packed_.size()) {
      size_t step = std::min(kZlibStep, packed_.size() - consumed_);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed_.data() + consumed_));
      z_.avail_in = static_cast<uInt>(step);
      consumed_ += step;
    }
    int rc = inflate(&z_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) ended_ = true;
    if (rc == Z_BUF_ERROR && z_.avail_in == 0 && consumed_ == packed_.size()) throw StreamError(kReadError);
    if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END)
      throw StreamError(ZlibError(z_, "Invalid compressed data"));
  }

  std::string_view packed_;
  size_t consumed_ = 0;
  uint64_t left_ = 0;
  bool ended_ = false;
  z_stream z_{};
  char scratch_[65536];
};

// Deflates into `out` after what it already holds, at the default level.
class Deflater {
 public:
  Deflater(std::string& out, uint64_t expected) : out_(out) {
    if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("zlib is not available");
    start_ = out_.size();
    out_.resize(start_ + deflateBound(&z_, static_cast<uLong>(expected)) + 64);
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Write(std::string_view bytes) { Run(bytes, Z_NO_FLUSH); }
  void Finish() {
    Run({}, Z_FINISH);
    out_.resize(start_ + produced_);
  }

 private:
  void Run(std::string_view bytes, int flush) {
    size_t fed = 0;
    for (;;) {
      if (z_.avail_in == 0 && fed < bytes.size()) {
        size_t step = std::min(kZlibStep, bytes.size() - fed);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
        z_.avail_in = static_cast<uInt>(step);
        fed += step;
      }
      if (start_ + produced_ == out_.size()) out_.resize(out_.size() + out_.size() / 2 + 4096);
      size_t room = std::min(kZlibStep, out_.size() - start_ - produced_);
      z_.next_out = reinterpret_cast<Bytef*>(out_.data() + start_ + produced_);
      z_.avail_out = static_cast<uInt>(room);
      int rc = deflate(&z_, flush);
      produced_ += room - z_.avail_out;
      if (rc == Z_STREAM_END) return;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error(ZlibError(z_, "Compression failed"));
      if (flush == Z_NO_FLUSH && z_.avail_in == 0 && fed == bytes.size()) return;
    }
  }

  std::string& out_;
  z_stream z_{};
  size_t start_ = 0;
  size_t produced_ = 0;
};

std::ifstream OpenForReading(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  return in;
}

// False on a short read.
bool ReadAll(std::ifstream& in, std::string& bytes) {
  in.seekg(0, std::ios::end);
  bytes.assign(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<size_t>(in.gcount()) == bytes.size();
}

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in = OpenForReading(file);
  std::string bytes;
  if (!ReadAll(in, bytes)) throw std::runtime_error(kReadError);
  return bytes;
}

// A part counts as accepted on status 200 with a reply whose member result is
// success: the token "result" in double quotes, and after it the next double
// quote followed by success.
bool PartAccepted(int status, const std::string& reply) {
  if (status != 200) return false;
  size_t token = reply.find("\"result\"");
  if (token == std::string::npos) return false;
  size_t quote = reply.find('"', token + 8);
  return quote != std::string::npos && reply.compare(quote + 1, 7, "success") == 0;
}

}  // namespace

TResourcePack TResourcePack::CreateFromStream(std::string image, const TAesKey& key) {
  TResourcePack pack;
  try {
    if (image.size() % 16 != 0) throw std::runtime_error("Invalid buffer size for decryption");
    TCrypto::DecryptBlocks(key, image.data(), image.size());
    pack.ReadPayload(image);
  } catch (const std::exception& e) {
    pack.LoadFailed = true;
    pack.LoadError = e.what();
  }
  return pack;
}

void TResourcePack::ReadPayload(std::string_view middle) {
  try {
    ReadItems(middle);
  } catch (const StreamError&) {
    // A payload that cannot be inflated whole yields no items: the ones
    // inflated before the damage may be cut or stale.
    Items.clear();
    throw;
  }
}

void TResourcePack::ReadItems(std::string_view middle) {
  auto payload = std::make_unique<PayloadStream>(middle);
  uint32_t count = payload->U32();
  // Every item takes at least its two length fields: a count beyond that
  // cannot be true, and is refused before anything is read for it.
  if (count > payload->Left() / 8) throw std::runtime_error(kReadError);
  std::vector<std::string> names;
  names.reserve(std::min<uint32_t>(count, 4096));  // grows as names really arrive
  for (uint32_t i = 0; i < count; ++i) {
    names.push_back(payload->Bytes(payload->U32()));
    ProcessMessages();
  }
  Items.reserve(count);  // each of the names took at least 4 real bytes
  for (uint32_t i = 0; i < count; ++i) {
    try {
      uint32_t length = payload->U32();
      std::string data = payload->Bytes(length);
      Items.push_back({std::move(names[i]), std::move(data)});
    } catch (const StreamError&) {
      throw;
    } catch (const std::exception& e) {
      platform::Machine::Current().shell().MessageDialog(e.what(), "", platform::DialogKind::Information);
      // With the payload used up every later item would fail the same way:
      // one message is enough, and the pack is damaged.
      if (payload->Left() == 0 && i + 1 < count) throw;
    }
    ProcessMessages();
  }
  payload->Finish();
}

TResourcePack TResourcePack::CreateFromFolder(const std::string& folder) {
  TResourcePack pack;
  // The file utilities' walk: hidden entries left out, links to folders not
  // entered, a folder that cannot be listed skipped with a log line.
  std::vector<std::string> files;
  TFileUtils::ListFiles(folder, files);
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  size_t cut = base == "/" ? 1 : base.size() + 1;  // the listed paths are base + "/" + name
  for (auto& file : files) pack.Items.push_back({platform::Utf8ToCp932(file.substr(cut)), ReadWholeFile(file)});
  return pack;
}

TResourcePack TResourcePack::CreateFromFile(const std::string& path, const TAesKey& key) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    std::ifstream in = OpenForReading(path);
    std::string image;
    if (ReadAll(in, image)) return CreateFromStream(std::move(image), key);
    TResourcePack failed;
    failed.LoadFailed = true;
    failed.LoadError = kReadError;
    return failed;
  }
  if (fs::is_directory(path, ec)) return CreateFromFolder(path);
  return TResourcePack();
}

void TResourcePack::AddItem(const std::string& name, std::string_view source) {
  Items.push_back({name, std::string(source)});
}

std::string TResourcePack::BuildImage(const TAesKey& key) const { return BuildImage(key, false); }

std::string TResourcePack::BuildImage(const TAesKey& key, bool process_messages) const {
  uint64_t raw = 4;
  for (const TPackItem& item : Items) {
    if (item.Name.size() > kMaxRawSize || item.Data.size() > kMaxRawSize)
      throw std::runtime_error("pack item too large: " + item.Name);
    raw += 8 + item.Name.size() + item.Data.size();
  }
  // The format counts in 32 bits; a bigger pack would be written wrong.
  if (raw > kMaxRawSize) throw std::runtime_error("pack too large: " + std::to_string(raw) + " bytes");

  std::string image = U32Bytes(static_cast<uint32_t>(raw));
  {
    Deflater deflater(image, raw);
    deflater.Write(U32Bytes(static_cast<uint32_t>(Items.size())));
    for (const TPackItem& item : Items) {
      deflater.Write(U32Bytes(static_cast<uint32_t>(item.Name.size())));
      deflater.Write(item.Name);
      if (process_messages) ProcessMessages();
    }
    for (const TPackItem& item : Items) {
      deflater.Write(U32Bytes(static_cast<uint32_t>(item.Data.size())));
      deflater.Write(item.Data);
      if (process_messages) ProcessMessages();
    }
    deflater.Finish();
  }
  image.resize((image.size() + 15) / 16 * 16, '\0');
  TCrypto::EncryptBlocks(key, image.data(), image.size());
  return image;
}

void TResourcePack::SaveToFile(const std::string& path, const TAesKey& key) const {
  std::string image = BuildImage(key);
  // Written beside the target and renamed over it, so that a failed write
  // never leaves a cut-off pack where a whole one was.
  std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      throw std::runtime_error("cannot write " + path);
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    throw std::runtime_error("cannot write " + path);
  }
}

bool TResourcePack::SendInChunks(const std::string& url, const std::string& field_name, const TAesKey& key,
                                 const ProgressFn& progress) const {
  try {
    if (progress) progress(0, 100);
    std::string image = BuildImage(key, true);
    THttpClient client;
    uint64_t index = 0;
    for (size_t sent = 0; sent < image.size(); ++index) {
      size_t length = std::min(kPartSize, image.size() - sent);
      std::string part = image.substr(sent, length);
      // The last part, whatever its length, carries ".end".
      std::string name = std::to_string(index) + (sent + length == image.size() ? ".end" : "");
      client.SendFile(url, field_name, {{"md5", TCrypto::MD5Hex(part)}}, part, name);
      if (!PartAccepted(client.StatusCode, client.ResponseText())) {
        LogWrite("TResourcePack.SendInChunks(E): part " + name + " refused, status " +
                 std::to_string(client.StatusCode));
        return false;
      }
      sent += length;
      if (progress) progress(static_cast<int>(sent * 100 / image.size()), 100);
    }
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TResourcePack.SendInChunks(E): ") + e.what());
    return false;
  }
}

std::string FileBelow(const std::string& folder, std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\' ||
      relative.find('\0') != std::string_view::npos)
    return {};
  std::string path;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view segment = relative.substr(start, end - start);
    if (segment == "..") return {};
    if (!segment.empty() && segment != ".") path.append(path.empty() ? "" : "/").append(segment);
    start = end + 1;
  }
  if (path.empty()) return {};
  return folder + "/" + path;
}

std::string ItemFilePath(const std::string& folder, std::string_view name) {
  return FileBelow(folder, platform::Cp932ToUtf8(name));
}
