#pragma once
// The field tables behind the records' JSON: one (key, member) list per record drives both
// directions, so each field is named once. Include only from the records' .cpp files.
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "records/json_io.h"

namespace records::fields {

template <typename Record, typename T>
struct Field {
    const char* key;
    T Record::*member;
};

// Floats go out through their shortest text, so 0.3f is written 0.3; so do the floats of a list.
template <typename T>
Json ToValue(const T& value) {
    if constexpr (std::is_same_v<T, float>) {
        return engine::ShortFloat(value);
    } else if constexpr (std::is_same_v<T, std::vector<float>>) {
        Json array = Json::array();
        for (float v : value) array.push_back(engine::ShortFloat(v));
        return array;
    } else {
        return Json(value);
    }
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {};

// An optional field goes out only when it holds a value, so a record that gains one writes what it
// wrote before while the field is empty.
template <typename T>
void WriteField(Json& json, const char* key, const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (value) json[key] = ToValue(*value);
    } else {
        json[key] = ToValue(value);
    }
}

// An optional field holds a value when its key is present and not null; a value of the wrong type
// reads as the type's default, as it does in a plain field.
template <typename T>
void ReadInto(const Json& json, const char* key, T& field) {
    if constexpr (IsOptional<T>::value) {
        auto it = json.find(key);
        if (it == json.end() || it->is_null()) return;
        field.emplace();
        engine::ReadField(json, key, *field);
    } else {
        engine::ReadField(json, key, field);
    }
}

template <typename Record, typename... Fields>
void Write(Json& json, const Record& record, const std::tuple<Fields...>& fields) {
    json = Json::object();
    std::apply([&](const auto&... f) { (WriteField(json, f.key, record.*(f.member)), ...); }, fields);
}

template <typename Record, typename... Fields>
void Read(const Json& json, Record& record, const std::tuple<Fields...>& fields) {
    if (!json.is_object()) return;
    std::apply([&](const auto&... f) { (ReadInto(json, f.key, record.*(f.member)), ...); }, fields);
}

}  // namespace records::fields

// Defines to_json and from_json of `Type` from its fields, written with RECORD_FIELD(name) where the
// wire key is the member's name and RECORD_KEY("key", name) where a short key stands for a longer name.
#define RECORD_JSON(Type, ...)                                  \
    namespace {                                                 \
    auto Type##Fields() {                                       \
        using R = Type;                                         \
        return std::make_tuple(__VA_ARGS__);                    \
    }                                                           \
    }                                                           \
    void to_json(Json& json, const Type& record) {              \
        ::records::fields::Write(json, record, Type##Fields()); \
    }                                                           \
    void from_json(const Json& json, Type& record) {            \
        ::records::fields::Read(json, record, Type##Fields());  \
    }

#define RECORD_FIELD(name)                           \
    ::records::fields::Field<R, decltype(R::name)> { \
#name, &R::name                              \
    }

#define RECORD_KEY(key, name)                        \
    ::records::fields::Field<R, decltype(R::name)> { \
        key, &R::name                                \
    }
