/*
 * Answers the page's desktop requests through the interfaces in Platform, turning failures into
 * fixed texts or false instead of errors. The icon functions look up the application, fetch its
 * icon and write it to a file, and a miss at any step ends in the fallback. Process icons are also
 * kept on disk and reused.
 */
#include "desktop/desktop_services.h"

#include "core/vardle_core.h"

namespace vardle::desktop {

namespace {

void dismissWidgetLayer(const Platform& p) {
    if (p.widgetLayer) p.widgetLayer->postNotification(kDismiss);
}

}  // namespace

std::string wallpaperPicture(const Platform& p) {
    std::string path = joinPath(p.files->homeDirectory(), "Library/Widgets/wallpaper_vardle2.png");
    if (!p.files->exists(path)) return kNoPicture;
    return "file://" + path;
}

std::string pathToApplicationIcon(const Platform& p, const std::string& name) {
    auto app = p.workspace->fullPathForApplication(name);
    if (!app) return kStockButton;
    if (name == "Activity Monitor") return kStockButton;
    auto icon = p.workspace->iconForFile(*app);
    if (!icon) return kStockButton;
    // There is one target file for all names, so a later icon takes the place of an earlier one.
    std::string target =
        joinPath(p.files->homeDirectory(), "Library/Widgets/vardle2.wdgt/extraAppIcon.png");
    return p.images->writePng(*icon, target) ? kExtraAppIcon : kStockButton;
}

std::string pathToAppIconForPID(const Platform& p, int32_t pid) {
    auto bundle = p.workspace->processBundle(pid);
    if (!bundle || bundle->identifier.empty()) return kNoIcon;
    // The identifier names a file of the icon folder and nothing outside it.
    std::string fileName = bundle->identifier + ".tiff";
    if (!isPlainFileName(bundle->identifier) || !isPlainFileName(fileName)) return kNoIcon;
    std::string file = joinPath(joinPath(vardleCore::cachesDir(*p.files), "Icons"), fileName);
    // A cached file is answered before the bundle's path and kind are looked at, and is not
    // compared with the application's current icon.
    if (p.files->exists(file)) return file;
    if (!bundle->path || !bundle->application) return kNoIcon;
    auto icon = p.workspace->iconForFile(*bundle->path);
    if (!icon) return kNoIcon;
    return p.images->writeScaledTiff(*icon, 32, 32, file) ? file : kNoIcon;
}

bool launchAppWithName(const Platform& p, const std::string& name) {
    if (p.workspace->launchApplication(name)) {
        dismissWidgetLayer(p);
        return true;
    }
    p.sounds->beep();
    return false;
}

bool playSoundNamed(const Platform& p, const std::string& name) {
    auto sound = p.sounds->soundNamed(name);
    if (!sound) {
        p.sounds->beep();
        return false;
    }
    // A sound that exists but fails to play gives false without the alert.
    return p.sounds->play(*sound);
}

}  // namespace vardle::desktop
