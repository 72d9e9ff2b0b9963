// The package's widget, copied into the user's widget folder: the core writes into that
// folder (the application icon), so a link to the package's read-only copy won't do.
#pragma once

#include <iosfwd>
#include <string>

namespace vardle {

// Copies the widget folder `from` to `to` when nothing is at `to` yet, and brings a copy made
// here up to date when the widget at `from` is newer. A folder this did not make (the tree's
// script/run installs one, a user may keep their own) and a link are left as they are; a
// missing `from` (the host run from a build folder) does nothing. Files the core wrote into
// the copy stay. A copy that fails is said in one line on err and tried again next time.
void copyInstalledWidget(const std::string& from, const std::string& to, std::ostream& err);

}  // namespace vardle
