#pragma once
// THttpClient: one HTTP request at a time through the URL-moniker layer's
// pull-data transfer, with the client itself as the bind-status callback.
// SendRequest and SendFile block their caller until the transfer has
// stopped, processing the user interface's messages meanwhile (so page
// commands can run in between). Every callback writes its line to the log.
//
// Used for pack downloads (GET with UserAgent "REV Eruvor"), the page's own
// requests to the exam server (GET or form-encoded POST, "X-SID: " + id +
// CR LF in ExtraHeaders) and result uploads in multipart parts.
//
// A client may send several requests one after another; between them
// Response keeps the last body and StatusCode the last status. It must not
// be reused while Busy. Callers decide on success by StatusCode == 200: a
// transfer that fails, also after the response began, ends with StatusCode 0
// and no Response.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/UrlMon.h"

class THttpClient : public platform::BindStatusCallback,
                    public platform::HttpNegotiate,
                    public platform::HttpSecurity {
 public:
  // The fixed boundary of multipart uploads.
  static constexpr char kBoundary[] = "-----------------------3Y62N.7sd54.6q8zm";

  THttpClient();
  ~THttpClient() override;
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Runs a request and returns when it has stopped. A POST carries `data`
  // as a form-encoded body (none when `data` is empty); GET sends no body.
  void SendRequest(const std::string& url, const std::string& method, const std::string& data);
  // Runs a multipart POST of `fields` (key, value; in order) and one file
  // part holding `stream` under `name`/`file_name`, and returns when it has
  // stopped.
  void SendFile(const std::string& url, const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& fields, const std::string& stream,
                const std::string& file_name);
  // The whole Response as received, or empty when nothing was received.
  std::string ResponseText() const;

  std::string ExtraHeaders;  // header lines to send, each ended by CR LF
  std::string Method = "GET";
  std::unique_ptr<std::string> Response;  // the body; absent until data arrives
  int StatusCode = 0;
  std::string PostData;  // the request body
  size_t PostSize = 0;
  std::string RequestHeaders;  // handed to the transfer in BeginningTransaction
  bool Busy = false;
  std::string UserAgent;   // set as the process's user agent at each start when not empty
  std::string StopResult;  // the last transfer's result, 8 hexadecimal digits

  // The URL-moniker layer's calls.
  platform::HRESULT OnStartBinding(uint32_t reserved, platform::Binding* binding) override;
  platform::HRESULT GetPriority(int32_t* priority) override;
  platform::HRESULT OnLowResource(uint32_t reserved) override;
  platform::HRESULT OnProgress(uint32_t progress, uint32_t progress_max, uint32_t status_code,
                               const std::string& status_text) override;
  platform::HRESULT OnStopBinding(platform::HRESULT result, const std::string& error) override;
  platform::HRESULT GetBindInfo(uint32_t* bindf, platform::BindInfo* info) override;
  platform::HRESULT OnDataAvailable(uint32_t bscf, uint32_t size, platform::StgMedium* medium) override;
  platform::HRESULT OnObjectAvailable() override;
  platform::HttpNegotiate* QueryHttpNegotiate() override { return this; }
  platform::HttpSecurity* QueryHttpSecurity() override { return this; }

  platform::HRESULT BeginningTransaction(const std::string& url, const std::string& headers, uint32_t reserved,
                                         std::string* additional_headers) override;
  platform::HRESULT OnResponse(uint32_t response_code, const std::string& response_headers,
                               const std::string& request_headers, std::string* additional_request_headers) override;

  platform::HRESULT GetWindow(uintptr_t* hwnd) override;
  platform::HRESULT OnSecurityProblem(uint32_t problem) override;

 private:
  // Opens the transfer and processes messages until it has stopped.
  void Transfer(const std::string& url);
  // The multipart body of SendFile.
  static std::string MultipartBody(const std::string& name,
                                   const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::string& stream, const std::string& file_name);

  bool HasBody = false;  // PostData is handed over as the request body
  // The body's length as the server declared it (0 when it did not): the
  // Response is made that large at once instead of growing block by block.
  uint32_t DeclaredSize = 0;
};
