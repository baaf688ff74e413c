#pragma once
// Turns work that returns a value into the void job a connection pool runs, and hands the value back.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace server {

// Runs `work` through `run`, which calls the job it is given with a connection; returns what `work`
// returned. A job run more than once (a transaction tried again) keeps its last value.
template <typename Connection, typename Work, typename Run>
auto RunCollecting(Work&& work, const Run& run) -> std::invoke_result_t<Work&, Connection&> {
    using Value = std::invoke_result_t<Work&, Connection&>;
    if constexpr (std::is_void_v<Value>) {
        run(std::function<void(Connection&)>(work));
    } else {
        std::optional<Value> value;
        run(std::function<void(Connection&)>([&](Connection& c) { value.emplace(work(c)); }));
        return std::move(*value);
    }
}

}  // namespace server
