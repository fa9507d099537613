#pragma once

#include <stdexcept>

namespace vel {

// An error of the database engine (damaged file, full disk, file in use).
// Raised, never caught by the store; the event-handler boundary reports it.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vel
