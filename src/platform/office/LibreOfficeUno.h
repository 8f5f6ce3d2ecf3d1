#pragma once
// The suite's own C++ interfaces, for the files of the "libreoffice" backend
// only: the remote objects of a connection and the conversions between our
// UTF-8 paths and texts and the suite's URLs and strings. The headers of
// the interfaces are generated into the build from the installed type
// libraries.
//
// Thread: as the process that owns the connection.

#include <string>
#include <utility>
#include <vector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

namespace platform {

namespace css = ::com::sun::star;

struct LibreOfficeConnection {
  css::uno::Reference<css::uno::XComponentContext> context;  // the suite's, over the pipe
  css::uno::Reference<css::frame::XDesktop2> desktop;
};

inline rtl::OUString ToOu(const std::string& utf8) {
  return rtl::OUString(utf8.data(), static_cast<sal_Int32>(utf8.size()), RTL_TEXTENCODING_UTF8);
}

inline std::string FromOu(const rtl::OUString& text) {
  rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
  return std::string(bytes.getStr(), static_cast<size_t>(bytes.getLength()));
}

// "file:///..." for an absolute path and back; an empty text for a URL that
// is not a file.
rtl::OUString FileUrlOf(const std::string& path);
std::string PathOfFileUrl(const rtl::OUString& url);

// A property list for loading and storing: {"Hidden", true}, ...
using UnoProperty = std::pair<const char*, css::uno::Any>;
css::uno::Sequence<css::beans::PropertyValue> UnoProperties(const std::vector<UnoProperty>& props);

}  // namespace platform
