#include "platform/Charset.h"

#include <iconv.h>

#include <cerrno>

namespace qh {
namespace {

// GB2312 alone rejects a few codes the system uses as symbols; GBK is a
// superset with the same bytes for every GB2312 character.
std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 4);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // An invalid or incomplete sequence: one '?' for one byte, then go on.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    ++src;
    --srcLeft;
  }
  out.resize(out.size() - dstLeft);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Gb2312ToUtf8(std::string_view gb) {
  return Convert(gb, "UTF-8", "GBK");
}
std::string Utf8ToGb2312(std::string_view utf8) {
  return Convert(utf8, "GBK", "UTF-8");
}

}  // namespace qh
