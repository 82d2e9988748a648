#include <pickfile/platform/printable_text.h>

#include <pickfile/platform/cp437.h>

namespace pickfile {

namespace {

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    Utf8Step step = DecodeUtf8(text);
    // A byte that starts no character is judged as itself.
    const char32_t c = step.cp ? *step.cp : static_cast<unsigned char>(text[0]);
    if (IsControl(c))
      out += '?';
    else
      out.append(text.substr(0, step.length));
    text.remove_prefix(step.length);
  }
  return out;
}

}  // namespace pickfile
