// The desktop services the page reaches: the widget's wallpaper picture, application icons as
// image files, launching applications and playing sounds. They keep no state of their own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vardle::desktop {

// Result texts with a fixed meaning.
inline constexpr const char* kNoPicture = "nopicture";
inline constexpr const char* kStockButton = "Images/extraAppButton.png";
inline constexpr const char* kExtraAppIcon = "extraAppIcon.png";
inline constexpr const char* kNoIcon = "x";
inline constexpr const char* kDismiss = "com.apple.dashboard.dismiss";

// "file://" and the absolute path of "Library/Widgets/wallpaper_vardle2.png", or "nopicture".
std::string wallpaperPicture(const Platform& p);
// The application's icon written as the widget's "extraAppIcon.png": that name, or the stock
// button image's path.
std::string pathToApplicationIcon(const Platform& p, const std::string& name);
// The cached 32 by 32 TIFF icon of the process's application: its absolute path, or "x".
std::string pathToAppIconForPID(const Platform& p, int32_t pid);
// Launches the application: the widget layer goes away on success, the alert sounds on failure.
bool launchAppWithName(const Platform& p, const std::string& name);
// Starts playing the sound; the alert sounds for a sound there isn't.
bool playSoundNamed(const Platform& p, const std::string& name);

}  // namespace vardle::desktop
