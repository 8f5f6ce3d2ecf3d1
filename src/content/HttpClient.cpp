#include "content/HttpClient.h"

#include <algorithm>
#include <cstdio>

#include "log/Logger.h"
#include "platform/Machine.h"

using platform::HRESULT;

namespace {

constexpr char kCrLf[] = "\r\n";

// The pull loop reads the stream in blocks of this size.
constexpr uint32_t kReadBlock = 8192;

// The most a declared length reserves ahead: a server's word never claims
// more memory than this before the bytes arrive.
constexpr uint32_t kMaxReserve = 256u << 20;

// Bind flags of every transfer: asynchronous, asynchronous storage, newest
// version, no cache write, pull data, certificate problems ignored.
constexpr uint32_t kBindFlags = platform::BINDF_ASYNCHRONOUS | platform::BINDF_ASYNCSTORAGE |
                                platform::BINDF_GETNEWESTVERSION | platform::BINDF_NOWRITECACHE |
                                platform::BINDF_PULLDATA | platform::BINDF_IGNORESECURITYPROBLEM;
static_assert(kBindFlags == 435);

// The size of the bind information structure the layer expects.
constexpr uint32_t kBindInfoSize = 84;

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

}  // namespace

THttpClient::THttpClient() = default;

THttpClient::~THttpClient() = default;

void THttpClient::SendRequest(const std::string& url, const std::string& method, const std::string& data) {
  LogWrite("SendRequest: url=" + url + ", method=" + method + ", datasize=" + std::to_string(data.size()));
  Method = method;
  RequestHeaders = ExtraHeaders;
  if (method == "POST") RequestHeaders += std::string("Content-Type: application/x-www-form-urlencoded; charset=UTF-8") + kCrLf;
  if (data.empty() && method == "POST") {
    // No body; a block from an earlier request of this client is not resent.
    HasBody = false;
    PostData.clear();
    PostSize = 0;
  } else {
    HasBody = true;
    PostSize = data.size();
    PostData = data;
    PostData.push_back('\0');  // the block is one byte longer than the body
  }
  Transfer(url);
}

void THttpClient::SendFile(const std::string& url, const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& fields, const std::string& stream,
                           const std::string& file_name) {
  LogWrite("SendFile: url=" + url + ", name=" + name + ", filename=" + file_name +
           ", size=" + std::to_string(stream.size()));
  Method = "POST";
  PostData = MultipartBody(name, fields, stream, file_name);
  PostSize = PostData.size();
  HasBody = true;
  // The last line is sent exactly as it stands, "#13#10" included.
  RequestHeaders = ExtraHeaders + "Content-Type: multipart/form-data; boundary=" + kBoundary + kCrLf +
                   "Content-Length: " + std::to_string(PostSize) + kCrLf + "Connection: close#13#10";
  Transfer(url);
}

std::string THttpClient::MultipartBody(const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& fields,
                                       const std::string& stream, const std::string& file_name) {
  const std::string separator = std::string("--") + kBoundary + kCrLf;
  std::string body;
  body.reserve(stream.size() + 512);
  for (auto& [key, value] : fields) {
    body += separator;
    body += "Content-Disposition: form-data; name=\"" + key + "\"" + kCrLf;
    body += kCrLf;
    body += value + kCrLf;
  }
  body += separator;
  body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file_name + "\"" + kCrLf;
  body += std::string("Content-Type: text/plain") + kCrLf;
  body += kCrLf;
  body += stream;
  body += kCrLf;
  body += std::string("--") + kBoundary + "--" + kCrLf;
  return body;
}

std::string THttpClient::ResponseText() const { return Response ? *Response : std::string(); }

void THttpClient::Transfer(const std::string& url) {
  StatusCode = 0;
  Response.reset();
  Busy = true;
  auto& machine = platform::Machine::Current();
  HRESULT hr = machine.urlmon().OpenPullStream(url, this);
  if (!platform::Succeeded(hr)) {
    // Refused before it started: no callback will come.
    StopResult = Hex8(static_cast<uint32_t>(hr));
    Busy = false;
    return;
  }
  // The loop waits for the transfer's posts instead of spinning; a loop that
  // can never finish the transfer (nothing pending at all) ends the wait.
  if (!machine.loop().RunUntil([this] { return !Busy; })) Busy = false;
}

