#pragma once
// Loopback load: many keep-alive HTTP clients sending requests as fast as the server answers.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace serverbench {

struct Request {
    std::string target;
    std::string body;
    std::string authorization;
    bool get = false;  // a GET without a body, such as the health check; otherwise a POST
};

struct LoadResult {
    long calls = 0;
    long failures = 0;  // every call that got no 200 answer, time-outs included
    long timeouts = 0;  // calls with no answer within ten seconds
    double seconds = 0;
    double medianMicros = 0;
    double p99Micros = 0;
};

// Runs `clients` connections to 127.0.0.1:port for `duration`; `next(client, sequence)` makes each request.
LoadResult RunLoad(int port, int clients, std::chrono::milliseconds duration, int threads,
                   const std::function<Request(int client, long sequence)>& next);
// The same over several servers: client c talks to ports[c % ports.size()].
LoadResult RunLoad(const std::vector<int>& ports, int clients, std::chrono::milliseconds duration,
                   int threads, const std::function<Request(int client, long sequence)>& next);

// One request on a fresh connection; returns the status and fills `body`.
int PostOnce(int port, const Request& request, std::string& body);

}  // namespace serverbench
