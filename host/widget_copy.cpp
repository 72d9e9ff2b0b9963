#include "host/widget_copy.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace vardle {

namespace fs = std::filesystem;

namespace {

// The widget's own mark, which the package's copy carries too.
constexpr char kMarker[] = "vardle-widget.txt";
// What this copy was made from: the package's mark's time, so that an update of the package
// is seen at the next start.
constexpr char kStamp[] = ".vardle-copied";

std::string stampOf(const fs::path& from, std::error_code& ec) {
    auto t = fs::last_write_time(from / kMarker, ec);
    return ec ? "" : std::to_string(t.time_since_epoch().count());
}

void copyInto(const fs::path& from, const fs::path& to, const std::string& stamp) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Written last: a copy cut short has no stamp, or the old one, and is made again.
    std::ofstream out(to / kStamp, std::ios::trunc);
    out << stamp << "\n";
    if (!out.flush()) throw fs::filesystem_error("can't write", to / kStamp, std::error_code());
}

}  // namespace

void copyInstalledWidget(const std::string& fromText, const std::string& toText,
                         std::ostream& err) {
    fs::path from(fromText), to(toText);
    std::error_code ec;
    if (!fs::is_regular_file(from / kMarker, ec)) return;
    std::string stamp = stampOf(from, ec);
    if (ec) return;
    fs::path building = to;
    building += ".new-" + std::to_string(getpid());
    try {
        auto there = fs::symlink_status(to, ec);
        if (fs::is_symlink(there)) return;
        if (!fs::exists(there)) {
            // Made beside its place and moved in whole, so a half copy never stands there.
            fs::create_directories(to.parent_path());
            fs::remove_all(building);
            copyInto(from, building, stamp);
            fs::rename(building, to);
            return;
        }
        std::ifstream in(to / kStamp);
        std::string copied;
        if (!fs::is_regular_file(to / kMarker) || !std::getline(in, copied)) return;
        char* end = nullptr;
        long long made = std::strtoll(copied.c_str(), &end, 10);
        if (copied.empty() || *end) return;
        if (made < std::stoll(stamp)) copyInto(from, to, stamp);
    } catch (const std::exception& e) {
        fs::remove_all(building, ec);
        err << "vardle-host: can't copy the widget into " << toText << ": " << e.what() << "\n";
    }
}

}  // namespace vardle
