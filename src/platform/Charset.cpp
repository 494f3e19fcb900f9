#include "platform/Charset.h"

#include <iconv.h>

#include <cerrno>

#include "platform/Gb2312.h"

namespace qh {
namespace {

// GB2312 alone rejects a few codes the system uses as symbols; GBK is a
// superset with the same bytes for every GB2312 character. With `pairs` the
// input holds whole GB2312 characters only, and a pair GBK does not know
// becomes "??" as a whole, so its second byte never joins the byte after it.
std::string Convert(std::string_view in, const char* to, const char* from, bool pairs) {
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
    const size_t skipped = pairs ? Gb2312CharacterWidth(src, 0, srcLeft) : 1;
    if (dstLeft < skipped) break;
    for (size_t i = 0; i < skipped; ++i) *dst++ = '?';
    dstLeft -= skipped;
    src += skipped;
    srcLeft -= skipped;
  }
  out.resize(out.size() - dstLeft);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Gb2312ToUtf8(std::string_view gb) {
  // A stray high byte is a character of its own, which GBK does not know: it
  // becomes '?' first, so that GBK never reads it with the byte after it.
  return Convert(ReplaceStrayHighBytes(gb, '?'), "UTF-8", "GBK", true);
}
std::string Utf8ToGb2312(std::string_view utf8) {
  return Convert(utf8, "GBK", "UTF-8", false);
}

}  // namespace qh
