#pragma once
#include <functional>
#include <string>
#include <unordered_map>

#include "server/core/api_error.h"
#include "server/core/caller.h"

namespace server {

// A server function: the caller and the payload text in, the reply payload text or an error out.
using ServerFunction = std::function<Result<std::string>(const Caller& caller, const std::string& payload)>;

// The server functions by id, as /v2/rpc/{id} calls them. Filled at start-up, read-only afterwards.
class FunctionRegistry {
  public:
    void Add(const std::string& id, ServerFunction function) { functions_[id] = std::move(function); }
    const ServerFunction* Find(const std::string& id) const {
        auto it = functions_.find(id);
        return it == functions_.end() ? nullptr : &it->second;
    }

  private:
    std::unordered_map<std::string, ServerFunction> functions_;
};

}  // namespace server
