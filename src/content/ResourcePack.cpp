#include "content/ResourcePack.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "content/HttpClient.h"
#include "content/FileUtils.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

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

// The payload behind RawSize, inflated whole into one string of exactly
// RawSize bytes, the stream read to its end so that its check value is
// tested too. Any damage raises (std::runtime_error): a stream that is
// corrupt, breaks off, has a wrong check value, or yields fewer or more than
// RawSize bytes. Nothing is allocated on the word of RawSize alone: the
// string starts at what the compressed bytes plausibly give and grows with
// the bytes the stream really yields.
class PayloadInflater {
 public:
  // `middle` is the deciphered middle layer; it must outlive the inflater.
  explicit PayloadInflater(std::string_view middle) {
    if (middle.size() < 4) throw std::runtime_error(kReadError);
    raw_ = LoadU32(middle.data());
    packed_ = middle.substr(4);
    if (raw_ > packed_.size() * kMaxInflateRatio + 64) throw std::runtime_error("Invalid pack size");
    if (inflateInit(&z_) != Z_OK) throw std::runtime_error("zlib is not available");
  }
  ~PayloadInflater() { inflateEnd(&z_); }
  PayloadInflater(const PayloadInflater&) = delete;
  PayloadInflater& operator=(const PayloadInflater&) = delete;

  std::string Whole() {
    std::string out;
    out.resize(std::min<uint64_t>(raw_, std::max<uint64_t>(packed_.size() * kFirstRatio, kStep)));
    size_t done = 0;
    while (done < raw_) {
      if (done == out.size()) out.resize(std::min<uint64_t>(raw_, out.size() * 2));
      done += Produce(out.data() + done, std::min(kStep, out.size() - done));
      ProcessMessages();
    }
    // Growing doubles the capacity; a payload far beyond kFirstRatio gives
    // back what it did not need.
    if (out.capacity() > out.size() + out.size() / 8) out.shrink_to_fit();
    Finish();
    return out;
  }

 private:
  // Most packs inflate to less than this multiple of their compressed bytes.
  static constexpr uint64_t kFirstRatio = 16;
  // Pending messages are processed after each step of this many bytes.
  static constexpr size_t kStep = size_t{1} << 20;

  // Inflates 1 to `n` bytes into `to`.
  size_t Produce(char* to, size_t n) {
    z_.next_out = reinterpret_cast<Bytef*>(to);
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out == n) {
      if (ended_) throw std::runtime_error(kReadError);
      Step();
    }
    return n - z_.avail_out;
  }

  // Reads the stream to its end after RawSize bytes: a stream with a wrong
  // check value, cut off after RawSize bytes or yielding more than RawSize
  // is damaged.
  void Finish() {
    char spare;
    z_.next_out = reinterpret_cast<Bytef*>(&spare);
    z_.avail_out = 1;
    while (!ended_) {
      Step();
      if (z_.avail_out == 0) throw std::runtime_error("Invalid pack size");
    }
  }

  // One inflate step, fed from the packed bytes; raises on damage and on a
  // stream that breaks off. Z_STREAM_END comes only after a good check value.
  void Step() {
    if (z_.avail_in == 0 && consumed_ < packed_.size()) {
      size_t step = std::min(kZlibStep, packed_.size() - consumed_);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed_.data() + consumed_));
      z_.avail_in = static_cast<uInt>(step);
      consumed_ += step;
    }
    int rc = inflate(&z_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) ended_ = true;
    if (rc == Z_BUF_ERROR && z_.avail_in == 0 && consumed_ == packed_.size()) throw std::runtime_error(kReadError);
    if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END)
      throw std::runtime_error(ZlibError(z_, "Invalid compressed data"));
  }

  std::string_view packed_;
  size_t consumed_ = 0;
  uint64_t raw_ = 0;
  bool ended_ = false;
  z_stream z_{};
};

