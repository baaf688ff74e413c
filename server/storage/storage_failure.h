#pragma once
// The two failures of the database a player and an operator can act on, as against a fault in the
// server: the API answers each with its own code and message instead of an internal error.
#include <stdexcept>
#include <string>

namespace server {

// The database cannot be reached, or did not answer in time: the call may be tried again shortly.
class StorageUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The disk under the database is full: writes fail until the operator makes room.
class StorageFull : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace server
