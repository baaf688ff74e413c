/*
 * Folds one code point by ICU's default mapping, without the Turkic variants.
 */
#include <unicode/uchar.h>

#include "engine/case_fold.h"

namespace engine {

char32_t FoldCodePoint(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace engine
