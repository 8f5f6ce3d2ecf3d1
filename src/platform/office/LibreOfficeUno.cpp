/*
 * Converts between UTF-8 system paths and file URLs through osl::FileBase, turning any conversion
 * error into an empty result. Also packs name and value pairs into the PropertyValue sequence that
 * load and store calls take.
 */
#include "platform/office/LibreOfficeUno.h"

#include <osl/file.hxx>

namespace platform {

rtl::OUString FileUrlOf(const std::string& path) {
  rtl::OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(ToOu(path), url) != osl::FileBase::E_None) return {};
  return url;
}

std::string PathOfFileUrl(const rtl::OUString& url) {
  rtl::OUString path;
  if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) return {};
  return FromOu(path);
}

css::uno::Sequence<css::beans::PropertyValue> UnoProperties(const std::vector<UnoProperty>& props) {
  css::uno::Sequence<css::beans::PropertyValue> seq(static_cast<sal_Int32>(props.size()));
  auto* out = seq.getArray();
  for (size_t i = 0; i < props.size(); ++i) {
    // Names must be plain ASCII literals, as createFromAscii expects.
    out[i].Name = rtl::OUString::createFromAscii(props[i].first);
    out[i].Value = props[i].second;
  }
  return seq;
}

}  // namespace platform
