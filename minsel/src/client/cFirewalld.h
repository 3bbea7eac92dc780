#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Asks firewalld, over the system bus, whether its runtime settings let
// incoming TCP connections reach a port. Each call opens a connection of
// its own and closes it; every call on the bus is bounded by a time-out and
// never starts the daemon. Safe from any thread.
namespace cFirewalld {

enum class Answer { kOpen, kBlocked, kUnknown };

// The port counts as open when the zone of some given interface opens it:
// its target accepts everything, or one of its ports or services covers the
// port for TCP. An interface in no active zone is in the default zone. No
// interface at all: nothing can reach the port from outside, so kOpen.
// kUnknown, with the reason in *outWhy, when firewalld does not answer.
Answer IsTCPPortOpen(int32_t port, const std::vector<std::string>& interfaces, std::string* outWhy);

}  // namespace cFirewalld
