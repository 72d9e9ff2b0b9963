#include "alerts/update_check.h"

#include <cstdio>
#include <limits>

#include "core/vardle_core.h"
#include "platform/property_lists.h"
#include "platform/text.h"

namespace vardle {

std::string plistText(const PlistValue& v) {
    if (auto* s = v.string()) return *s;
    if (auto* i = v.integer()) return std::to_string(*i);
    if (auto* d = v.real()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", *d);
        return buf;
    }
    if (auto* b = v.boolean()) return *b ? "1" : "0";
    if (auto* data = v.data()) {
        std::string out = "<";
        char hex[4];
        for (unsigned char c : data->bytes) {
            std::snprintf(hex, sizeof hex, "%02x", c);
            out += hex;
        }
        return out + ">";
    }
    if (auto* date = v.date()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", date->seconds);
        return buf;
    }
    if (auto* a = v.array()) {
        std::string out = "(";
        const char* separator = "";
        for (auto& e : *a) {
            out += separator + plistText(e);
            separator = ", ";
        }
        return out + ")";
    }
    std::string out = "{";
    for (auto& [k, e] : *v.dictionary()) out += k + " = " + plistText(e) + "; ";
    return out + "}";
}

std::string versionText(const std::string& body, bool overCap, PropertyLists& plists) {
    if (overCap || !isValidUtf8(body)) return "?.?";
    std::string error;
    auto value = plists.read(body, error);
    if (!value) return "?.?";
    return plistText(*value);
}

// One request and its own buffer; the connection's calls arrive on the main loop.
class UpdateChecks::Check : public HttpDelegate {
  public:
    Check(UpdateChecks& owner, uint64_t key) : owner_(owner), key_(key) {}
    void response(int status) override {
        body_.clear();  // only the body after the last response counts
        overCap_ = false;
        status_ = status;
    }
    void data(const std::string& piece) override {
        if (overCap_) return;
        if (body_.size() + piece.size() > kBodyCap) {
            overCap_ = true;
            body_.clear();
            return;
        }
        body_ += piece;
    }
    void finished() override {
        // Only a successful answer carries the version: an error page is a failure, and a
        // failure makes no call into the page.
        if (status_ < 200 || status_ > 299) return owner_.drop(key_);
        PropertyLists* plists = owner_.core_.platform().propertyLists;
        std::string version = plists ? versionText(body_, overCap_, *plists) : "?.?";
        owner_.finish(key_, version);  // destroys this check
    }
    // A failed connection makes no call into the page.
    void failed() override { owner_.drop(key_); }

    uint64_t request = 0;

  private:
    UpdateChecks& owner_;
    uint64_t key_;
    std::string body_;
    bool overCap_ = false;
    int status_ = 0;
};

UpdateChecks::UpdateChecks(vardleCore& core) : core_(core) {}

UpdateChecks::~UpdateChecks() {
    Http* http = core_.platform().http;
    for (auto& [key, check] : checks_)
        if (http && check->request) http->cancel(check->request);
}

void UpdateChecks::checkForUpdates() {
    Http* http = core_.platform().http;
    if (!http) return;
    auto server = http->makerServer();
    if (!server) return;  // no maker's server set: nothing is asked
    char hash[64];
    std::snprintf(hash, sizeof hash, "%f", core_.platform().clock->now());
    HttpRequest request;
    request.url = *server + "/legacy/vardle2.xml?hash=" + hash;
    request.timeoutSeconds = 10;
    request.ignoreCache = true;
    // The check keeps no more than its cap (a longer body reads "?.?"); the transport is
    // bounded by the time-out alone.
    request.maxBodyBytes = std::numeric_limits<size_t>::max();
    uint64_t key = nextKey_++;
    auto check = std::make_unique<Check>(*this, key);
    Check& started = *check;
    checks_[key] = std::move(check);
    started.request = http->startGet(request, started);
    if (started.request == 0) checks_.erase(key);
}

void UpdateChecks::finish(uint64_t key, const std::string& version) {
    checks_.erase(key);
    // The version goes to the page as a string value, never as script text.
    if (WebView* view = core_.webView())
        view->callFunction("checkNewVersion",
                           {ScriptValue(ScriptValue::Array{ScriptValue(version)})});
}

void UpdateChecks::drop(uint64_t key) {
    checks_.erase(key);
}

}  // namespace vardle
