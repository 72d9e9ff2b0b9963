// The network panel: traffic and speeds of every interface or of one, and the machine's local
// and external addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network/vard_network.h"
#include "platform/http.h"
#include "platform/interfaces.h"
#include "platform/script_value.h"

namespace vardle {

// Refreshes the sampler. "0" gives one five-value array per listed interface; any other
// selector gives the five values of the interface of that name, or of the first one.
ScriptValue::Array networkPanel(vardNetwork& network, const std::string& selector);

// [local IPv4 address, external address], each "Unknown" when it can't be had. The external
// address is asked of the maker's server, blocking for at most kExternalAddressTimeout.
ScriptValue::Array mainIPAddress(NetworkInterfaces& interfaces, Http& http);

inline constexpr double kExternalAddressTimeout = 5;
// An address answer longer than this is not an address.
inline constexpr size_t kExternalAddressMaxBytes = 1024;

// The first of the host's addresses that looks like dotted IPv4 and is not 127.0.0.1.
std::optional<std::string> localIPv4Address(const std::vector<std::string>& addresses);

// The answer's text when it is a successful answer of valid text, untrimmed.
std::optional<std::string> externalAddressText(const HttpAnswer& answer);

// [card installed, switched on, signal level (32-bit float), network name] after a fresh
// reading. The name is its bytes as UTF-8 when they are, else read as Latin-1.
ScriptValue::Array airportPanel(vardNetwork& network);

// [controller available, switched on, discoverable, connected paired devices] after a fresh
// reading.
ScriptValue::Array bluetoothPanel(vardNetwork& network);

// Shell-style wildcards: "*" any run of characters, "[a-z]" one character of the set,
// anything else itself.
bool matchesWildcard(std::string_view pattern, std::string_view text);

}  // namespace vardle
