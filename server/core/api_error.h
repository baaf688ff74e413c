#pragma once
#include <optional>
#include <string>
#include <utility>

namespace server {

// gRPC status codes: Nakama's clients read them from the error body's `code`.
enum class Code {
    Ok = 0,
    InvalidArgument = 3,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Internal = 13,
    Unavailable = 14,
    Unauthenticated = 16,
};

struct ApiError {
    Code code = Code::Internal;
    std::string message;
    // A refusal the game acts on, by its name in the records (records::Refusal...), or none.
    std::string refusal = {};
};

// A value or the error that stopped it.
template <typename T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(ApiError error) : error_(std::move(error)) {}
    bool Ok() const { return value_.has_value(); }
    const T& Value() const { return *value_; }
    T& Value() { return *value_; }
    const ApiError& Error() const { return error_; }

  private:
    std::optional<T> value_;
    ApiError error_;
};

inline ApiError Invalid(std::string message) {
    return {Code::InvalidArgument, std::move(message)};
}
inline ApiError Unauthenticated(std::string message) {
    return {Code::Unauthenticated, std::move(message)};
}

}  // namespace server