HRESULT THttpClient::GetBindInfo(uint32_t* bindf, platform::BindInfo* info) {
  LogWrite("-GetBindInfo");
  *bindf = kBindFlags;
  info->cb_size = kBindInfoSize;
  info->extra_info.clear();
  info->bind_info_flags = 0;
  bool post = Method == "POST";
  info->bind_verb = post ? platform::BINDVERB_POST : platform::BINDVERB_GET;
  info->verb = post ? "POST" : "GET";
  if (HasBody) {
    info->data.tymed = platform::TYMED_HGLOBAL;
    info->data.global = PostData.data();
    info->data.global_size = PostSize;
  }
  info->code_page = 0;
  return platform::S_OK;
}

HRESULT THttpClient::OnStartBinding(uint32_t, platform::Binding* binding) {
  LogWrite("-OnStartBinding: pib=" + Hex8(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(binding))));
  if (!UserAgent.empty())
    platform::Machine::Current().urlmon().SetSessionOption(platform::URLMON_OPTION_USERAGENT, UserAgent);
  return platform::S_OK;
}

HRESULT THttpClient::BeginningTransaction(const std::string&, const std::string&, uint32_t,
                                          std::string* additional_headers) {
  LogWrite("-BeginningTransaction");
  if (!additional_headers || !additional_headers->empty()) return platform::E_POINTER;
  if (!RequestHeaders.empty()) *additional_headers = RequestHeaders;
  return platform::S_OK;
}

HRESULT THttpClient::OnResponse(uint32_t response_code, const std::string&, const std::string&, std::string*) {
  LogWrite("-OnResponse: responsecode=" + std::to_string(response_code));
  StatusCode = static_cast<int>(response_code);
  return platform::S_OK;
}

HRESULT THttpClient::OnProgress(uint32_t progress, uint32_t progress_max, uint32_t status_code,
                                const std::string&) {
  LogWrite("-OnProgress: progress=" + std::to_string(progress) + ", status=" + std::to_string(status_code));
  DeclaredSize = progress_max;
  return platform::S_OK;
}

HRESULT THttpClient::OnDataAvailable(uint32_t, uint32_t size, platform::StgMedium* medium) {
  LogWrite("-OnDataAvailable: size=" + std::to_string(size));
  if (!Response) {
    Response = std::make_unique<std::string>();
    Response->reserve(std::min(DeclaredSize, kMaxReserve));
  }
  if (medium && medium->tymed == platform::TYMED_ISTREAM && medium->stream) {
    char block[kReadBlock];
    for (;;) {
      uint32_t got = 0;
      medium->stream->Read(block, kReadBlock, &got);
      if (got == 0) break;
      Response->append(block, got);
    }
  }
  return platform::S_OK;
}

HRESULT THttpClient::OnStopBinding(HRESULT result, const std::string&) {
  StopResult = Hex8(static_cast<uint32_t>(result));
  LogWrite("-OnStopBinding: result=" + StopResult);
  if (!platform::Succeeded(result)) {
    // A transfer cut off after its response began must not look like a
    // good answer with a shortened body.
    StatusCode = 0;
    Response.reset();
  }
  Busy = false;
  return platform::S_OK;
}

HRESULT THttpClient::OnSecurityProblem(uint32_t problem) {
  LogWrite("-OnSecurityProblem: problem=" + Hex8(problem));
  return platform::S_OK;
}

HRESULT THttpClient::OnObjectAvailable() { return platform::S_OK; }

HRESULT THttpClient::GetWindow(uintptr_t*) { return platform::E_NOTIMPL; }

HRESULT THttpClient::GetPriority(int32_t*) { return platform::E_NOTIMPL; }

HRESULT THttpClient::OnLowResource(uint32_t) { return platform::E_NOTIMPL; }
