/*
 * Pulls two numbers out of a save's JSON in one streaming pass, with no document tree. The parser
 * calls the handler for every token: a key at the top level aims `field_` at the figure to fill,
 * and the value that follows either stores into it or clears it. `depth_` keeps keys of nested
 * objects from being taken for the save's own. A callback that answers false ends the parse, and
 * the whole text then gives nullopt.
 */
#include "server/social/save_summary.h"

#include <nlohmann/json.hpp>

namespace server {
namespace {

using Json = nlohmann::json;

class SummaryReader final : public nlohmann::json_sax<Json> {
  public:
    SaveSummary summary;

    bool null() override { return Value(nullptr); }
    bool boolean(bool) override { return Value(nullptr); }
    bool number_integer(number_integer_t value) override { return Value(&value); }
    bool number_unsigned(number_unsigned_t value) override {
        number_integer_t v = static_cast<number_integer_t>(value);
        return Value(&v);
    }
    bool number_float(number_float_t value, const string_t&) override {
        // Only a float that a whole number can hold is cut to one; converting 1e300 is undefined.
        if (!(value >= -0x1p63 && value < 0x1p63)) return Value(nullptr);
        // The cut drops the fraction: 12.9 is stored as 12.
        number_integer_t v = static_cast<number_integer_t>(value);
        return Value(&v);
    }
    bool string(string_t&) override { return Value(nullptr); }
    bool binary(binary_t&) override { return Value(nullptr); }
    bool start_object(std::size_t) override { return Open(); }
    bool end_object() override { return Close(); }
    // An array is refused as the outermost value but allowed inside the object.
    bool start_array(std::size_t) override { return depth_ > 0 && Open(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        field_ = nullptr;
        if (depth_ == 1 && name == "totalPoints") field_ = &summary.totalPoints;
        if (depth_ == 1 && name == "level") field_ = &summary.level;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // A scalar at the top level means the text is not an object.
    bool Value(const number_integer_t* number) {
        if (depth_ == 0) return false;
        if (depth_ == 1 && field_ && number) *field_ = *number;
        field_ = nullptr;
        return true;
    }
    bool Open() {
        ++depth_;
        // With {"level": {"x": 5}} the pending field is dropped here, so the 5 is not taken for
        // the level, which stays 0.
        field_ = nullptr;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }
    int depth_ = 0;
    std::int64_t* field_ = nullptr;
};

}  // namespace

std::optional<SaveSummary> SummarizeSave(std::string_view text) {
    SummaryReader reader;
    // False covers both broken JSON and a refused top-level value; figures read before the stop
    // are dropped with the reader.
    if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    return reader.summary;
}

}  // namespace server
