#pragma once

// One code point's simple case folding, under FoldCase: ICU's tables on a desktop; in the browser, where
// ICU's data would be most of the download, the C library's lower-case mapping.
namespace engine {

char32_t FoldCodePoint(char32_t c);

}  // namespace engine
