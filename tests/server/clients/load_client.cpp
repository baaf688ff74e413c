/*
 * Measures how HTTP servers on loopback hold up under many keep-alive clients, and sends single
 * requests for callers that want one answer. RunLoad starts one coroutine per client on a strand
 * of its own, lets a pool of threads drive them, and joins the pool before reading the totals.
 * Each coroutine keeps its own figures and merges them into the shared ones once, when its loop
 * ends. PostOnce uses blocking calls and has only the request building in common with the load
 * run.
 */
#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

#include "load_client.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <thread>

namespace serverbench {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

http::request<http::string_body> MakeHttp(const Request& request) {
    http::request<http::string_body> req{request.get ? http::verb::get : http::verb::post, request.target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!request.get) req.set(http::field::content_type, "application/json");
    if (!request.authorization.empty()) req.set(http::field::authorization, request.authorization);
    req.keep_alive(true);
    req.body() = request.body;
    // Has to follow the body assignment, since it sets Content-Length from the body as it is now.
    req.prepare_payload();
    return req;
}

// Clients take the lock to merge; RunLoad reads without it, after every pool thread has been
// joined.
struct Shared {
    std::mutex lock;
    std::vector<double> latencies;
    long failures = 0;
    long timeouts = 0;
};

constexpr std::chrono::seconds kGiveUp{10};

// `next` and `shared` are references, so both must outlive the coroutine; RunLoad ensures that by
// joining. With several threads `next` can run for different clients at the same time, so it must
// allow concurrent calls.
net::awaitable<void> Client(int port, int client, Clock::time_point until,
                            const std::function<Request(int, long)>& next, Shared& shared) {
    beast::error_code ec;
    beast::tcp_stream stream(co_await net::this_coro::executor);
    stream.expires_after(kGiveUp);
    co_await stream.async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        net::redirect_error(net::use_awaitable, ec));
    std::vector<double> latencies;
    long failures = ec ? 1 : 0;  // a client that cannot connect counts once
    long timeouts = 0;
    beast::flat_buffer buffer;
    // The deadline is checked only between calls, so one begun just before `until` still runs to
    // its end. A transport error stays in `ec` and ends the client, while a non-200 answer leaves
    // it clear and the client goes on.
    for (long sequence = 0; !ec && Clock::now() < until; ++sequence) {
        auto req = MakeHttp(next(client, sequence));
        auto start = Clock::now();
        // A player's game gives up on a call after ten seconds; so does the bench.
        stream.expires_after(kGiveUp);
        co_await http::async_write(stream, req, net::redirect_error(net::use_awaitable, ec));
        http::response<http::string_body> res;
        if (!ec) co_await http::async_read(stream, buffer, res, net::redirect_error(net::use_awaitable, ec));
        // A timed-out call also counts as a failure below, so the two counts overlap.
        if (ec == beast::error::timeout) ++timeouts;
        if (ec || res.result_int() != 200) {
            ++failures;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::lock_guard guard(shared.lock);
    shared.latencies.insert(shared.latencies.end(), latencies.begin(), latencies.end());
    shared.failures += failures;
    shared.timeouts += timeouts;
}

// Needs ascending input. The index is share * size rounded down: 0.5 of 4 values gives index 2,
// and 0.99 of 10 gives 9, the largest.
double Percentile(std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * sorted.size()))];
}

}  // namespace

LoadResult RunLoad(int port, int clients, std::chrono::milliseconds duration, int threads,
                   const std::function<Request(int, long)>& next) {
    return RunLoad(std::vector<int>{port}, clients, duration, threads, next);
}

// `ports` must not be empty, because of the modulo below, and without at least one thread no
// client runs.
LoadResult RunLoad(const std::vector<int>& ports, int clients, std::chrono::milliseconds duration,
                   int threads, const std::function<Request(int, long)>& next) {
    net::io_context ioc;
    Shared shared;
    auto start = Clock::now();
    auto until = start + duration;
    // Clients are spawned before the threads start, because run() returns at once when the context
    // has no work.
    for (int c = 0; c < clients; ++c)
        net::co_spawn(net::make_strand(ioc), Client(ports[c % ports.size()], c, until, next, shared),
                      net::detached);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&ioc] { ioc.run(); });
    for (auto& thread : pool) thread.join();
    LoadResult result;
    // Taken after the joins, so it includes calls that finished past the deadline and can exceed
    // `duration`.
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(shared.latencies.begin(), shared.latencies.end());
    result.calls = static_cast<long>(shared.latencies.size());
    result.failures = shared.failures;
    result.timeouts = shared.timeouts;
    result.medianMicros = Percentile(shared.latencies, 0.5);
    result.p99Micros = Percentile(shared.latencies, 0.99);
    return result;
}

// Sends a GET too when the request asks for one. Returns 0 and leaves `body` untouched if
// connecting, writing or reading fails.
int PostOnce(int port, const Request& request, std::string& body) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    if (ec) return 0;
    auto req = MakeHttp(request);
    http::write(stream, req, ec);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    if (!ec) http::read(stream, buffer, res, ec);
    if (ec) return 0;
    body = res.body();
    return res.result_int();
}

}  // namespace serverbench
