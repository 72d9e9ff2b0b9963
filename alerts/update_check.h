// The update check: one request to the maker's server for the newest version of the widget,
// whose answer, a property list, reaches the page's "checkNewVersion" as a text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/http.h"

namespace vardle {

class vardleCore;
class PlistValue;

// The checks of one core in flight, each with a buffer of its own: two checks started before
// the first has finished never mix their bodies. Destroyed with the core, it cancels them, so
// no answer reaches a core that is gone.
class UpdateChecks {
  public:
    explicit UpdateChecks(vardleCore& core);
    ~UpdateChecks();
    UpdateChecks(const UpdateChecks&) = delete;
    UpdateChecks& operator=(const UpdateChecks&) = delete;

    // checkForUpdates: starts a request when the maker's server is set; nothing happens
    // without one.
    void checkForUpdates();

    // A body read no further than this: the version is a short text.
    static constexpr size_t kBodyCap = 16 * 1024;

  private:
    class Check;
    void finish(uint64_t key, const std::string& version);
    void drop(uint64_t key);

    vardleCore& core_;
    std::map<uint64_t, std::unique_ptr<Check>> checks_;
    uint64_t nextKey_ = 1;
};

// The version text of an answer's body: the property list's value as text, "?.?" when the
// body is not UTF-8, not a property list, or over the cap.
std::string versionText(const std::string& body, bool overCap, class PropertyLists& plists);
// A property-list value in its text form: a text as it is, a number in decimal, a boolean as
// 1 or 0, arrays and dictionaries as "(a, b)" and "{key = value; }".
std::string plistText(const PlistValue& value);

}  // namespace vardle
