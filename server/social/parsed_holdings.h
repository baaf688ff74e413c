#pragma once
// The holdings of every board row, parsed once per text: the networth board values every row on each
// request, and a row's holdings change only when its player submits a run.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

class ParsedHoldings {
  public:
    using Counts = std::vector<std::pair<std::string, std::int64_t>>;

    // One request's view: parses a row's holdings only when its text is new, and keeps only the rows it
    // was asked for, so the cache holds what the board holds.
    class Pass {
      public:
        explicit Pass(ParsedHoldings& owner);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        const Counts& Of(const std::string& userId, const std::string& holdings);

      private:
        struct Entry {
            std::string text;
            Counts counts;
        };
        ParsedHoldings& owner_;
        std::unordered_map<std::string, Entry> before_, after_;
        friend class ParsedHoldings;
    };

  private:
    std::mutex lock_;  // held only to hand the map over, never while rows are read
    std::unordered_map<std::string, Pass::Entry> rows_;
};

}  // namespace server
