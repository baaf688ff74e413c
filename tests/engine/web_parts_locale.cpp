// The browser build's stand-ins for OpenSSL and ICU run here through the desktop's encoding tests. Its
// case folding maps with the C library's tables, which the browser's C library applies in every locale
// and glibc only in a UTF-8 one.
#include <clocale>

namespace {
const bool kUtf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}  // namespace
