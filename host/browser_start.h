// Starting the user's browser on the served page without putting the secret on a command
// line, which every user can read: the browser gets a start page only this user can read.
#pragma once

#include <string>

namespace vardle {

class BrowserStart {
  public:
    BrowserStart() = default;
    ~BrowserStart() { forget(); }
    BrowserStart(const BrowserStart&) = delete;
    BrowserStart& operator=(const BrowserStart&) = delete;

    // Writes the start page that forwards to address and starts the browser on it ($BROWSER,
    // else xdg-open).
    bool open(const std::string& address, std::string& why);
    // Removes the start page: the browser has read it, nothing needs the secret on disk now.
    void forget();

  private:
    std::string folder_;
};

}  // namespace vardle
