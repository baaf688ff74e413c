/*
 * Turns a marked-up string into styled spans in three passes. Tokenize cuts the input into
 * literals and tag candidates, MatchTags pairs opening tags with closing ones on a stack, and
 * ParseRichText walks the tokens with a stack of styles. Tokens are views into the caller's
 * string, and text is copied only when it goes into a span. Each token keeps its source text, so a
 * tag that finds no partner can still be shown.
 */
#include "engine/ui/rich_text.h"

#include <charconv>

namespace engine::ui {

namespace {

enum class TagKind { None, Bold, Italic, Size, Color };

struct Token {
    std::string_view text;  // as typed
    TagKind kind = TagKind::None;
    bool closing = false;
    int size = 0;
    Color color;
    bool matched = false;
};

Token Literal(std::string_view text) {
    Token token;
    token.text = text;
    return token;
}

// `tag` includes both angle brackets, so it has at least two characters and the substr below
// cannot underflow. An unrecognised name leaves kind at None, which makes the token plain text.
Token ReadTag(std::string_view tag) {
    Token token = Literal(tag);
    std::string_view body = tag.substr(1, tag.size() - 2);
    if (!body.empty() && body[0] == '/') {
        token.closing = true;
        body.remove_prefix(1);
        if (body == "b")
            token.kind = TagKind::Bold;
        else if (body == "i")
            token.kind = TagKind::Italic;
        else if (body == "size")
            token.kind = TagKind::Size;
        else if (body == "color")
            token.kind = TagKind::Color;
        return token;
    }
    if (body == "b")
        token.kind = TagKind::Bold;
    else if (body == "i")
        token.kind = TagKind::Italic;
    else if (body.starts_with("size=")) {
        const std::string_view number = body.substr(5);
        int value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole number must be consumed: "size=12" passes, while "size=12px" stops before the
        // end and "size=" gives an error. Both stay literal, as do 0 and 1001.
        if (error == std::errc() && end == number.data() + number.size() && value > 0 && value <= 1000) {
            token.kind = TagKind::Size;
            token.size = value;
        }
    } else if (body.starts_with("color=")) {
        if (auto color = Color::Parse(body.substr(6))) {
            token.kind = TagKind::Color;
            token.color = *color;
        }
    }
    return token;
}

std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t start = 0;
    while (start < text.size()) {
        const size_t open = text.find('<', start);
        // Without a '<', close becomes npos too, so both missing brackets lead to the branch that
        // takes the rest as one literal.
        const size_t close = open == std::string_view::npos ? open : text.find('>', open);
        if (close == std::string_view::npos) {
            tokens.push_back(Literal(text.substr(start)));
            break;
        }
        if (open > start) tokens.push_back(Literal(text.substr(start, open - start)));
        // A '<' inside the candidate starts a new candidate ("a < b <b>x</b>").
        const size_t inner = text.find('<', open + 1);
        // npos is the largest size_t, so having no further '<' fails this test. For "a < b <b>",
        // open is 2, close 8 and inner 6: "< b " becomes a literal and the scan resumes at 6.
        if (inner < close) {
            tokens.push_back(Literal(text.substr(open, inner - open)));
            start = inner;
            continue;
        }
        tokens.push_back(ReadTag(text.substr(open, close - open + 1)));
        start = close + 1;
    }
    return tokens;
}

// Tags count only when properly nested pairs; the rest shows as typed.
void MatchTags(std::vector<Token>& tokens) {
    // Indices of opening tags still waiting for a partner, innermost last.
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        Token& token = tokens[i];
        if (token.kind == TagKind::None) continue;
        if (!token.closing) {
            open.push_back(i);
        } else if (!open.empty() && tokens[open.back()].kind == token.kind) {
            // Only the innermost open tag can match. In "<b><i>x</b></i>" the </b> meets <i> and
            // is passed over, then </i> pairs with <i>; both bold tags remain text and x is
            // italic.
            tokens[open.back()].matched = token.matched = true;
            open.pop_back();
        }
    }
}

void Append(std::vector<TextSpan>& spans, const TextSpan& style, std::string_view text) {
    if (text.empty()) return;
    if (!spans.empty()) {
        TextSpan& last = spans.back();
        // Equal neighbours merge, so an unmatched tag and the text around it form one span. The
        // colour is compared only when it is in use.
        if (last.bold == style.bold && last.italic == style.italic && last.size == style.size &&
            last.hasColor == style.hasColor && (!style.hasColor || last.color == style.color)) {
            last.text += text;
            return;
        }
    }
    TextSpan span = style;
    span.text = std::string(text);
    spans.push_back(std::move(span));
}

}  // namespace

std::vector<TextSpan> ParseRichText(std::string_view text) {
    std::vector<Token> tokens = Tokenize(text);
    MatchTags(tokens);
    std::vector<TextSpan> spans;
    // The default style at the bottom keeps back() valid: matched tags come in nested pairs, so
    // each pop removes the style its own opening tag pushed.
    std::vector<TextSpan> styles{TextSpan{}};
    for (const Token& token : tokens) {
        if (token.kind == TagKind::None || !token.matched) {
            Append(spans, styles.back(), token.text);
            continue;
        }
        if (token.closing) {
            styles.pop_back();
            continue;
        }
        // Starting from a copy of the enclosing style makes nested tags add up, while an inner
        // size or colour replaces the outer one until it closes.
        TextSpan style = styles.back();
        if (token.kind == TagKind::Bold) style.bold = true;
        if (token.kind == TagKind::Italic) style.italic = true;
        if (token.kind == TagKind::Size) style.size = token.size;
        if (token.kind == TagKind::Color) {
            style.hasColor = true;
            style.color = token.color;
        }
        styles.push_back(style);
    }
    return spans;
}

}  // namespace engine::ui
