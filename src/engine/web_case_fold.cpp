#include <cwctype>
#include <utility>

#include "engine/case_fold.h"

namespace engine {
namespace {

// Where Unicode's simple folding differs from lower-casing: letters a language writes two ways (the
// final sigma, the Greek symbol forms), the micro sign, and the dotted capital I, which folds to nothing
// one-for-one and so stays.
constexpr std::pair<char32_t, char32_t> kFolds[] = {
    {U'\u00B5', U'\u03BC'}, {U'\u0130', U'\u0130'}, {U'\u0345', U'\u03B9'}, {U'\u03C2', U'\u03C3'},
    {U'\u03D0', U'\u03B2'}, {U'\u03D1', U'\u03B8'}, {U'\u03D5', U'\u03C6'}, {U'\u03D6', U'\u03C0'},
    {U'\u03F0', U'\u03BA'}, {U'\u03F1', U'\u03C1'}, {U'\u03F5', U'\u03B5'}, {U'\u1E9B', U'\u1E61'},
    {U'\u1FBE', U'\u03B9'},
};

}  // namespace

char32_t FoldCodePoint(char32_t c) {
    for (const auto& [from, to] : kFolds)
        if (c == from) return to;
    return static_cast<char32_t>(std::towlower(static_cast<std::wint_t>(c)));
}

}  // namespace engine