// Length fields and slices of an inflated payload. A read beyond its end
// raises (std::runtime_error, "Stream read error") and uses the payload up.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view payload) : rest_(payload) {}
  size_t Left() const { return rest_.size(); }
  std::string_view Bytes(uint64_t n) {
    if (n > rest_.size()) {
      rest_ = {};
      throw std::runtime_error(kReadError);
    }
    std::string_view bytes = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return bytes;
  }
  uint32_t U32() { return LoadU32(Bytes(4).data()); }

 private:
  std::string_view rest_;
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

std::string ReadFileOrRaise(const std::string& file) {
  std::optional<std::string> bytes = platform::ReadWholeFile(file);
  if (!bytes) throw std::runtime_error("cannot open " + file);
  return std::move(*bytes);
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
    pack.ReadPayload(std::move(image));
  } catch (const std::exception& e) {
    pack.LoadFailed = true;
    pack.LoadError = e.what();
  }
  return pack;
}

void TResourcePack::ReadPayload(std::string middle) {
  // A payload that cannot be inflated whole raises before any item is read:
  // it yields no items.
  auto payload = std::make_shared<const std::string>(PayloadInflater(middle).Whole());
  // The image is not needed any more; a load holds the image or the items.
  middle = std::string();
  Blocks.push_back(payload);
  ReadItems(*payload);
}

void TResourcePack::ReadItems(std::string_view payload) {
  const auto block = static_cast<uint32_t>(Blocks.size() - 1);
  PayloadReader reader(payload);
  uint32_t count = reader.U32();
  // Every item takes at least its two length fields: a count beyond that
  // cannot be true, and is refused before anything is read for it.
  if (count > reader.Left() / 8) throw std::runtime_error(kReadError);
  Items.reserve(count);  // each of them has 8 real bytes in the payload
  try {
    for (uint32_t i = 0; i < count; ++i) {
      Items.push_back({reader.Bytes(reader.U32()), {}, block});
      ProcessMessages();
    }
  } catch (const std::exception&) {
    Items.clear();  // no item without its data
    throw;
  }
  for (uint32_t i = 0; i < count; ++i) {
    try {
      Items[i].Data = reader.Bytes(reader.U32());
    } catch (const std::exception& e) {
      platform::Machine::Current().shell().MessageDialog(e.what(), "", platform::DialogKind::Information);
      Items.resize(i);
      // With the payload used up every later item would fail the same way:
      // one message is enough, and the pack is damaged.
      if (i + 1 < count) throw;
    }
    ProcessMessages();
  }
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
  for (auto& file : files) pack.AddItem(platform::Utf8ToCp932(file.substr(cut)), ReadFileOrRaise(file));
  return pack;
}

TResourcePack TResourcePack::CreateFromFile(const std::string& path, const TAesKey& key) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    return CreateFromStream(ReadFileOrRaise(path), key);
  }
  if (fs::is_directory(path, ec)) return CreateFromFolder(path);
  return TResourcePack();
}

void TResourcePack::AddItem(std::string_view name, std::string_view source) {
  std::string bytes;
  bytes.reserve(name.size() + source.size());
  bytes.append(name).append(source);
  auto block = std::make_shared<const std::string>(std::move(bytes));
  std::string_view all = *block;
  Items.push_back({all.substr(0, name.size()), all.substr(name.size()), static_cast<uint32_t>(Blocks.size())});
  Blocks.push_back(std::move(block));
}

std::string TResourcePack::BuildImage(const TAesKey& key) const { return BuildImage(key, false); }

std::string TResourcePack::BuildImage(const TAesKey& key, bool process_messages) const {
  uint64_t raw = 4;
  for (const TPackItem& item : Items) {
    if (item.Name.size() > kMaxRawSize || item.Data.size() > kMaxRawSize)
      throw std::runtime_error("pack item too large: " + std::string(item.Name));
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
  if (!platform::WriteWholeFile(part, image)) {
    std::error_code ec;
    fs::remove(part, ec);
    throw std::runtime_error("cannot write " + path);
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
