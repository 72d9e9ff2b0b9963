/*
 * Turns the sampler's state into the arrays the page shows and finds the machine's local and
 * external addresses. The three panel functions refresh their part of the sampler before reading
 * its getters, so the values in one array belong to the same refresh. The address functions are
 * separate from the sampler: the local address is picked by a wildcard pattern, the external one
 * comes from an HTTP answer that must pass several checks.
 */
#include "network/network_panel.h"

#include "platform/text.h"

namespace vardle {

namespace {

// Name, received and sent KiB, then receiving and sending speed. The index must lie below the
// interface count.
ScriptValue::Array interfaceValues(const vardNetwork& n, int32_t i) {
    return {n.getNetworkInterfaceName(i), ScriptValue(n.getNetworkInterfaceDownTraffic(i)),
            ScriptValue(n.getNetworkInterfaceUpTraffic(i)),
            ScriptValue(n.getNetworkInterfaceDownSpeed(i)),
            ScriptValue(n.getNetworkInterfaceUpSpeed(i))};
}

// The bracket expression at pattern[p] ("[0-9]", "[abc]"): whether c belongs to it, and the
// position after it. A bracket that never closes stands for itself.
bool bracketMatches(std::string_view pattern, size_t& p, char c) {
    size_t q = p + 1;
    bool negate = q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^');
    if (negate) ++q;
    bool matched = false;
    // A "]" directly after the opening, or after the negation sign, is an ordinary member: "[]a]"
    // holds "]" and "a".
    bool first = true;
    while (q < pattern.size() && (pattern[q] != ']' || first)) {
        first = false;
        char lo = pattern[q];
        // A range needs an end before the closing bracket, so in "[a-]" the "-" stands for itself.
        if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
            if (c >= lo && c <= pattern[q + 2]) matched = true;
            q += 3;
        } else {
            if (c == lo) matched = true;
            ++q;
        }
    }
    if (q >= pattern.size()) {  // no closing bracket: a plain "["
        ++p;
        return c == '[';
    }
    p = q + 1;
    return matched != negate;
}

}  // namespace

ScriptValue::Array networkPanel(vardNetwork& network, const std::string& selector) {
    network.updateNetwork();  // a failed refresh shows what the table holds
    int32_t n = network.getNetworkInterfacesCount();
    // Returning here also keeps the fallback to the first interface from reading an empty table.
    if (n == 0) return {};
    if (selector == "0") {
        ScriptValue::Array all;
        all.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) all.emplace_back(interfaceValues(network, i));
        return all;
    }
    int32_t chosen = 0;
    for (int32_t i = 0; i < n; ++i)
        if (network.getNetworkInterfaceName(i) == selector) {
            chosen = i;
            break;
        }
    return interfaceValues(network, chosen);
}

ScriptValue::Array airportPanel(vardNetwork& network) {
    network.updateAirPort();
    // The name arrives as raw bytes and must become valid UTF-8 for the script.
    return {network.getAirportInstalled(), network.getAirportPower(),
            ScriptValue(network.getAirportSignalLevel()),
            utf8OrLatin1(network.getAirportNetworkName())};
}

ScriptValue::Array bluetoothPanel(vardNetwork& network) {
    network.updateBluetooth();
    return {network.getBluetoothInstalled(), network.getBluetoothPowerState(),
            network.getBluetoothDiscoverable(),
            ScriptValue(static_cast<int64_t>(network.getBluetoothConnectedDevices()))};
}

bool matchesWildcard(std::string_view pattern, std::string_view text) {
    // Iterative matching with one back-track point for the last "*".
    size_t p = 0, t = 0;
    // Remembering the last "*" is enough: an earlier one has already taken its shortest match,
    // which leaves the most text for the rest.
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            size_t next = p;
            bool ok;
            if (pattern[p] == '[') {
                ok = bracketMatches(pattern, next, text[t]);
            } else {
                ok = pattern[p] == text[t];
                next = p + 1;
            }
            if (ok) {
                p = next;
                ++t;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        // The last "*" takes one character more and matching resumes behind it. With "a*b" and
        // "axxbxb", the first "b" fits but text remains, so the star grows until the final "b"
        // ends both.
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match nothing, but any other remaining pattern is a mismatch.
    return p == pattern.size();
}

std::optional<std::string> localIPv4Address(const std::vector<std::string>& addresses) {
    // "[0-9]*" is one digit followed by anything, so this tests only the shape: four parts, each
    // starting with a digit.
    for (const std::string& a : addresses)
        if (matchesWildcard("[0-9]*.[0-9]*.[0-9]*.[0-9]*", a) && a != "127.0.0.1") return a;
    return std::nullopt;
}

std::optional<std::string> externalAddressText(const HttpAnswer& answer) {
    // Only a successful answer carries the address: an error page is not one.
    if (answer.status < 200 || answer.status > 299) return std::nullopt;
    if (answer.body.size() > kExternalAddressMaxBytes) return std::nullopt;
    // A zero byte is valid UTF-8 and needs its own test.
    if (!isValidUtf8(answer.body) || answer.body.find('\0') != std::string::npos)
        return std::nullopt;
    return answer.body;
}

ScriptValue::Array mainIPAddress(NetworkInterfaces& interfaces, Http& http) {
    std::string local = localIPv4Address(interfaces.hostAddresses()).value_or("Unknown");
    std::string external = "Unknown";
    // Without a configured server no request is made. A failed request or a rejected answer also
    // leaves "Unknown".
    if (auto server = http.makerServer()) {
        HttpRequest request;
        request.url = *server + "/yourip.php";
        request.timeoutSeconds = kExternalAddressTimeout;
        request.maxBodyBytes = kExternalAddressMaxBytes;
        request.ignoreCache = true;
        if (auto answer = http.get(request))
            if (auto text = externalAddressText(*answer)) external = *text;
    }
    return {local, external};
}

}  // namespace vardle
